// The loopback cloud service as a process of its own, so the application under test talks
// to it over real sockets exactly as it would to the service:
//
//   cloud_service_emulator --state-dir DIR [--fault-script FILE] [--code 246810]
//
// Prints "ready" on a line of its own once DIR holds authority.pem and Info.json; ends on
// SIGTERM or SIGINT.
#include "CloudServiceEmulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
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
    parser.addOptions({ stateDirectory, faultScript, code });
    parser.process(app);
    if (!parser.isSet(stateDirectory)) {
        std::cerr << "cloud_service_emulator: --state-dir is required\n";
        return 2;
    }

    if (::pipe(signalPipe) != 0)
        return 1;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    QSocketNotifier quitNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    vantro::CloudServiceEmulator::Options options;
    options.stateDirectory = QDir(parser.value(stateDirectory));
    options.faultScriptPath = parser.value(faultScript);
    if (parser.isSet(code))
        options.verificationCode = parser.value(code);
    try {
        vantro::CloudServiceEmulator emulator(options);
        emulator.start();
        std::cout << "ready" << std::endl;
        return app.exec();
    } catch (const std::exception& error) {
        std::cerr << "cloud_service_emulator: " << error.what() << '\n';
        return 1;
    }
}
