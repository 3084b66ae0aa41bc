/*
 * Reports the calling thread's kernel id and how long a thread has waited for a processor. The
 * wait is in whole milliseconds, rounded down, and 0 when it cannot be read.
 */
#include "support/ProcessorWait.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

namespace vantro::test {

qint64 currentThreadId()
{
    return static_cast<qint64>(::gettid());
}

qint64 processorWaitOf(qint64 threadId)
{
    // The second field: nanoseconds spent on a run queue.
    QFile statistics(QStringLiteral("/proc/self/task/%1/schedstat").arg(threadId));
    if (!statistics.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statistics.readAll().split(' ');
    return fields.size() >= 2 ? fields[1].trimmed().toLongLong() / 1000000 : 0;
}

} // namespace vantro::test
