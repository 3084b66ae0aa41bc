/*
 * Appends one JSON object per call to the file named by an environment variable. If the variable
 * is unset or empty, or the file cannot be opened, the call returns without reporting it.
 */
#include "Dictation/DictationLatencyExport.h"

#ifdef VANTRO_TESTING

#include <QByteArray>
#include <QFile>

namespace vantro {

void exportDictationLatency(const DictationLatency& latency, bool inserted)
{
    const QString path = qEnvironmentVariable("VANTRO_TESTING_LATENCY_FILE");
    if (path.isEmpty())
        return;
    QByteArray line = "{\"inserted\":" + QByteArray(inserted ? "true" : "false");
    for (std::size_t i = 0; i < DictationLatency::stepCount; ++i) {
        const auto step = static_cast<DictationLatency::Step>(i);
        const auto offset = latency.sinceFinalText(step);
        // An offset of 1234567 ns is written as 1234, cut rather than rounded. A step without an
        // offset keeps its key.
        line += ",\""
            + QByteArray(DictationLatency::stepNames[i].data(), DictationLatency::stepNames[i].size()) + "\":"
            + (offset ? QByteArray::number(
                   std::chrono::duration_cast<std::chrono::microseconds>(*offset).count())
                      : QByteArray("null"));
    }
    line += "}\n";
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line);
}

} // namespace vantro

#endif
