/*
 * Turns an information dictionary into a ProductConfiguration, and prepares that dictionary from
 * the Info.json resource and the installed tree. bundleInformation reads and strictly checks the
 * JSON, then overlays the build and version found on disk; load takes a dictionary, screens its
 * key names, and only then looks at the two addresses. The screening splits a key into upper-case
 * words and looks for credential words in them, whole, run together or cut in two. Every failure
 * gives an empty result, and a missing release file leaves the dictionary as it was.
 */
#include "Product/ProductConfigurationLoader.h"

#include "Support/JsonDecodingError.h"
#include "Support/JsonReader.h"
#include "Support/Unicode.h"
#include "Updates/SoftwareUpdateInstaller.h"

#include <QFile>
#ifdef VANTRO_TESTING
#include <QSslCertificate>
#include <QSslConfiguration>
#endif
#include <QJsonDocument>

#include <array>

namespace vantro {

namespace {

// bundleInformation reads one byte past this limit, so an oversized file reaches the reader as too
// long instead of being cut to fit.
constexpr qsizetype maximumInformationBytes = 64 * 1024;

const std::array<QStringView, 7> singleCredentialWords { u"AUTHORIZATION", u"CREDENTIAL", u"CREDENTIALS",
    u"PASSPHRASE", u"PASSWORD", u"SECRET", u"TOKEN" };
// Words that excuse a credential word when nothing else follows it: TOKEN_EXPIRY describes a
// token, while TOKEN_EXPIRY_URL is still refused.
const std::array<QStringView, 4> qualifierWords { u"EXPIRY", u"FORMAT", u"POLICY", u"STATUS" };
const std::array<QStringView, 9> credentialPhrases { u"ACCESS KEY", u"ACCESS TOKEN", u"API KEY",
    u"AUTH TOKEN", u"CLIENT SECRET", u"CONNECTION STRING", u"PRIVATE KEY", u"REFRESH TOKEN", u"SECRET KEY" };
// Searched in this order: at one position the first marker that fits wins.
const std::array<QStringView, 16> compactMarkers { u"CONNECTIONSTRING", u"REFRESHTOKEN", u"CLIENTSECRET",
    u"ACCESSTOKEN", u"AUTHORIZATION", u"CREDENTIALS", u"PASSPHRASE", u"PRIVATEKEY", u"APIKEY", u"ACCESSKEY",
    u"AUTHTOKEN", u"SECRETKEY", u"CREDENTIAL", u"PASSWORD", u"SECRET", u"TOKEN" };

template <std::size_t N> bool contains(const std::array<QStringView, N>& words, QStringView word)
{
    return std::ranges::find(words, word) != words.end();
}

// True for an empty list too, so callers test for emptiness first; otherwise a key ending in TOKEN
// would count as excused.
bool allQualifiers(const QStringList& words)
{
    return std::ranges::all_of(words, [](const QString& word) { return contains(qualifierWords, word); });
}

std::optional<QString> nonemptyString(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString trimmed = Unicode::trimmedWhitespaceAndNewlines(value.toString());
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

struct CompactMatch {
    bool found = false;
    std::optional<QString> suffix;
};

// Looks for markers anywhere in one upper-case word, resuming after each hit so that hits never
// overlap. MYTOKEN gives an empty suffix and TOKENEXPIRY gives EXPIRY. With two or more hits, as
// in TOKENSECRET, there is no suffix at all, which callers treat as a credential that nothing can
// excuse.
CompactMatch compactCredentialComponentMatch(const QString& component)
{
    int matches = 0;
    qsizetype lastEnd = 0;
    qsizetype position = 0;
    while (position < component.size()) {
        const QStringView rest = QStringView(component).mid(position);
        const auto marker
            = std::ranges::find_if(compactMarkers, [&](QStringView m) { return rest.startsWith(m); });
        if (marker == compactMarkers.end()) {
            ++position;
            continue;
        }
        ++matches;
        position += marker->size();
        lastEnd = position;
    }
    if (matches == 0)
        return {};
    if (matches > 1)
        return { true, std::nullopt };
    return { true, component.mid(lastEnd) };
}

// Finds a marker that a separator or case change cut in two: PASS and WORD join to PASSWORD at cut
// 4. The left word may have more in front, but the right one must be the whole remainder.
bool crossComponentCredentialMatch(const QString& left, const QString& right)
{
    for (const QStringView marker : compactMarkers) {
        for (qsizetype cut = 1; cut < marker.size(); ++cut) {
            const QStringView head = marker.first(cut);
            const QStringView tail = marker.sliced(cut);
            if (!left.endsWith(head))
                continue;
            if (right == tail)
                return true;
            // Accepts the plural of the key markers, so API and KEYS match although the phrase
            // list holds only API KEY.
            if (tail.endsWith(u"KEY") && right == tail.toString() + u'S')
                return true;
        }
    }
    return false;
}

bool isUpperCase(char32_t c)
{
    return QChar::isUpper(c);
}
bool isLowerCase(char32_t c)
{
    return QChar::isLower(c);
}

} // namespace

// Works on code points, so a letter outside the basic plane is not split into surrogates. For
// example, apiBaseURLKey becomes API, BASE, URL, KEY, while an all-capitals key splits only at its
// separators.
QStringList ProductConfigurationLoader::infoFieldComponents(const QString& key)
{
    QStringList components;
    QList<char32_t> current;
    const QList<uint> scalars = key.toUcs4();
    auto flushCurrent = [&] {
        if (current.isEmpty())
            return;
        components.append(QString::fromUcs4(current.constData(), current.size()).toUpper());
        current.clear();
    };
    for (qsizetype i = 0; i < scalars.size(); ++i) {
        const char32_t c = scalars[i];
        if (!QChar::isLetterOrNumber(c)) {
            flushCurrent();
            continue;
        }
        if (!current.isEmpty() && isUpperCase(c)) {
            // A non-empty current means the preceding code point was just appended, so i is at
            // least 1 here.
            const char32_t previous = scalars[i - 1];
            const bool nextIsLower = i + 1 < scalars.size() && isLowerCase(scalars[i + 1]);
            // The last case ends a run of capitals before the word that follows: in URLKey the K
            // has a capital before it and a lower-case letter after it, so URL is closed there.
            if (isLowerCase(previous) || QChar::isNumber(previous) || (isUpperCase(previous) && nextIsLower))
                flushCurrent();
        }
        current.append(c);
    }
    flushCurrent();
    return components;
}

bool ProductConfigurationLoader::isCredentialLikeInfoField(const QString& key)
{
    const QStringList c = infoFieldComponents(key);
    const qsizetype n = c.size();
    if (n == 0)
        return false;
    // With no later words, the excuse can only be glued on: TOKENEXPIRY passes, TOKEN and TOKENURL
    // do not.
    if (n == 1) {
        const CompactMatch match = compactCredentialComponentMatch(c.front());
        if (!match.found)
            return false;
        if (!match.suffix || match.suffix->isEmpty())
            return true;
        return !contains(qualifierWords, *match.suffix);
    }
    // Each position is tested as a whole word, as a run-together word and as the start of a pair.
    // An excused hit does not end the search, since a later word may still be a credential.
    for (qsizetype k = 0; k < n; ++k) {
        const QStringList later = c.mid(k + 1);
        if (contains(singleCredentialWords, c[k]) && (later.isEmpty() || !allQualifiers(later)))
            return true;
        if (const CompactMatch match = compactCredentialComponentMatch(c[k]); match.found) {
            if (!match.suffix)
                return true;
            QStringList rest;
            if (!match.suffix->isEmpty())
                rest.append(*match.suffix);
            // The glued suffix and the later words are judged as one list, so
            // USER_TOKENFORMAT_STATUS passes with FORMAT and STATUS.
            rest.append(later);
            if (rest.isEmpty() || !allQualifiers(rest))
                return true;
        }
        if (k + 1 < n) {
            const bool pair = contains(credentialPhrases, QString(c[k] + u' ' + c[k + 1]))
                || crossComponentCredentialMatch(c[k], c[k + 1]);
            const QStringList afterPair = c.mid(k + 2);
            if (pair && (afterPair.isEmpty() || !allQualifiers(afterPair)))
                return true;
        }
    }
    return false;
}

std::optional<ProductConfiguration> ProductConfigurationLoader::load(
    const QJsonObject& info, const QProcessEnvironment& environment)
{
    Q_UNUSED(environment);
    // Every key is screened, not just the two that are used, and one hit refuses the dictionary
    // before any value is read.
    for (auto it = info.begin(); it != info.end(); ++it) {
        if (isCredentialLikeInfoField(it.key()))
            return std::nullopt;
    }
    const std::optional<QString> api = nonemptyString(info.value(apiBaseURLKey));
    const std::optional<QString> realtime = nonemptyString(info.value(realtimeBaseURLKey));
    if (!api || !realtime)
        return std::nullopt;
    const QUrl apiURL(*api, QUrl::StrictMode);
    const QUrl realtimeURL(*realtime, QUrl::StrictMode);
    if (!apiURL.isValid() || !realtimeURL.isValid())
        return std::nullopt;
    // No policy is passed, so the encrypted-only default applies.
    auto configuration = ProductConfiguration::make(apiURL, realtimeURL);
    if (!configuration)
        return std::nullopt;
    return *configuration;
}

QJsonObject ProductConfigurationLoader::bundleInformation()
{
    QFile file(QStringLiteral(":/Info.json"));
#ifdef VANTRO_TESTING
    // End-to-end suites point a testing build at a loopback service by handing it another
    // dictionary, read exactly as the built-in one, and the authority that service's
    // certificates chain to, trusted like a private root next to the system's (peers are
    // still verified). A release build has neither switch.
    if (const QString replacement = qEnvironmentVariable(testInformationFileVariable); !replacement.isEmpty())
        file.setFileName(replacement);
    if (const QString authority = qEnvironmentVariable(testAuthorityFileVariable); !authority.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(authority, QSsl::Pem));
        QSslConfiguration::setDefaultConfiguration(tls);
    }
#endif
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.read(maximumInformationBytes + 1);
    try {
        // The strict reader refuses what QJsonDocument would quietly take (duplicate keys,
        // a byte order mark); only then is the object handed over.
        JsonReader::read(data, maximumInformationBytes).keyedContainer();
    } catch (const JsonDecodingError&) {
        // An empty dictionary lacks both addresses, so load refuses it in turn.
        return {};
    }
    return withInstalledBuild(QJsonDocument::fromJson(data).object());
}

// Blanks are trimmed before the length is measured, so a final newline does not count. One bad
// character refuses the whole text, and the accepted ones are all ASCII, which makes the Latin-1
// conversion exact.
std::optional<QString> ProductConfigurationLoader::parseReleaseVersion(const QByteArray& contents)
{
    const QByteArray version = contents.trimmed();
    const auto allowed = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '-'
            || c == '+' || c == '~';
    };
    if (version.isEmpty() || version.size() > maximumReleaseVersionBytes || !std::ranges::all_of(version, allowed))
        return std::nullopt;
    return QString::fromLatin1(version);
}

