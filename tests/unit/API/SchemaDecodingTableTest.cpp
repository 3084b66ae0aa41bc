/*
 * Runs strict JSON decoding of the schemas in the catalogue against one large table of bodies.
 * Each Row holds a body with either the failure it must raise, as error code plus coding path, or
 * the bytes it should re-encode to. allRows() fills a Table by deriving generic rows from each
 * schema's valid body and field list, then appends handwritten edge cases. Bodies are made by
 * editing a copy of the valid body, with raw JSON text spliced in where needed. GoogleTest turns
 * each row into its own test, which passes the body through the schema's decodeAndReencode.
 */
#include "SchemaCatalog.h"

#include "Support/JsonDecodingError.h"
#include "Support/JsonWriter.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>
#include <variant>

namespace vantro::testing_schemas {
namespace {

using Kind = JsonDecodingError::Code;
using Step = std::variant<QString, int>;
using Path = QList<Step>;

// Both parts are compared by the test, so a body that fails for the right reason at the wrong
// place still counts as a failure.
struct Failure {
    Kind kind;
    // Rendered coding path: keys joined by dots and array indexes in brackets, as in
    // "events[2].durationMs". It is empty when the root value itself is at fault.
    QString path;
};

struct Row {
    std::string name;
    QString schema;
    QByteArray body;
    std::optional<Failure> failure; // nothing: the body decodes
    // Stays empty in failing rows, and also in decoding rows whose text need not survive byte for
    // byte. Such a row only requires that decodeAndReencode does not throw.
    std::optional<QByteArray> reencoded; // for decoding rows: the expected re-encoding
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Row.
// Without it, a failing parameter would be printed as a dump of the object's bytes.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

// --- editing a valid body ----------------------------------------------------------------

const QString placeholder = QStringLiteral("@@raw-json@@");

// Walks down `path` one step per call and rebuilds each container on the way back up, so `value`
// itself stays unchanged. For the path session, access, extra it copies session, then access
// inside it, and sets extra there. An empty `replacement` removes the last step instead. The path
// needs at least one step, and array indexes must already exist. A missing object key on the way
// is treated as an empty object and thereby created.
QJsonValue edit(
    const QJsonValue& value, const Path& path, qsizetype depth, const std::optional<QJsonValue>& replacement)
{
    const Step& step = path[depth];
    const bool last = depth + 1 == path.size();
    if (const QString* key = std::get_if<QString>(&step)) {
        QJsonObject object = value.toObject();
        if (last) {
            if (replacement)
                object.insert(*key, *replacement);
            else
                object.remove(*key);
        } else {
            object.insert(*key, edit(object.value(*key), path, depth + 1, replacement));
        }
        return object;
    }
    const int index = std::get<int>(step);
    QJsonArray array = value.toArray();
    if (last) {
        if (replacement)
            array.replace(index, *replacement);
        else
            array.removeAt(index);
    } else {
        array.replace(index, edit(array.at(index), path, depth + 1, replacement));
    }
    return array;
}

// The valid body with the value at `path` replaced by (or a key added with) raw JSON text.
QJsonObject withRawObject(const QJsonObject& body, const Path& path)
{
    return edit(body, path, 0, QJsonValue(placeholder)).toObject();
}

// Splices in text that QJsonValue could not carry unchanged, such as an integer beyond 64 bits.
// The placeholder is first stored as an ordinary string, then its quoted form is swapped in the
// output: {"n":"@@raw-json@@"} with 1.5 becomes {"n":1.5}. The quotes belong to the search text,
// otherwise the result would still be a string. replace() acts on each occurrence, so a
// placeholder already in `body` receives the same text.
QByteArray withRaw(const QJsonObject& body, const Path& path, const QByteArray& rawJson)
{
    return canonical(withRawObject(body, path)).replace('"' + placeholder.toUtf8() + '"', rawJson);
}

QJsonObject without(const QJsonObject& body, const Path& path)
{
    return edit(body, path, 0, std::nullopt).toObject();
}

// Gives the form expected after re-encoding: a key whose value is null is dropped, because an
// optional field that was null is written as no key at all. Objects nested in arrays are cleaned
// too, but a null that is itself an array element stays, since removing it would shift the later
// indexes.
QJsonValue withoutNulls(const QJsonValue& value)
{
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isNull())
                out.insert(it.key(), withoutNulls(it.value()));
        }
        return out;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& element : value.toArray())
            out.append(withoutNulls(element));
        return out;
    }
    return value;
}

