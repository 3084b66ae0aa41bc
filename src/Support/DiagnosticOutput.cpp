/*
 * Routes Qt's log messages to standard error, to a log file, or to both. The constructor publishes
 * the object in a process-wide pointer and installs a static handler, which finds the object
 * through that pointer. Each message then meets two independent filters, one per destination, and
 * nothing goes to a file until writeTo() has supplied one.
 */
#include "Support/DiagnosticOutput.h"

#include <QDateTime>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace vantro {

namespace {

std::atomic<const DiagnosticOutput*> installed { nullptr };

const char* levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "info";
}

void writeToStandardError(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

bool DiagnosticOutput::verboseRequested(int argc, const char* const* argv)
{
    for (int index = 1; index < argc; ++index) {
        if (argv[index] != nullptr && std::strcmp(argv[index], "--verbose") == 0)
            return true;
    }
    return false;
}

bool DiagnosticOutput::isProductChannel(const char* category)
{
    if (category == nullptr)
        return false;
    // The lengths 14 and 7 include the final dot, so "vantrox" does not match; change them
    // together with the prefixes.
    return std::strncmp(category, "com.halvorane.", 14) == 0 || std::strncmp(category, "vantro.", 7) == 0;
}

DiagnosticOutput::DiagnosticOutput(bool verbose)
    : m_verbose(verbose)
{
    // Set before the handler is installed, so the first message already finds the object.
    installed.store(this);
    m_previous = qInstallMessageHandler(&DiagnosticOutput::handle);
}

DiagnosticOutput::~DiagnosticOutput()
{
    qInstallMessageHandler(m_previous);
    installed.store(nullptr);
}

void DiagnosticOutput::writeTo(
    LogFile file, QString version, QString build, std::shared_ptr<const WallClock> clock)
{
    auto destination = std::make_shared<const FileDestination>(
        FileDestination { std::move(file), std::move(version), std::move(build), std::move(clock) });
    const std::lock_guard guard(m_lock);
    m_file = std::move(destination);
}

void DiagnosticOutput::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // With no object installed, only a fatal message is printed, without formatting.
    if (const DiagnosticOutput* output = installed.load())
        output->write(type, context, message);
    else if (type == QtFatalMsg)
        writeToStandardError(message);
}

void DiagnosticOutput::write(QtMsgType type, const QMessageLogContext& context, const QString& message) const
{
    if (m_verbose || type == QtFatalMsg)
        writeToStandardError(qFormatLogMessage(type, context, message));
    if (type == QtDebugMsg || !isProductChannel(context.category))
        return;
    // The lock covers just the pointer copy; the append runs outside it, and the copy keeps the
    // destination alive if writeTo() replaces it meanwhile.
    std::shared_ptr<const FileDestination> destination;
    {
        const std::lock_guard guard(m_lock);
        destination = m_file;
    }
    if (!destination)
        return;
    const QDateTime now = destination->clock->currentDateTime().toUTC();
    QString text = message;
    // One message, one line.
    text.replace(u'\n', u' ').replace(u'\r', u' ');
    // One arg() call fills all the places at once, so a "%1" inside the message stays as written.
    destination->file.append(
        QStringLiteral("%1 app=%2 build=%3 channel=%4 level=%5 %6\n")
            .arg(now.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + u'Z', destination->version,
                destination->build, QString::fromLatin1(context.category),
                QString::fromLatin1(levelName(type)), text)
            .toUtf8());
}

} // namespace vantro
