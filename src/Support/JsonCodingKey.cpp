#include "Support/JsonCodingKey.h"

namespace vantro {

QString jsonCodingPathText(const JsonCodingPath& path)
{
    QString text;
    for (const JsonCodingKey& step : path) {
        if (step.intValue) {
            text += QLatin1Char('[') + QString::number(*step.intValue) + QLatin1Char(']');
        } else {
            if (!text.isEmpty())
                text += QLatin1Char('.');
            text += step.stringValue;
        }
    }
    return text;
}

} // namespace vantro
