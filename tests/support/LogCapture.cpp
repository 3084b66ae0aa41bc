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

} // namespace vantro::test