QJsonObject ProductConfigurationLoader::withInstalledBuild(QJsonObject information, const QString& prefix)
{
    QFile buildFile(prefix + u'/' + SoftwareUpdateInstaller::releaseBuildPath);
    if (!buildFile.open(QIODevice::ReadOnly))
        return information;
    // An unusable build returns before the version file is opened, so a version is never taken
    // without its build.
    const std::optional<std::int64_t> build = SoftwareUpdateInstaller::parseReleaseBuild(buildFile.read(64));
    if (!build)
        return information;
    information.insert(QStringLiteral("CFBundleVersion"), QString::number(*build));
    // The version goes with the build that names it: a tree whose build file is missing or
    // unreadable keeps the program's own version too.
    QFile versionFile(prefix + u'/' + SoftwareUpdateInstaller::releaseVersionPath);
    if (versionFile.open(QIODevice::ReadOnly)) {
        // A refused version keeps the dictionary's own one, though the build above has already
        // been replaced.
        if (const std::optional<QString> version = parseReleaseVersion(versionFile.read(64)))
            information.insert(QStringLiteral("CFBundleShortVersionString"), *version);
    }
    return information;
}

QJsonObject ProductConfigurationLoader::withInstalledBuild(QJsonObject information)
{
    return withInstalledBuild(std::move(information), SoftwareUpdateInstaller::runningPrefix());
}

} // namespace vantro
