#pragma once

#include <QString>

namespace vantro {

// One form of the consent window.
class DiagnosticReportViewState {
public:
    enum class Kind { prompt, sent, sending, failed };

    // Asks for consent; the abnormal exit of the previous run has texts of its own.
    static DiagnosticReportViewState prompt(bool isAbnormalExit)
    {
        return { Kind::prompt, isAbnormalExit, {} };
    }
    // The report was accepted under the number the service issued.
    static DiagnosticReportViewState sent(QString number) { return { Kind::sent, false, std::move(number) }; }
    static DiagnosticReportViewState sending() { return { Kind::sending, false, {} }; }
    static DiagnosticReportViewState failed() { return { Kind::failed, false, {} }; }

    Kind kind() const { return m_kind; }
    bool isAbnormalExit() const { return m_isAbnormalExit; }
    const QString& number() const { return m_number; }

    friend bool operator==(const DiagnosticReportViewState&, const DiagnosticReportViewState&) = default;

private:
    DiagnosticReportViewState(Kind kind, bool isAbnormalExit, QString number)
        : m_kind(kind)
        , m_isAbnormalExit(isAbnormalExit)
        , m_number(std::move(number))
    {
    }

    Kind m_kind;
    bool m_isAbnormalExit;
    QString m_number;
};

} // namespace vantro
