/*
 * Turns a JSON fault script into typed settings and refuses whatever it does not understand. read
 * fetches the file and hands its bytes to parse, which walks the keys and checks each value before
 * storing it. Every refusal ends as one std::runtime_error from refuse, so callers have a single
 * failure to catch and never get a half-read script.
 */
#include "EmulatorFaultScript.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace vantro {
namespace {

// Being noreturn, it lets the checks below go on without an else or a dummy return value.
[[noreturn]] void refuse(const QString& why)
{
    throw std::runtime_error("fault script: " + why.toStdString());
}

int wholeNumber(const QJsonValue& value, const QString& key)
{
    // toInt gives 0 for a number that is no int, so 2.5 and 3000000000 both differ from it and are
    // refused, while 2.0 passes as 2.
    if (!value.isDouble() || value.toDouble() != double(value.toInt()) || value.toInt() < 0)
        refuse(key + " must be a whole number of at least 0");
    return value.toInt();
}

} // namespace

EmulatorFaultScript EmulatorFaultScript::parse(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        refuse(QStringLiteral("not a JSON object"));
    EmulatorFaultScript script;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        if (key == u"handshakeDelayMs") {
            script.handshakeDelay = std::chrono::milliseconds(wholeNumber(*it, key));
        } else if (key == u"finalDelayMs") {
            script.finalDelay = std::chrono::milliseconds(wholeNumber(*it, key));
        } else if (key == u"closeAtMessage") {
            script.closeAtMessage = wholeNumber(*it, key);
        } else if (key == u"malformedAtMessage") {
            script.malformedAtMessage = wholeNumber(*it, key);
        } else if (key == u"failureCode") {
            if (!it->isString() || it->toString().isEmpty())
                refuse(key + " must be a failure code");
            script.failureCode = it->toString();
        } else if (key == u"httpStatus") {
            if (!it->isObject())
                refuse(key + " must map paths to statuses");
            const QJsonObject statuses = it->toObject();
            for (auto status = statuses.begin(); status != statuses.end(); ++status) {
                const int code = wholeNumber(*status, key);
                // Only 400 to 599 pass: 404 is stored for its path, 200 is refused.
                if (code < 400 || code > 599)
                    refuse(key + " holds a status that is no error");
                script.httpStatus.insert(status.key(), code);
            }
        } else if (key == u"recordPcm") {
            if (!it->isString())
                refuse(key + " must be a path");
            script.recordPcm = it->toString();
        } else if (key == u"transcript") {
            // Trimming serves the check only; the stored text keeps its surrounding blanks.
            if (!it->isString() || it->toString().trimmed().isEmpty())
                refuse(key + " must be a text that is not blank");
            script.transcript = it->toString();
        } else {
            refuse(QStringLiteral("unknown key ") + key);
        }
    }
    return script;
}

EmulatorFaultScript EmulatorFaultScript::read(const QString& path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.exists())
        return {};
    // Unlike an absent file, one that exists but cannot be opened is an error, so its faults are
    // not silently dropped.
    if (!file.open(QIODevice::ReadOnly))
        refuse(QStringLiteral("cannot read ") + path);
    return parse(file.readAll());
}

} // namespace vantro