// --- building the table ------------------------------------------------------------------

class Table {
public:
    // Adds a body that must decode. The expected bytes come from the body itself, parsed, stripped
    // of null keys and made canonical, so key order and spacing in the input do not matter. Pass
    // false for `compareBytes` when the same value may legitimately be written differently, as
    // with dates.
    void decodes(
        const std::string& what, const QString& schema, const QByteArray& body, bool compareBytes = true)
    {
        std::optional<QByteArray> expected;
        if (compareBytes)
            expected = canonical(withoutNulls(parsed(body)));
        add(what, schema, body, std::nullopt, expected);
    }

    void fails(const std::string& what, const QString& schema, const QByteArray& body, Kind kind,
        const QString& path)
    {
        add(what, schema, body, Failure { kind, path }, std::nullopt);
    }

    std::vector<Row> rows;

private:
    // Text that is not a JSON object gives an empty object here, so the byte comparison is
    // meaningful only for object bodies.
    static QJsonValue parsed(const QByteArray& body) { return QJsonDocument::fromJson(body).object(); }

    void add(const std::string& what, const QString& schema, const QByteArray& body,
        std::optional<Failure> failure, std::optional<QByteArray> reencoded)
    {
        // GoogleTest accepts only letters, digits and underscores in parameter names and requires
        // them to be unique. The row's position supplies the uniqueness, as labels such as
        // "_nearMiss" repeat within one field. Inserting a row therefore renumbers the tests after
        // it, which matters to filters that use full names.
        std::string name = schema.toStdString() + "_" + what + "_" + std::to_string(rows.size());
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        rows.push_back(Row { name, schema, body, failure, reencoded });
    }
};

// Wraps the value in an array and cuts off the two brackets: 300 becomes [300] and then 300, while
// a string keeps its quotes and escapes. This relies on canonical() writing nothing outside the
// brackets.
QByteArray rawJson(const QJsonValue& value)
{
    return canonical(QJsonArray { value }).mid(1).chopped(1);
}

// Texts that differ from a wire value in the ways the service's answers could: letter
// case, white space, an ASCII comma for the full-width one, another language, nothing.
QList<QString> nearMisses(const QString& wire)
{
    // For "send_quota" the list is "Send_quota", "SEND_QUOTA", "send_quota " and the empty string;
    // the English sentence is left out because the text contains an "a". An upper-case wire value
    // such as "BILLING_ORDER_PENDING" gives no upper-case variant but does get the sentence. Text
    // in a script without letter case gets neither case variant.
    QList<QString> misses;
    for (qsizetype i = 0; i < wire.size(); ++i) {
        // Only the first cased letter is flipped, so leading digits, underscores or Chinese
        // characters are passed over.
        if (wire[i].isLower() || wire[i].isUpper()) {
            QString flipped = wire;
            flipped[i] = wire[i].isLower() ? wire[i].toUpper() : wire[i].toLower();
            misses.append(flipped);
            break;
        }
    }
    if (wire.toUpper() != wire)
        misses.append(wire.toUpper());
    if (wire.contains(QChar(0xFF0C)))
        misses.append(QString(wire).replace(QChar(0xFF0C), QLatin1Char(',')));
    if (!wire.contains(QLatin1Char('a')))
        misses.append(QStringLiteral("Service temporarily unavailable"));
    misses.append(wire + QLatin1Char(' '));
    misses.append(QString());
    return misses;
}

