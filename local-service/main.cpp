// The cloud service on this machine, as a process of its own, so the application talks to it
// over real sockets exactly as it would to the service:
//
//   vantro-local-service --state-dir DIR [--fault-script FILE] [--code 246810]
//       [--certificate-chain PEM --key PEM] [--application-information Info.json]
//       [--update-key PEM] [--fresh]
//
// Prints "ready" on a line of its own once DIR holds authority.pem and Info.json; ends on
// SIGTERM or SIGINT. The account, its sessions and orders and the published releases are kept
// in DIR/saved and taken back by the next service on DIR; --fresh forgets them first. With --pay it runs no
// service but marks an order of the service running on DIR paid (the newest pending one, or the one --order
// names), as a payment would:
//
//   vantro-local-service --state-dir DIR --pay [--order ID]
//
// With --update-key it also serves a signed update feed (a test key: the file is made when
// missing); --publish then lists a release archive on the feed of the service running on DIR:
//
//   vantro-local-service --state-dir DIR --publish ARCHIVE --build 2 --release-version 1.1.0
#include "LocalCloudService.h"
#include "ServiceControl.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace {

int signalPipe[2];

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption stateDirectory(QStringLiteral("state-dir"),
        QStringLiteral("Where to write the files."), QStringLiteral("directory"));
    const QCommandLineOption faultScript(QStringLiteral("fault-script"),
        QStringLiteral("JSON file of faults, read afresh per request."), QStringLiteral("file"));
    const QCommandLineOption code(
        QStringLiteral("code"), QStringLiteral("The SMS code that signs in."), QStringLiteral("digits"));
    const QCommandLineOption chain(QStringLiteral("certificate-chain"),
        QStringLiteral("PEM file: the server's certificate, then its authority's."), QStringLiteral("file"));
    const QCommandLineOption key(
        QStringLiteral("key"), QStringLiteral("PEM file: the server's private key."), QStringLiteral("file"));
    const QCommandLineOption information(QStringLiteral("application-information"),
        QStringLiteral("A build's Info.json, written out again with this service's origins."),
        QStringLiteral("file"));
    const QCommandLineOption pay(
        QStringLiteral("pay"), QStringLiteral("Mark an order of the running service paid, then exit."));
    const QCommandLineOption order(
        QStringLiteral("order"), QStringLiteral("The order --pay marks paid."), QStringLiteral("id"));
    const QCommandLineOption updateKey(QStringLiteral("update-key"),
        QStringLiteral("PEM file of the test Ed25519 key that signs the update feed (made when missing)."),
        QStringLiteral("file"));
    const QCommandLineOption publish(QStringLiteral("publish"),
        QStringLiteral("Publish this release archive on the running service's update feed, then exit."),
        QStringLiteral("archive"));
    const QCommandLineOption build(QStringLiteral("build"),
        QStringLiteral("The build number --publish gives the release."), QStringLiteral("number"));
    const QCommandLineOption releaseVersion(QStringLiteral("release-version"),
        QStringLiteral("The version --publish shows for the release."), QStringLiteral("version"));
    const QCommandLineOption fresh(QStringLiteral("fresh"),
        QStringLiteral(
            "Forget the accounts, orders and releases an earlier service on the state directory kept."));
    parser.addOptions({ stateDirectory, faultScript, code, chain, key, information, pay, order, updateKey,
        publish, build, releaseVersion, fresh });
    parser.process(app);
    if (!parser.isSet(stateDirectory)) {
        std::cerr << "vantro-local-service: --state-dir is required\n";
        return 2;
    }
    const QDir state(parser.value(stateDirectory));

    if (parser.isSet(pay) || parser.isSet(publish)) {
        QByteArray command = "pay";
        if (parser.isSet(publish)) {
            if (!parser.isSet(build) || !parser.isSet(releaseVersion)) {
                std::cerr << "vantro-local-service: --publish needs --build and --release-version\n";
                return 2;
            }
            command = "publish " + parser.value(build).toUtf8() + ' ' + parser.value(releaseVersion).toUtf8()
                + ' ' + QFileInfo(parser.value(publish)).absoluteFilePath().toUtf8();
        } else if (parser.isSet(order)) {
            command += ' ' + parser.value(order).toLatin1();
        }
        const QByteArray answer
            = vantro::ServiceControl::send(state.filePath(QStringLiteral("control.sock")), command);
        (answer.startsWith("error") ? std::cerr : std::cout) << answer.toStdString() << '\n';
        return answer.startsWith("error") ? 1 : 0;
    }
    if (parser.isSet(chain) != parser.isSet(key)) {
        std::cerr << "vantro-local-service: --certificate-chain and --key go together\n";
        return 2;
    }

    if (::pipe(signalPipe) != 0)
        return 1;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    QSocketNotifier quitNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    vantro::LocalCloudService::Options options;
    options.stateDirectory = state;
    options.faultScriptPath = parser.value(faultScript);
    if (parser.isSet(code))
        options.verificationCode = parser.value(code);
    options.certificateChainPath = parser.value(chain);
    options.keyPath = parser.value(key);
    options.applicationInformationPath = parser.value(information);
    options.updateKeyPath = parser.value(updateKey);
    options.fresh = parser.isSet(fresh);
    try {
        vantro::LocalCloudService service(options);
        service.start();
        std::cout << "ready" << std::endl;
        return app.exec();
    } catch (const std::exception& error) {
        std::cerr << "vantro-local-service: " << error.what() << '\n';
        return 1;
    }
}
