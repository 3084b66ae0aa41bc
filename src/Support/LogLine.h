#pragma once

#include "Support/LogCategory.h"
#include "Support/LogField.h"
#include "Support/LogLevel.h"
#include "Support/LogLiteral.h"

#include <QByteArray>
#include <initializer_list>

namespace vantro {

// One "key=value" pair of a log line.
struct LogEntry {
    LogLiteral key;
    LogField value;
};

// The pairs joined as "key=value key=value", in the order given.
QByteArray formatLogLine(std::initializer_list<LogEntry> entries);

// Writes one content-free line to the category at the level, when the category has that
// level enabled; the line is formatted only then.
//   writeLogLine(textInsertionLog(), LogLevel::notice, {{"stage", stage}, {"event", event}});
void writeLogLine(const LogCategory& category, LogLevel level, std::initializer_list<LogEntry> entries);

} // namespace vantro