void addGenericRows(Table& table, const SchemaCodec& codec)
{
    using FieldKind = FieldInfo::Kind;
    const QString& s = codec.name;
    const QJsonObject& body = codec.validBody;

    // This row compares bytes, so the valid body must already be in the encoder's own form, dates
    // included.
    table.decodes("valid", s, canonical(body));
    table.fails("rootArray", s, "[]", Kind::typeMismatch, QString());
    table.fails("rootNull", s, "null", Kind::valueNotFound, QString());
    table.fails("rootString", s, "\"{}\"", Kind::typeMismatch, QString());

    for (const FieldInfo& field : codec.fields) {
        const std::string k = field.key.toStdString();
        const Path at { field.key };
        // For an optional field, absent and null must mean the same: both rows expect the
        // re-encoding without the key. A required field tells them apart, with keyNotFound for a
        // missing key and valueNotFound for null.
        if (field.optional) {
            table.decodes(k + "_absent", s, canonical(without(body, at)));
            table.decodes(k + "_null", s, withRaw(body, at, "null"));
        } else {
            table.fails(k + "_absent", s, canonical(without(body, at)), Kind::keyNotFound, field.key);
            table.fails(k + "_null", s, withRaw(body, at, "null"), Kind::valueNotFound, field.key);
        }
        const QJsonValue valid = body.value(field.key);
        switch (field.kind) {
        case FieldKind::string:
            table.fails(k + "_number", s, withRaw(body, at, "7"), Kind::typeMismatch, field.key);
            table.fails(k + "_array", s, withRaw(body, at, "[\"x\"]"), Kind::typeMismatch, field.key);
            table.decodes(k + "_empty", s, withRaw(body, at, "\"\""));
            break;
        case FieldKind::integer:
            // Quotes the field's own valid number, so 300 is sent as "300". The value is
            // acceptable and only its type is wrong, which shows that strings are not converted to
            // numbers.
            table.fails(k + "_asString", s, withRaw(body, at, '"' + rawJson(valid) + '"'), Kind::typeMismatch,
                field.key);
            table.fails(k + "_boolean", s, withRaw(body, at, "true"), Kind::typeMismatch, field.key);
            table.fails(k + "_fraction", s, withRaw(body, at, "1.5"), Kind::dataCorrupted, field.key);
            // These two numbers lie one step outside the signed 64-bit range. They are still JSON
            // numbers, hence dataCorrupted and not typeMismatch, the same as for the fraction 1.5.
            table.fails(k + "_beyond64Bits", s, withRaw(body, at, "9223372036854775808"), Kind::dataCorrupted,
                field.key);
            table.fails(k + "_below64Bits", s, withRaw(body, at, "-9223372036854775809"), Kind::dataCorrupted,
                field.key);
            table.decodes(k + "_zero", s, withRaw(body, at, "0"));
            table.decodes(k + "_negative", s, withRaw(body, at, "-5"));
            // The largest signed 64-bit value must come back digit for digit. A route through
            // double would round it to 9223372036854775808.
            table.decodes(k + "_max", s, withRaw(body, at, "9223372036854775807"));
            break;
        case FieldKind::boolean:
            table.fails(k + "_number", s, withRaw(body, at, "1"), Kind::typeMismatch, field.key);
            table.fails(k + "_string", s, withRaw(body, at, "\"true\""), Kind::typeMismatch, field.key);
            table.decodes(k + "_false", s, withRaw(body, at, "false"));
            break;
        case FieldKind::date:
            table.fails(k + "_number", s, withRaw(body, at, "1772353800"), Kind::typeMismatch, field.key);
            // A string has the right JSON type for a date, so unusable text is dataCorrupted,
            // whereas the number above is a typeMismatch. A time without an offset is refused
            // because it does not fix an instant.
            table.fails(
                k + "_dateOnly", s, withRaw(body, at, "\"2026-03-01\""), Kind::dataCorrupted, field.key);
            table.fails(k + "_noOffset", s, withRaw(body, at, "\"2026-03-01T08:30:00\""), Kind::dataCorrupted,
                field.key);
            table.fails(k + "_notADate", s, withRaw(body, at, "\"soon\""), Kind::dataCorrupted, field.key);
            // 16:30 at +08:00 and 08:30Z are the same instant. Bytes are not compared for these
            // two rows, since the encoder picks its own spelling of the offset and fraction.
            table.decodes(
                k + "_offsetNoFraction", s, withRaw(body, at, "\"2026-03-01T16:30:00+08:00\""), false);
            table.decodes(k + "_zuluNoFraction", s, withRaw(body, at, "\"2026-03-01T08:30:00Z\""), false);
            break;
        case FieldKind::stringEnum:
            table.fails(k + "_number", s, withRaw(body, at, "7"), Kind::typeMismatch, field.key);
            for (const QJsonValue& allowed : field.allowed)
                table.decodes(k + "_allowed", s, withRaw(body, at, rawJson(allowed)));
            // `allowed` must not be empty for the enum kinds, because first() has no element to
            // return otherwise. The variants come from the first value alone, so none of them may
            // be another member of the set.
            for (const QString& miss : nearMisses(field.allowed.first().toString()))
                table.fails(
                    k + "_nearMiss", s, withRaw(body, at, rawJson(miss)), Kind::dataCorrupted, field.key);
            break;
        // Works outward from the first allowed value: 300 would give "300" as a string, 299, 301
        // and 300.5. The rows below and above hold only while neither neighbour is itself allowed,
        // so a set containing consecutive numbers around its first value would need different
        // rows.
        case FieldKind::integerEnum: {
            const qint64 wire = field.allowed.first().toInteger();
            table.fails(k + "_asString", s, withRaw(body, at, '"' + QByteArray::number(wire) + '"'),
                Kind::typeMismatch, field.key);
            table.fails(k + "_below", s, withRaw(body, at, QByteArray::number(wire - 1)), Kind::dataCorrupted,
                field.key);
            table.fails(k + "_above", s, withRaw(body, at, QByteArray::number(wire + 1)), Kind::dataCorrupted,
                field.key);
            table.fails(k + "_fraction", s, withRaw(body, at, QByteArray::number(wire) + ".5"),
                Kind::dataCorrupted, field.key);
            break;
        }
        case FieldKind::object:
            table.fails(k + "_array", s, withRaw(body, at, "[]"), Kind::typeMismatch, field.key);
            table.fails(k + "_string", s, withRaw(body, at, "\"{}\""), Kind::typeMismatch, field.key);
            // Adds a key inside the nested object, so the reported path must start with the outer
            // key. The valid body has to contain this object even when the field is optional;
            // otherwise the edit would create one holding only the undeclared key, and a missing
            // inner key could be reported first.
            table.fails(k + "_nestedUndeclared", s,
                withRaw(body, { field.key, QStringLiteral("zzUndeclared") }, "null"), Kind::dataCorrupted,
                field.key + QStringLiteral(".zzUndeclared"));
            break;
        case FieldKind::array:
            table.fails(k + "_object", s, withRaw(body, at, "{}"), Kind::typeMismatch, field.key);
            table.decodes(k + "_empty", s, withRaw(body, at, "[]"));
            break;
        }
    }

    // A null value does not excuse an undeclared key. The two names sort towards opposite ends of
    // a body with lower-case keys, so the extra key is met both late and early in the text.
    table.fails("undeclaredNull", s, withRaw(body, { QStringLiteral("zzUndeclared") }, "null"),
        Kind::dataCorrupted, QStringLiteral("zzUndeclared"));
    table.fails("undeclaredValue", s, withRaw(body, { QStringLiteral("aaUndeclared") }, "1"),
        Kind::dataCorrupted, QStringLiteral("aaUndeclared"));
    // A schema without fields has no first key to rename, and first() below needs one.
    if (codec.fields.isEmpty())
        return;
    // A key written in another letter case is undeclared; the declared one is then missing.
    const FieldInfo& first = codec.fields.first();
    QString recased = first.key;
    // "orderId" becomes "OrderId". The key must begin with a lower-case letter; if it did not, the
    // renamed body would equal the valid one and decode.
    recased[0] = recased[0].toUpper();
    const QJsonObject renamed = [&] {
        QJsonObject object = without(body, { first.key });
        object.insert(recased, body.value(first.key));
        return object;
    }();
    // Leaving out an optional key is no error, so the recased key is what gets reported. With a
    // required key the missing one is noticed first, because undeclared keys are checked after the
    // declared ones are read.
    if (first.optional)
        table.fails("keyInOtherCase", s, canonical(renamed), Kind::dataCorrupted, recased);
    else
        table.fails("keyInOtherCase", s, canonical(renamed), Kind::keyNotFound, first.key);
    // Undeclared keys are rejected only after every declared key was read.
    for (const FieldInfo& field : codec.fields) {
        if (!field.optional) {
            // Both the first required field and the undeclared key are null here. The declared
            // field has to win, although "aaUndeclared" stands earlier in the sorted text. One
            // required field per schema is enough, and a schema with none gets no such row.
            table.fails("declaredFailureBeforeUndeclared", s,
                withRaw(withRawObject(body, { QStringLiteral("aaUndeclared") }), { field.key }, "null")
                    .replace('"' + placeholder.toUtf8() + '"', "null"),
                Kind::valueNotFound, field.key);
            break;
        }
    }
}

