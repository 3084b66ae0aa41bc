#pragma once

#include "Platform/Secrets/SecretTransportCipher.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stop_token>

namespace vantro {

// The calls one secret-store operation makes to the desktop's Secret Service
// (org.freedesktop.secrets) over the session bus, each ending early with CancellationError
// when `token` stops. Failures are SecretStoreError, mapped from the bus's and the service's
// errors; an answer of the wrong shape is SecretStoreError::unexpectedData. Main thread only.
class SecretServiceConversation {
public:
    using Attributes = QMap<QString, QString>;
    using Paths = QList<QDBusObjectPath>;

    struct Found {
        Paths unlocked;
        Paths locked;
    };

    // A session whose secrets travel encrypted; closed on the service when it goes.
    class Session {
    public:
        // `cipher` is the one whose public value opened the session.
        Session(QDBusConnection bus, QDBusObjectPath path, std::unique_ptr<SecretTransportCipher> cipher);
        ~Session();
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;

        const QDBusObjectPath& path() const { return m_path; }
        SecretTransportCipher& cipher() { return *m_cipher; }

    private:
        QDBusConnection m_bus;
        QDBusObjectPath m_path;
        std::unique_ptr<SecretTransportCipher> m_cipher;
    };

    SecretServiceConversation(QDBusConnection bus, std::stop_token token);

    QCoro::Task<Found> search(Attributes attributes);
    // Unlocks `objects`, asking the user through the service's prompt when it must; the ones
    // now unlocked. A dismissed prompt, or one that cannot be shown, is SecretStoreError::locked.
    QCoro::Task<Paths> unlock(Paths objects);
    QCoro::Task<std::unique_ptr<Session>> openSession();
    // The secret of `item`, none when the service gave none for it.
    QCoro::Task<std::optional<QByteArray>> secretOf(QDBusObjectPath item, Session& session);
    // The collection behind the "default" alias, made when there is none.
    QCoro::Task<QDBusObjectPath> defaultCollection();
    // Writes an item into `collection`, replacing one with the same attributes; its path.
    QCoro::Task<QDBusObjectPath> createItem(QDBusObjectPath collection, QString label, Attributes attributes,
        QByteArray secret, QByteArray contentType, Session& session);
    QCoro::Task<> deleteItem(QDBusObjectPath item);

private:
    // Calls `method` and returns the reply, whose signature must be `signature`.
    QCoro::Task<QDBusMessage> call(
        QString path, QString interface, QString method, QVariantList arguments, QString signature);
    // Runs the prompt at `path` unless it is "/" (none needed); the result it completed
    // with, or none when no prompt was needed.
    QCoro::Task<std::optional<QVariant>> prompt(QDBusObjectPath path);
    // The object a (made object, prompt) reply names: the first, or, when it is "/", the one
    // the prompt completes with.
    QCoro::Task<QDBusObjectPath> madeObject(QDBusMessage reply);

    QDBusConnection m_bus;
    std::stop_token m_token;
};

} // namespace vantro
