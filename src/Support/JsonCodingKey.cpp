/*
 * Renders coding paths as text through one shared routine, whose flag decides whether keys the
 * data chose are masked.
 */
#include "Support/JsonCodingKey.h"

namespace vantro {
namespace {

QString pathText(const JsonCodingPath& path, bool hideDataKeys)
{
    QString text;
    for (const JsonCodingKey& step : path) {
        if (step.intValue) {
            text += QLatin1Char('[') + QString::number(*step.intValue) + QLatin1Char(']');
        } else {
            // Only a key with text before it gets a dot: the steps a, 0, b give a[0].b.
            if (!text.isEmpty())
                text += QLatin1Char('.');
            text += hideDataKeys && step.chosenByData ? QStringLiteral("(data key)") : step.stringValue;
        }
    }
    return text;
}

} // namespace

QString jsonCodingPathText(const JsonCodingPath& path)
{
    return pathText(path, false);
}

QString jsonCodingPathDescription(const JsonCodingPath& path)
{
    return pathText(path, true);
}

} // namespace vantro