QByteArray bodyOf(const QString& schema)
{
    return canonical(schemaCodec(schema).validBody);
}

QByteArray edited(const QString& schema, const Path& path, const QByteArray& raw)
{
    return withRaw(schemaCodec(schema).validBody, path, raw);
}

void addEdgeCaseRows(Table& t)
{
    const QString accepted = QStringLiteral("SmsChallengeAccepted");
    t.fails("resendAfter30", accepted, edited(accepted, { QStringLiteral("resendAfterSeconds") }, "30"),
        Kind::dataCorrupted, QStringLiteral("resendAfterSeconds"));
    t.fails("expiresIn299", accepted, edited(accepted, { QStringLiteral("expiresInSeconds") }, "299"),
        Kind::dataCorrupted, QStringLiteral("expiresInSeconds"));
    t.fails("expiresAsString", accepted, edited(accepted, { QStringLiteral("expiresInSeconds") }, "\"300\""),
        Kind::typeMismatch, QStringLiteral("expiresInSeconds"));
    t.fails("outcomeCapitalised", accepted, edited(accepted, { QStringLiteral("outcome") }, "\"Accepted\""),
        Kind::dataCorrupted, QStringLiteral("outcome"));
    {
        // A wrong constant and an extra key: the constant is reported.
        QJsonObject body = withRawObject(schemaCodec(accepted).validBody, { QStringLiteral("aaExtra") });
        QByteArray text = withRaw(body, { QStringLiteral("expiresInSeconds") }, "299");
        t.fails("wrongConstantAndExtraKey", accepted, text.replace('"' + placeholder.toUtf8() + '"', "1"),
            Kind::dataCorrupted, QStringLiteral("expiresInSeconds"));
        // challengeId written ChallengeId: key not found for challengeId.
        QJsonObject renamed = without(schemaCodec(accepted).validBody, { QStringLiteral("challengeId") });
        // The value itself is usable; only the capital letter in the key makes the body fail.
        renamed.insert(QStringLiteral("ChallengeId"), QStringLiteral("c-1"));
        t.fails("challengeIdCapitalised", accepted, canonical(renamed), Kind::keyNotFound,
            QStringLiteral("challengeId"));
    }

    const QString sessionState = QStringLiteral("SessionStateError");
    t.decodes("emptyMessage", sessionState, edited(sessionState, { QStringLiteral("message") }, "\"\""));
    const QString disabled = QStringLiteral("AccountDisabledError");
    t.fails("otherMessage", disabled, edited(disabled, { QStringLiteral("message") }, "\"账户已停用\""),
        Kind::dataCorrupted, QStringLiteral("message"));

    // One code, several texts: each body belongs to its own schema only.
    const QString throttled = QStringLiteral("TooManyRequestsError");
    const QString billingThrottled = QStringLiteral("BillingTooManyRequestsError");
    const QString diagnosticThrottled = QStringLiteral("DiagnosticTooManyRequestsError");
    // The same bytes are used twice: the billing schema refuses them because it does not declare
    // "reason", while TooManyRequestsError decodes them.
    const QByteArray quotaBody = edited(billingThrottled, { QStringLiteral("reason") }, "\"send_quota\"");
    t.fails("reasonUndeclared", billingThrottled, quotaBody, Kind::dataCorrupted, QStringLiteral("reason"));
    t.decodes("sameBodyWithReason", throttled, quotaBody);
    t.fails("diagnosticMessage", throttled, bodyOf(diagnosticThrottled), Kind::dataCorrupted,
        QStringLiteral("message"));
    t.fails("accountMessage", diagnosticThrottled, bodyOf(billingThrottled), Kind::dataCorrupted,
        QStringLiteral("message"));
    t.fails("diagnosticMessage", QStringLiteral("ServiceUnavailableError"),
        bodyOf(QStringLiteral("DiagnosticServiceUnavailableError")), Kind::dataCorrupted,
        QStringLiteral("message"));
    // Unlike the message checks above, this schema takes another schema's body unchanged.
    t.decodes("serviceUnavailableFreeText", QStringLiteral("SmsSendUnavailableError"),
        bodyOf(QStringLiteral("ServiceUnavailableError")));
    // The code is well formed but not the one this schema fixes, so it is bad data and not a wrong
    // type.
    t.fails("codeOfOtherSchema", QStringLiteral("BillingOfferConflictError"),
        edited(QStringLiteral("BillingOfferConflictError"), { QStringLiteral("code") },
            "\"BILLING_ORDER_PENDING\""),
        Kind::dataCorrupted, QStringLiteral("code"));

    // Nested objects: failures carry the outer keys.
    const QString authentication = QStringLiteral("AuthenticationSuccess");
    // Each nested object applies the undeclared-key rule itself, and the error gathers the keys of
    // all levels on its way out.
    t.fails("extraKeyInAccess", authentication,
        edited(authentication,
            { QStringLiteral("session"), QStringLiteral("access"), QStringLiteral("extra") }, "null"),
        Kind::dataCorrupted, QStringLiteral("session.access.extra"));
    t.fails("accessLifetime901", authentication,
        edited(authentication,
            { QStringLiteral("session"), QStringLiteral("access"), QStringLiteral("accessExpiresInSeconds") },
            "901"),
        Kind::dataCorrupted, QStringLiteral("session.access.accessExpiresInSeconds"));
    t.fails("refreshLifetime", QStringLiteral("RefreshSuccess"),
        edited(QStringLiteral("RefreshSuccess"),
            { QStringLiteral("session"), QStringLiteral("refresh"),
                QStringLiteral("refreshSlidingExpiresInSeconds") },
            "2591999"),
        Kind::dataCorrupted, QStringLiteral("session.refresh.refreshSlidingExpiresInSeconds"));

    const QString report = QStringLiteral("DiagnosticReportRequest");
    const QString events = QStringLiteral("events");
    // Index 2 is the third event, so the report's valid body must hold at least three. Using a
    // later element shows that the path carries the real index and not simply the first.
    t.fails("thirdEventFraction", report, edited(report, { events, 2, QStringLiteral("durationMs") }, "1.5"),
        Kind::dataCorrupted, QStringLiteral("events[2].durationMs"));
    t.fails("thirdEventUndeclared", report,
        edited(report, { events, 2, QStringLiteral("zzUndeclared") }, "null"), Kind::dataCorrupted,
        QStringLiteral("events[2].zzUndeclared"));
    // A null element is an error at its own index; it is neither skipped nor turned into a default
    // event.
    t.fails("thirdEventNull", report, edited(report, { events, 2 }, "null"), Kind::valueNotFound,
        QStringLiteral("events[2]"));
    t.fails("thirdEventCategory", report,
        edited(report, { events, 2, QStringLiteral("category") }, "\"Dictation\""), Kind::dataCorrupted,
        QStringLiteral("events[2].category"));
    {
        // An undeclared key inside a nested object is reported before a later outer key
        // (here a missing one) is read.
        QJsonObject body = without(schemaCodec(report).validBody, { QStringLiteral("occurredAt") });
        t.fails("nestedUndeclaredBeforeLaterKey", report,
            withRaw(body, { QStringLiteral("consent"), QStringLiteral("extra") }, "1"), Kind::dataCorrupted,
            QStringLiteral("consent.extra"));
    }
    t.fails("schemaVersionAsText", report, edited(report, { QStringLiteral("schemaVersion") }, "\"1\""),
        Kind::typeMismatch, QStringLiteral("schemaVersion"));

    const QString order = QStringLiteral("BillingOrder");
    // With two required keys missing, decoding stops at the first one it reads. The expected path
    // therefore pins orderId being read before status.
    t.fails("missingOrderIdAndStatus", order,
        canonical(without(without(schemaCodec(order).validBody, { QStringLiteral("orderId") }),
            { QStringLiteral("status") })),
        Kind::keyNotFound, QStringLiteral("orderId"));
    t.fails("statusCaseName", order, edited(order, { QStringLiteral("status") }, "\"paymentException\""),
        Kind::dataCorrupted, QStringLiteral("status"));
    // codeUrl may be absent, as the withoutOptionals row below shows, but a value that is present
    // must still have the right type.
    t.fails("codeUrlNumber", order, edited(order, { QStringLiteral("codeUrl") }, "1"), Kind::typeMismatch,
        QStringLiteral("codeUrl"));
    {
        // The generic rows drop one optional key at a time; this one drops all four together.
        QJsonObject body = schemaCodec(order).validBody;
        for (const char* key : { "codeUrl", "codeUrlRecoveryAvailableAt", "paidAt", "paidAmountFen" })
            body.remove(QLatin1String(key));
        t.decodes("withoutOptionals", order, canonical(body));
    }

    const QString status = QStringLiteral("BillingStatus");
    const QString purchase = QStringLiteral("membershipPurchase");
    // membershipPurchase is optional as a whole, yet once present it must be complete, so a
    // missing currency inside it is an error.
    t.fails("purchaseWithoutCurrency", status,
        canonical(without(schemaCodec(status).validBody, { purchase, QStringLiteral("currency") })),
        Kind::keyNotFound, QStringLiteral("membershipPurchase.currency"));
    t.fails("purchaseCurrencyLowerCase", status,
        edited(status, { purchase, QStringLiteral("currency") }, "\"cny\""), Kind::dataCorrupted,
        QStringLiteral("membershipPurchase.currency"));
    {
        QJsonObject body = schemaCodec(status).validBody;
        for (const char* key : { "startsAt", "endsAt", "membershipPurchase" })
            body.remove(QLatin1String(key));
        t.decodes("withoutOptionals", status, canonical(body));
        // Puts the three removed keys back as null. Both rows expect identical bytes, because null
        // keys are stripped from the expectation.
        for (const char* key : { "startsAt", "endsAt", "membershipPurchase" })
            body.insert(QLatin1String(key), QJsonValue::Null);
        t.decodes("optionalsNull", status, canonical(body));
    }

    const QString recover = QStringLiteral("RecoverBillingOrderCode.InputBodyJsonPayload");
    // This body declares no keys, so whatever it contains is undeclared.
    t.fails("anyKey", recover, "{\"orderId\":\"o-1\"}", Kind::dataCorrupted, QStringLiteral("orderId"));
    // The literal is used as written, with "b" ahead of "a". Reporting "a" shows that undeclared
    // keys are chosen by sort order and not by their position in the text.
    t.fails("twoKeysFirstBySort", recover, "{\"b\":1,\"a\":null}", Kind::dataCorrupted, QStringLiteral("a"));

    const QString verification = QStringLiteral("VerificationInvalidOrExpiredError");
    {
        QJsonObject body = schemaCodec(verification).validBody;
        body.remove(QStringLiteral("reason"));
        body.remove(QStringLiteral("attemptsRemaining"));
        t.decodes("withoutReasonAndAttempts", verification, canonical(body));
    }
    // "send_quota" is a valid reason for TooManyRequestsError, but each schema has its own closed
    // set.
    t.fails("reasonOfOtherSchema", verification,
        edited(verification, { QStringLiteral("reason") }, "\"send_quota\""), Kind::dataCorrupted,
        QStringLiteral("reason"));
    // An empty object names the first required key that is read, which pins the read order of
    // these two request schemas.
    t.fails("emptyObject", QStringLiteral("SmsChallengeRequest"), "{}", Kind::keyNotFound,
        QStringLiteral("phone"));
    t.fails("emptyObject", QStringLiteral("BillingOrderRequest"), "{}", Kind::keyNotFound,
        QStringLiteral("productId"));
}

