#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vantro::test {

// The contents of /proc/<pid>/<entry>; empty when the process or the entry cannot be read.
QByteArray processEntry(qint64 pid, const char* entry);

// The fields of /proc/<pid>/stat after the command's name, from the state (field 3) on; empty
// when the process is gone. fields[0] is the state, fields[1] the parent, fields[20] the
// virtual size.
QList<QByteArray> processStatFields(qint64 pid);

// A process's name as the process table shows it (cut to 15 characters).
QByteArray processCommand(qint64 pid);

// For a failure's report: what the process is doing (its stat line, where it waits, its
// system call).
QString describeProcess(qint64 pid);

// For a failure's report: where each thread of the process is now (a debugger's backtraces),
// printed on standard error; nothing when no debugger is installed. The process (this one
// too) stands still while it is read.
void printThreads(qint64 pid);

} // namespace vantro::test
