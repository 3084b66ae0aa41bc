#include "Platform/Accessibility/AtspiInsertionWatch.h"

#include "Platform/Accessibility/AtspiBus.h"
#include "Platform/Accessibility/AtspiObjectReader.h"
#include "Platform/Accessibility/AtspiRoleMapping.h"

#include <QDBusVariant>
#include <QDeadlineTimer>

#include <atspi/atspi-constants.h>

namespace vantro {

using namespace Qt::StringLiterals;

namespace {

const QString insertEvent = u"object:text-changed:insert"_s;
const QString objectEventInterface = QStringLiteral(ATSPI_DBUS_INTERFACE_EVENT_OBJECT);

QString withoutLineBreaks(QString text)
{
    text.remove(u'\n');
    text.remove(u'\r');
    text.remove(QChar(0x2029)); // the paragraph separator some editors insert for a line break
    return text;
}

// The text to compare, once it is no longer needed.
void wipe(QString& text)
{
    text.fill(u'\0');
    text.clear();
}

} // namespace

AtspiInsertionWatch::AtspiInsertionWatch(AtspiBus& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
}

AtspiInsertionWatch::~AtspiInsertionWatch()
{
    stop();
}

AtspiBus::Request AtspiInsertionWatch::countRequest(const AccessibleElement& field)
{
    return AtspiObjectReader::request(field, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
        { QStringLiteral(ATSPI_DBUS_INTERFACE_TEXT), u"CharacterCount"_s });
}

std::optional<int> AtspiInsertionWatch::countIn(const std::optional<QDBusMessage>& reply)
{
    if (!reply || reply->arguments().isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const int count = reply->arguments().constFirst().value<QDBusVariant>().variant().toInt(&isNumber);
    return isNumber && count >= 0 ? std::optional(count) : std::nullopt;
}

void AtspiInsertionWatch::registerEvent(const QString& method)
{
    // Sent without waiting: a registry that stopped answering must not hold the paste.
    m_bus.send({ { QStringLiteral(ATSPI_DBUS_NAME_REGISTRY), QStringLiteral(ATSPI_DBUS_PATH_REGISTRY) },
                   QStringLiteral(ATSPI_DBUS_INTERFACE_REGISTRY), method, { insertEvent } },
        AtspiBus::callTimeout);
}

bool AtspiInsertionWatch::start(const AccessibleElement& field, const QString& text, std::chrono::milliseconds budget)
{
    stop();
    if (field.busName.isEmpty() || text.isEmpty() || !m_bus.isConnected())
        return false;
    // Listening first: the registration reaches the application while its length is asked.
    if (!m_bus.connection().connect(field.busName, QString(), objectEventInterface, u"TextChanged"_s, this,
            SLOT(onTextChanged(QDBusMessage))))
        return false;
    registerEvent(u"RegisterEvent"_s);
    m_field = field;
    const std::optional<int> count = countIn(m_bus.call(countRequest(field), QDeadlineTimer(budget)));
    if (!count) {
        stop();
        return false;
    }
    m_startCount = *count;
    m_text = withoutLineBreaks(text);
    m_characters = static_cast<int>(text.toUcs4().size());
    m_covered = 0;
    m_announced = false;
    return true;
}

void AtspiInsertionWatch::onTextChanged(const QDBusMessage& message)
{
    if (!m_field || m_announced || message.service() != m_field->busName)
        return;
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 4 || !arguments[0].toString().startsWith("insert"_L1))
        return;
    QString inserted = withoutLineBreaks(arguments[3].value<QDBusVariant>().variant().toString());
    if (!inserted.isEmpty() && m_text.contains(inserted)) {
        m_covered += inserted.size();
        m_announced = m_covered >= m_text.size();
    }
    wipe(inserted);
}

bool AtspiInsertionWatch::landed(std::chrono::milliseconds budget)
{
    if (!m_field)
        return false;
    if (m_announced)
        return true;
    // Its length and its states in one wait.
    const QList<std::optional<QDBusMessage>> answers = m_bus.callAll(
        { countRequest(*m_field),
            AtspiObjectReader::request(*m_field, QStringLiteral(ATSPI_DBUS_INTERFACE_ACCESSIBLE), u"GetState"_s) },
        QDeadlineTimer(budget));
    const std::optional<int> count = countIn(answers[0]);
    if (count && *count - m_startCount >= m_characters)
        return true;
    // A field that gave the focus away (or is gone) gets nothing more from these keys: whatever
    // they did has been done elsewhere, and the user's clipboard need not wait for it.
    const QList<quint32> states = AtspiObjectReader::stateWords(answers[1]);
    return answers[1] && (states.isEmpty() || hasAtspiState(states, ATSPI_STATE_DEFUNCT)
                             || !hasAtspiState(states, ATSPI_STATE_FOCUSED));
}

void AtspiInsertionWatch::stop()
{
    if (!m_field)
        return;
    m_bus.connection().disconnect(m_field->busName, QString(), objectEventInterface, u"TextChanged"_s, this,
        SLOT(onTextChanged(QDBusMessage)));
    registerEvent(u"DeregisterEvent"_s);
    m_field.reset();
    wipe(m_text);
    m_covered = 0;
    m_announced = false;
}

} // namespace vantro
