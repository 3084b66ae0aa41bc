#pragma once

#include "Product/ProductConfiguration.h"

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QStringList>

#include <optional>

namespace vantro {

// Reads the two service origins from the build's information dictionary (Info.json). The
// whole dictionary is refused when any key looks like an embedded credential, so a build
// never ships a secret by putting it next to the addresses. Nothing else supplies or
// overrides the origins, and the loader never allows plaintext loopback.
class ProductConfigurationLoader {
public:
    static inline const QString apiBaseURLKey = QStringLiteral("HALVORANE_API_BASE_URL");
    static inline const QString realtimeBaseURLKey = QStringLiteral("HALVORANE_REALTIME_BASE_URL");

    // No configuration when a key is credential-like, a value is absent, not text, blank or
    // unparsable, or an origin is invalid; the reason is not reported. `environment` is
    // accepted and never read.
    static std::optional<ProductConfiguration> load(
        const QJsonObject& info, const QProcessEnvironment& environment = QProcessEnvironment());

    // The application's own information dictionary (the Info.json resource), its build the
    // running one (withInstalledBuild); empty when it cannot be read or is not one strict JSON
    // object.
    static QJsonObject bundleInformation();

    // `information` naming the build that runs: the release build the installed tree under
    // `prefix` holds (the file the updater reads and replaces) where it names one, else the
    // dictionary's own CFBundleVersion; and with it the release's version
    // (CFBundleShortVersionString) where the tree names one beside that build. An update
    // replaces the tree, not the dictionary built into the program or handed to it, so About,
    // the log and the diagnostics take the build and version from here, as the updater does.
    static QJsonObject withInstalledBuild(QJsonObject information, const QString& prefix);
    static QJsonObject withInstalledBuild(QJsonObject information);

    // The version a release's version file holds: letters, digits and . - + ~, blanks around it
    // allowed, at most maximumReleaseVersionBytes; nothing otherwise.
    static std::optional<QString> parseReleaseVersion(const QByteArray& contents);
    static constexpr qsizetype maximumReleaseVersionBytes = 32;

#ifdef VANTRO_TESTING
    // Testing builds only: a file named by this environment variable replaces the Info.json
    // resource (same checks, same keys) ...
    static constexpr const char* testInformationFileVariable = "VANTRO_TEST_INFORMATION_FILE";
    // ... and the PEM certificates in this one join the default TLS configuration's
    // authorities once bundleInformation() has run.
    static constexpr const char* testAuthorityFileVariable = "VANTRO_TEST_AUTHORITY_FILE";
#endif

    // A key split at separators and case changes, each component upper-cased.
    static QStringList infoFieldComponents(const QString& key);
    static bool isCredentialLikeInfoField(const QString& key);
};

} // namespace vantro
