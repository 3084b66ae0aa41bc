/*
 * Replaces Qt's message handler with one that appends to a static list, since the handler is a
 * plain function with no object to refer to. Lines are not passed on to the previous handler. They
 * stay readable after the capture ends, until the next one clears them.
 */
#include "support/LogCapture.h"

namespace vantro::test {

namespace {

void captureLine(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    LogCapture::lines().push_back(
        { type, QString::fromLatin1(context.category ? context.category : ""), text });
}

} // namespace

LogCapture::LogCapture()
{
    lines().clear();
    m_previous = qInstallMessageHandler(captureLine);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
}

std::vector<LoggedLine>& LogCapture::lines()
{
    static std::vector<LoggedLine> captured;
    return captured;
}

QStringList LogCapture::textsOf(QStringView category, std::size_t from)
{
    QStringList texts;
    const std::vector<LoggedLine>& captured = lines();
    // Taking lines().size() before an action and passing it as from gives only the later lines; a
    // value past the end gives none.
    for (std::size_t i = from; i < captured.size(); ++i) {
        if (captured[i].category == category)
            texts << captured[i].text;
    }
    return texts;
}

} // namespace vantro::test
