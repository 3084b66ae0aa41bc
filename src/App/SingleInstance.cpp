/*
 * Wraps the session-bus claim in the application's own terms, passing on the bus object's show
 * requests and translating its claim results one for one.
 */
#include "App/SingleInstance.h"

#include "Platform/Session/DesktopNotification.h"
#include "Platform/Session/SessionBusInstance.h"
#include "Product/ProductPresentation.h"

#include <cstdio>

namespace vantro {

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent)
    , m_bus(new SessionBusInstance(serviceName, objectPath, showTimeout, this))
{
    connect(m_bus, &SessionBusInstance::showRequested, this, &SingleInstance::showRequested);
}

SingleInstance::Outcome SingleInstance::claim()
{
    switch (m_bus->claim()) {
    case SessionBusInstance::Claim::owned:
        return Outcome::primary;
    case SessionBusInstance::Claim::forwarded:
        return Outcome::forwarded;
    case SessionBusInstance::Claim::unresponsive:
        return Outcome::unresponsive;
    }
    // Reached only for a value outside the enumeration; the process then starts as if it owned the
    // name.
    return Outcome::primary;
}

void SingleInstance::reportUnresponsive()
{
    // Both languages: the language setting is not read before the application is running.
    const ProductMessage message = ProductPresentation::unresponsiveInstanceMessage();
    // Written to stderr as UTF-8 whatever the locale, one language per line, so the message is
    // there even where no desktop notification appears.
    const QByteArray text = message.chinese.toUtf8() + '\n' + message.english.toUtf8() + '\n';
    std::fputs(text.constData(), stderr);
    std::fflush(stderr);
    notifyDesktop(QStringLiteral("Vantro"), QStringLiteral("vantro"), QStringLiteral("Vantro"),
        message.chinese + QLatin1Char('\n') + message.english);
}

} // namespace vantro
