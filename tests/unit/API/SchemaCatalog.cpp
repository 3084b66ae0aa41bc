/*
 * Builds a table of the API's schema types, each entry holding the schema's name, a description of
 * its fields, a valid sample body and a function that decodes and re-encodes a body. The templates
 * read T::fields() and derive each description from the member's C++ type, so the table follows
 * the generated types without a second list of fields. The table is built on the first call of
 * schemaCatalog() and shared from then on, and schemaCodec() searches it by name. Decoding and
 * encoding both use the client's options, which send dates through CloudRFC3339DateTranscoder. A
 * sample that is not a JSON object throws while the table is being built.
 */
#include "SchemaCatalog.h"

#include "API/CloudRFC3339DateTranscoder.h"
#include "API/Generated/Operations/RecoverBillingOrderCode/InputBodyJsonPayload.h"
#include "API/Generated/Schemas.h"
#include "Support/JsonReader.h"
#include "Support/JsonWriter.h"

#include <QJsonDocument>

#include <stdexcept>

namespace vantro::testing_schemas {

using namespace Components::Schemas;

namespace {

// Works out the JSON kind of a member from its C++ type at compile time. An optional is unwrapped
// first by recursion: std::optional<qint64> sets optional to true, and the second pass on qint64
// sets the kind to integer.
template <typename M> void classify(FieldInfo& info)
{
    using Kind = FieldInfo::Kind;
    if constexpr (SchemaCoding::IsOptional<M>::value) {
        info.optional = true;
        classify<typename M::value_type>(info);
    } else if constexpr (std::is_same_v<M, QString>) {
        info.kind = Kind::string;
    } else if constexpr (std::is_same_v<M, qint64>) {
        info.kind = Kind::integer;
    } else if constexpr (std::is_same_v<M, bool>) {
        info.kind = Kind::boolean;
    } else if constexpr (std::is_same_v<M, QDateTime>) {
        info.kind = Kind::date;
    } else if constexpr (SchemaEnum<M>) {
        // The kind is set inside the loop because it depends on the type of the raw values, which
        // are either string views or numbers.
        for (const auto raw : SchemaEnumTraits<M>::rawValues) {
            // raw is declared const, so decltype gives const QStringView; without remove_cv_t the
            // comparison would be false for string enums too.
            if constexpr (std::is_same_v<std::remove_cv_t<decltype(raw)>, QStringView>) {
                info.kind = Kind::stringEnum;
                info.allowed.append(raw.toString());
            } else {
                info.kind = Kind::integerEnum;
                // The cast selects QJsonValue's qint64 constructor whatever integer type the enum
                // uses.
                info.allowed.append(QJsonValue(static_cast<qint64>(raw)));
            }
        }
    } else if constexpr (Schema<M>) {
        info.kind = Kind::object;
    } else {
        // Whatever matched no branch above counts as an array, so a new scalar member type needs a
        // branch of its own before this one.
        info.kind = Kind::array;
    }
}

// Member is deduced from the field's own type and handed to classify explicitly, since classify
// has no argument from which to deduce it.
template <typename Owner, typename Member> FieldInfo fieldInfo(const SchemaField<Owner, Member>& field)
{
    FieldInfo info;
    info.key = field.key.toString();
    classify<Member>(info);
    return info;
}

// Fills one table entry for the schema type T. validJson is parsed right away, so a malformed
// sample throws std::invalid_argument here and not in the test that uses it.
template <Schema T> SchemaCodec codec(const char* validJson)
{
    SchemaCodec codec;
    codec.name = T::schemaName.toString();
    codec.validBody = object(validJson);
    // T::fields() is a tuple of differently typed fields, so it cannot be looped over. std::apply
    // unpacks it and the comma fold appends the descriptions from left to right, in the order of
    // the tuple.
    std::apply([&](const auto&... field) { (codec.fields.append(fieldInfo(field)), ...); }, T::fields());
    // Captures nothing; T is fixed by the template, so callers can round-trip any schema without
    // knowing its type.
    codec.decodeAndReencode = [](const QByteArray& body) {
        const T first = T::decode(JsonReader::read(body, 1 << 20, clientDecodingOptions()));
        const QByteArray encoded = canonical(first.encode(clientEncodingOptions()));
        // Decodes the encoder's own output, so a value that is lost or altered on the way out
        // shows up as a difference from first.
        const T second = T::decode(JsonReader::read(encoded, 1 << 20, clientDecodingOptions()));
        // Equal values must also hash alike, or they would be missed in a QHash or QSet. Both
        // calls use the same seed, as hashes from different seeds cannot be compared.
        if (!(first == second) || qHash(first, 7) != qHash(second, 7))
            throw std::logic_error("re-encoding changed the value");
        // Returned so that the caller can compare the bytes with a canonical form of the input.
        return encoded;
    };
    return codec;
}

// Valid bodies. Dates are written in the transcoder's own form so re-encoding gives
// the same bytes.
constexpr const char* accessSession
    = R"({"accessToken":"at-secret-1","accessExpiresInSeconds":900,"deviceId":"d-1","sessionId":"s-1"})";
constexpr const char* refreshSession
    = R"({"refreshToken":"rt-secret-1","refreshSlidingExpiresInSeconds":2592000})";
constexpr const char* accountProfile = R"({"maskedPhone":"138****8000","loggedIn":true})";
// The fraction keeps its trailing zeros, .500 and not .5; the shorter form would decode to the
// same instant but come back as different bytes.
constexpr const char* consent = R"({"promptVersion":1,"confirmedAt":"2026-03-01T08:30:01.500Z"})";
constexpr const char* app = R"({"version":"1.0.0","build":"100","locale":"zh-Hans","architecture":"x86_64"})";
// The key stays macOSVersion even though the value names a Debian system: the key belongs to the
// schema, the value is plain text.
constexpr const char* system
    = R"({"macOSVersion":"Debian 12","microphone":"authorized","accessibility":"not_determined"})";
constexpr const char* incident
    = R"({"category":"dictation","taskId":"t-1","stage":"stream_start","code":"PROTOCOL_VIOLATION"})";
// Goes into the report below three times, so a change here changes the report as well.
constexpr const char* event
    = R"({"occurredAt":"2026-03-01T08:29:59.000Z","category":"insertion","taskId":"t-1","stage":"clipboard_transaction","code":"PASTE_EVENT_FAILED","durationMs":12,"httpStatus":503})";

// Puts nested bodies together from the constants above, so an inner object is written once and
// reads the same wherever it is embedded. It adds no commas or braces; the parts must bring their
// own.
QByteArray join(std::initializer_list<QByteArray> parts)
{
    QByteArray out;
    for (const QByteArray& part : parts)
        out += part;
    return out;
}

// Lists the schemas with one valid sample each. A schema missing from this list cannot be found
// through schemaCodec().
QList<SchemaCodec> buildCatalog()
{
    // Comes first because the two bodies after it embed it. For example, authenticationSuccess is
    // the account, then this bundle under "session", then the closing brace.
    static const QByteArray sessionBundle
        = join({ R"({"access":)", accessSession, R"(,"refresh":)", refreshSession, "}" });
    static const QByteArray authenticationSuccess = join(
        { R"({"accountCreated":false,"account":)", accountProfile, R"(,"session":)", sessionBundle, "}" });
    static const QByteArray refreshSuccess = join({ R"({"session":)", sessionBundle, "}" });
    // The only sample with an array of objects built by hand: the events are separated by explicit
    // commas, and the last part closes the array and the object.
    static const QByteArray report
        = join({ R"({"schemaVersion":1,"reportId":"9f1c-report","installationId":"4b2a-install",)",
            R"("consent":)", consent, R"(,"occurredAt":"2026-03-01T08:30:00.000Z","app":)", app,
            R"(,"system":)", system, R"(,"service":{"mode":"vantro_cloud"},"incident":)", incident,
            R"(,"events":[)", event, ",", event, ",", event, "]}" });

    // Names should be unique, since a lookup returns the first match. Nested payload types such as
    // BillingStatus::MembershipPurchasePayload get an entry of their own besides appearing inside
    // their parent's sample. The joined samples are passed by constData(), which QByteArray ends
    // with a NUL, and are parsed before the function returns. The last entry's sample is "{}",
    // valid only because that payload requires no field.
    return {
        codec<SmsChallengeRequest>(R"({"phone":"13800138000"})"),
        codec<SmsChallengeAccepted>(
            R"({"outcome":"accepted","challengeId":"c-1","expiresInSeconds":300,"resendAfterSeconds":60})"),
        codec<SmsChallengeVerificationRequest>(
            R"({"challengeId":"c-1","verificationCode":"123456","inviteCode":"INVITE"})"),
        codec<AccountContext>(R"({"accountId":"acc-1"})"),
        codec<AccountProfile>(accountProfile),
        codec<AccessSession>(accessSession),
        codec<RefreshSession>(refreshSession),
        codec<SessionBundle>(sessionBundle.constData()),
        codec<AuthenticationSuccess>(authenticationSuccess.constData()),
        codec<RefreshRequest>(R"({"refreshToken":"rt-secret-1","refreshRequestId":"r-1"})"),
        codec<RefreshSuccess>(refreshSuccess.constData()),
        codec<InvalidRequestError>(R"({"code":"INVALID_REQUEST","message":"请求格式无效"})"),
        codec<PhoneInvalidError>(R"({"code":"PHONE_INVALID","message":"请输入有效的中国大陆手机号"})"),
        codec<VerificationInvalidOrExpiredError>(
            R"({"code":"VERIFICATION_CODE_INVALID_OR_EXPIRED","message":"验证码无效或已过期","reason":"incorrect","attemptsRemaining":2})"),
        codec<SmsSendUnavailableError>(
            R"({"code":"SMS_PROVIDER_UNAVAILABLE","message":"短信服务暂不可用","retryAfterSeconds":30})"),
        codec<TooManyRequestsError>(
            R"({"code":"TOO_MANY_REQUESTS","message":"请求过于频繁，请稍后重试","retryAfterSeconds":60,"reason":"send_quota"})"),
        codec<SessionStateError>(R"({"code":"SESSION_EXPIRED","message":"会话已过期"})"),
        codec<SessionReplayError>(R"({"code":"SESSION_REPLAYED","message":"会话已失效，请重新验证手机号"})"),
        codec<AccountDisabledError>(R"({"code":"ACCOUNT_DISABLED","message":"账户当前不可用"})"),
        codec<ServiceUnavailableError>(
            R"({"code":"SERVICE_UNAVAILABLE","message":"服务暂时不可用，请稍后再试"})"),
        codec<BillingOffer>(
            R"({"productId":"vantro-monthly-cloud-10h","displayName":"月度会员","amountFen":2900,"currency":"CNY","includedDurationMs":36000000,"purchasable":true})"),
        codec<BillingStatus>(
            R"({"kind":"monthly_membership","status":"active","remainingDurationMs":1000,"startsAt":"2026-03-01T00:00:00.000Z","endsAt":"2026-04-01T00:00:00.000Z","purchaseAllowed":false,"membershipPurchase":{"paidAmountFen":2900,"currency":"CNY"}})"),
        codec<BillingStatus::MembershipPurchasePayload>(R"({"paidAmountFen":2900,"currency":"CNY"})"),
        codec<BillingOrderRequest>(R"({"productId":"vantro-monthly-cloud-10h"})"),
        codec<BillingOrder>(
            R"({"orderId":"o-1","status":"paid","amountFen":2900,"currency":"CNY","codeUrl":"weixin://wxpay/bizpayurl?pr=x","codeUrlRecoveryAvailableAt":"2026-03-01T08:35:00.000Z","createdAt":"2026-03-01T08:30:00.000Z","expiresAt":"2026-03-01T09:00:00.000Z","serverTime":"2026-03-01T08:31:00.250Z","paidAt":"2026-03-01T08:31:00.000Z","paidAmountFen":2900})"),
        codec<BillingSessionError>(R"({"code":"AUTH_REQUIRED","message":"请先登录"})"),
        codec<BillingAccountDisabledError>(R"({"code":"ACCOUNT_DISABLED","message":"账户当前不可用"})"),
        codec<BillingOfferConflictError>(R"({"code":"BILLING_SALES_PAUSED","message":"暂停销售"})"),
        codec<BillingCreateConflictError>(R"({"code":"BILLING_MEMBERSHIP_ACTIVE","message":"会员有效"})"),
        codec<BillingPaymentExceptionError>(
            R"({"code":"BILLING_PAYMENT_EXCEPTION","message":"支付状态需要人工处理"})"),
        codec<BillingInvalidRequestError>(
            R"({"code":"BILLING_INVALID_REQUEST","message":"会员请求格式无效"})"),
        codec<BillingServiceUnavailableError>(
            R"({"code":"BILLING_SERVICE_UNAVAILABLE","message":"会员服务暂时不可用"})"),
        codec<BillingTooManyRequestsError>(
            R"({"code":"TOO_MANY_REQUESTS","message":"请求过于频繁，请稍后重试","retryAfterSeconds":5})"),
        codec<DiagnosticConsent>(consent),
        codec<DiagnosticApp>(app),
        codec<DiagnosticSystem>(system),
        codec<DiagnosticService>(R"({"mode":"vantro_cloud"})"),
        codec<DiagnosticIncident>(incident),
        codec<DiagnosticEvent>(event),
        codec<DiagnosticReportRequest>(report.constData()),
        codec<DiagnosticReportSuccess>(
            R"({"diagnosticNumber":"D-20260301-0001","reportId":"9f1c-report","receivedAt":"2026-03-01T08:30:02.000Z"})"),
        codec<DiagnosticInvalidError>(R"({"code":"DIAGNOSTIC_INVALID","message":"诊断信息格式无效"})"),
        codec<DiagnosticConflictError>(R"({"code":"REPORT_ID_CONFLICT","message":"诊断报告编号冲突"})"),
        codec<DiagnosticTooManyRequestsError>(
            R"({"code":"TOO_MANY_REQUESTS","message":"问题发送过于频繁，请稍后重试","retryAfterSeconds":10})"),
        codec<DiagnosticServiceUnavailableError>(
            R"({"code":"SERVICE_UNAVAILABLE","message":"问题暂时无法发送，请稍后重试"})"),
        codec<Operations::RecoverBillingOrderCode::InputBodyJsonPayload>("{}"),
    };
}

} // namespace

// Gives JsonReader's callers the date rule of the client: a date string is read by the same
// transcoder that clientEncodingOptions() writes with.
JsonDecodingOptions clientDecodingOptions()
{
    JsonDecodingOptions options;
    options.dateReader = [](const QString& text) { return CloudRFC3339DateTranscoder().decode(text); };
    return options;
}

// The counterpart of clientDecodingOptions(). The two have to keep using the same transcoder, or
// the samples' dates would no longer come back as the same bytes.
JsonEncodingOptions clientEncodingOptions()
{
    JsonEncodingOptions options;
    options.dateWriter
        = [](const QDateTime& instant) { return CloudRFC3339DateTranscoder().encode(instant); };
    return options;
}

// A local static is initialised once, on the first call, even when several threads arrive
// together. If building throws, nothing is kept and the next call tries again. The reference stays
// valid until the program ends.
const QList<SchemaCodec>& schemaCatalog()
{
    static const QList<SchemaCodec> catalog = buildCatalog();
    return catalog;
}

// Finds an entry by exact, case-sensitive name in a linear search. An unknown name throws instead
// of returning a null pointer, so a misspelt schema stops the test at once. The result points into
// the shared table and may be kept.
const SchemaCodec& schemaCodec(const QString& name)
{
    for (const SchemaCodec& codec : schemaCatalog()) {
        if (codec.name == name)
            return codec;
    }
    throw std::invalid_argument("no schema named " + name.toStdString());
}

// Gives the text form in which bodies are compared. Slashes stay bare, so the code URL in the
// order sample is written with "//" and not with "\/\/".
QByteArray canonical(const QJsonValue& value)
{
    return JsonWriter::write(value, { .escapeSlashes = false });
}

// Parses a sample written as a literal and throws on anything but an object, with the offending
// text in the message.
QJsonObject object(const char* json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    // Both checks are needed: "[]" parses without an error but is no object, and document.object()
    // would quietly return an empty one for it.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw std::invalid_argument(std::string("test body is not a JSON object: ") + json);
    return document.object();
}

} // namespace vantro::testing_schemas
