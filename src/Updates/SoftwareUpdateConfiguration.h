#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace vantro {

// Whether this build is set up to update itself: the signed feed's address and the Ed25519
// public key that verifies every downloaded release, both from the build's information
// dictionary. A build without a valid pair runs with no updater at all.
struct SoftwareUpdateConfiguration {
    static inline const QString feedURLKey = QStringLiteral("VantroUpdateFeedURL");
    static inline const QString publicEDKeyKey = QStringLiteral("VantroUpdatePublicEDKey");

    QUrl feedURL;
    // The key as written in the dictionary, trimmed: base64 of exactly 32 bytes.
    QString publicEDKey;

    // Absent when either value is missing, not text, blank, an unexpanded build placeholder,
    // the address is not plain https with a host, or the key does not decode strictly to 32
    // bytes. Nothing is repaired and nothing is reported.
    static std::optional<SoftwareUpdateConfiguration> load(const QJsonObject& info);

    // The 32 key bytes (the key text is valid by construction).
    QByteArray publicKeyBytes() const;

    friend bool operator==(const SoftwareUpdateConfiguration&, const SoftwareUpdateConfiguration&) = default;
};

} // namespace vantro
