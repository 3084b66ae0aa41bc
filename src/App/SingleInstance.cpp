#include "App/SingleInstance.h"

#include "Platform/Session/DesktopNotification.h"
#include "Platform/Session/SessionBusInstance.h"

#include <cstdio>

namespace vantro {

namespace {

const QString unresponsiveChinese = QStringLiteral("Vantro 已在运行，但没有响应。请结束它后再打开 Vantro。");
const QString unresponsiveEnglish
    = QStringLiteral("Vantro is already running but not responding. Quit it, then open Vantro again.");

} // namespace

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
    return Outcome::primary;
}

void SingleInstance::reportUnresponsive()
{
    const QByteArray text = unresponsiveChinese.toUtf8() + '\n' + unresponsiveEnglish.toUtf8() + '\n';
    std::fputs(text.constData(), stderr);
    std::fflush(stderr);
    notifyDesktop(QStringLiteral("Vantro"), QStringLiteral("vantro"), QStringLiteral("Vantro"),
        unresponsiveChinese + QLatin1Char('\n') + unresponsiveEnglish);
}

} // namespace vantro
