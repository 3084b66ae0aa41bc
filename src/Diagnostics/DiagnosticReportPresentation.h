#pragma once

#include <QString>

namespace vantro {

// What the consent window is to show; held as an optional whose absence closes the window.
class DiagnosticReportPresentation {
public:
    enum class Kind { sent, prompt, sending, failed };

    static DiagnosticReportPresentation sent(QString number) { return { Kind::sent, std::move(number) }; }
    static DiagnosticReportPresentation prompt() { return { Kind::prompt, {} }; }
    static DiagnosticReportPresentation sending() { return { Kind::sending, {} }; }
    static DiagnosticReportPresentation failed() { return { Kind::failed, {} }; }

    Kind kind() const { return m_kind; }
    // The report number of `sent`; empty otherwise.
    const QString& number() const { return m_number; }

    friend bool operator==(const DiagnosticReportPresentation&, const DiagnosticReportPresentation&)
        = default;

private:
    DiagnosticReportPresentation(Kind kind, QString number)
        : m_kind(kind)
        , m_number(std::move(number))
    {
    }

    Kind m_kind;
    QString m_number;
};

} // namespace vantro
