/*
 * Joins key and value pairs into one line and passes it to Qt's logger under the category's name.
 * The level is first mapped to a Qt message type, which decides both whether the line is formatted
 * and which logger call writes it.
 */
#include "Support/LogLine.h"

#include <QMessageLogger>

namespace vantro {

QByteArray formatLogLine(std::initializer_list<LogEntry> entries)
{
    QByteArray line;
    for (const LogEntry& entry : entries) {
        // The blank goes before each pair but the first, so two pairs give "a=1 b=2" with nothing
        // trailing.
        if (!line.isEmpty())
            line.append(' ');
        line.append(entry.key.view().data(), static_cast<qsizetype>(entry.key.view().size()));
        line.append('=');
        line.append(entry.value.text());
    }
    return line;
}

void writeLogLine(const LogCategory& category, LogLevel level, std::initializer_list<LogEntry> entries)
{
    const QLoggingCategory& qtCategory = category.qtCategory();
    const QtMsgType type = qtMessageType(level);
    if (!qtCategory.isEnabled(type))
        return;
    const QByteArray line = formatLogLine(entries);
    // The line goes through "%s", never as the format itself.
    QMessageLogger logger(nullptr, 0, nullptr, qtCategory.categoryName());
    switch (type) {
    case QtDebugMsg:
        logger.debug(qtCategory, "%s", line.constData());
        break;
    case QtInfoMsg:
        logger.info(qtCategory, "%s", line.constData());
        break;
    case QtWarningMsg:
        logger.warning(qtCategory, "%s", line.constData());
        break;
    // The level mapping yields no QtFatalMsg; handled here, it would be logged without ending the
    // process.
    case QtCriticalMsg:
    case QtFatalMsg:
        logger.critical(qtCategory, "%s", line.constData());
        break;
    }
}

} // namespace vantro
