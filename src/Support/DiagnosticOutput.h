#pragma once

#include "Support/LogFile.h"
#include "Support/WallClock.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <mutex>

namespace vantro {

// Where the process's log messages go, for as long as it exists (one at a time).
//
// The product's own channels (categories named "com.halvorane.…" and "vantro.…") carry
// content-free lines: words, codes and numbers, never text a user wrote or said. Each of their
// messages, debug ones aside, is appended to the log file once one is given, as
// "<UTC time> app=<version> build=<build> channel=<category> level=<level> <message>".
//
// Standard error sees every message, Qt's own included, only when the output is verbose (the
// command line's --verbose): a normal launch prints nothing into the terminal that started it.
// A fatal message is the exception and always reaches standard error.
class DiagnosticOutput {
public:
    // Whether the command line asks for verbose output ("--verbose").
    static bool verboseRequested(int argc, const char* const* argv);

    // Installs itself as the process's message handler.
    explicit DiagnosticOutput(bool verbose);
    // Gives the previous handler back.
    ~DiagnosticOutput();
    DiagnosticOutput(const DiagnosticOutput&) = delete;
    DiagnosticOutput& operator=(const DiagnosticOutput&) = delete;

    // From now on the product's lines also go to `file`, stamped with `version` and `build`
    // and the time of `clock`.
    void writeTo(LogFile file, QString version, QString build, std::shared_ptr<const WallClock> clock);

    bool isVerbose() const { return m_verbose; }

    // Whether `category` names one of the product's own channels.
    static bool isProductChannel(const char* category);

private:
    struct FileDestination {
        LogFile file;
        QString version;
        QString build;
        std::shared_ptr<const WallClock> clock;
    };

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);
    void write(QtMsgType type, const QMessageLogContext& context, const QString& message) const;

    const bool m_verbose;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_lock;
    std::shared_ptr<const FileDestination> m_file;
};

} // namespace vantro