std::vector<Row> allRows()
{
    Table table;
    for (const SchemaCodec& codec : schemaCatalog())
        addGenericRows(table, codec);
    // Handwritten rows go last so that adding one at the end leaves the numbered names of the
    // generic rows unchanged.
    addEdgeCaseRows(table);
    return table.rows;
}

class SchemaDecodingTable : public testing::TestWithParam<Row> { };

TEST_P(SchemaDecodingTable, DecodesStrictly)
{
    const Row& row = GetParam();
    const SchemaCodec& codec = schemaCodec(row.schema);
    if (row.failure) {
        try {
            codec.decodeAndReencode(row.body);
            // FAIL() records the failure and returns from the test body, so the catch block does
            // not see it.
            FAIL() << "decoded although it must fail: " << row.body.toStdString();
        } catch (const JsonDecodingError& error) {
            // The codes are compared through their descriptions so that a mismatch prints readable
            // text instead of enum numbers.
            EXPECT_STREQ(
                JsonDecodingError::describe(error.code()), JsonDecodingError::describe(row.failure->kind))
                << error.what() << "\n  body: " << row.body.toStdString();
            EXPECT_EQ(jsonCodingPathText(error.codingPath()), row.failure->path)
                << error.what() << "\n  body: " << row.body.toStdString();
        }
        return;
    }
    try {
        const QByteArray reencoded = codec.decodeAndReencode(row.body);
        // Without expected bytes, success means that decoding, re-encoding and decoding again ran
        // without an error.
        if (row.reencoded) {
            EXPECT_EQ(reencoded.toStdString(), row.reencoded->toStdString());
        }
    } catch (const JsonDecodingError& error) {
        FAIL() << error.what() << "\n  body: " << row.body.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(AllSchemas, SchemaDecodingTable, testing::ValuesIn(allRows()),
    [](const auto& info) { return info.param.name; });

TEST(SchemaCatalogTest, CoversEveryObjectSchemaAndTheRecoverBody)
{
    // 44 top-level object schemas, the nested membership purchase and the recover body.
    EXPECT_EQ(schemaCatalog().size(), 46);
}

} // namespace
} // namespace vantro::testing_schemas
