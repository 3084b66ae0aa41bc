/*
 * Collects accessible-name announcements from the accessibility bus while the object lives. The
 * constructor subscribes, received() turns each event into a pair of process id and name, and the
 * queries search that list. Events reach received() only while the main context is iterated, so
 * each query, and clear(), drains it first.
 */
#include "AccessibleNameChanges.h"

#include "AtspiReading.h"

#include <glib.h>

#include <algorithm>

namespace vantro::test {
namespace {

constexpr const char* nameChange = "object:property-change:accessible-name";

} // namespace

AccessibleNameChanges::AccessibleNameChanges()
{
    atspi_init();
    m_listener = atspi_event_listener_new(&AccessibleNameChanges::received, this, nullptr);
    atspi_event_listener_register(m_listener, nameChange, nullptr);
}

AccessibleNameChanges::~AccessibleNameChanges()
{
    // Deregistered before the reference is dropped, since the listener carries `this` into
    // received().
    atspi_event_listener_deregister(m_listener, nameChange, nullptr);
    g_object_unref(m_listener);
}

void AccessibleNameChanges::received(AtspiEvent* event, void* self)
{
    QString name;
    // The event normally brings the new name along; otherwise the source is asked, which yields
    // its name at this moment.
    if (G_VALUE_HOLDS_STRING(&event->any_data))
        name = QString::fromUtf8(g_value_get_string(&event->any_data));
    else if (event->source)
        name = takeAtspiText(atspi_accessible_get_name(event->source, nullptr));
    const qint64 pid = event->source ? qint64(atspi_accessible_get_process_id(event->source, nullptr)) : -1;
    if (!name.isEmpty())
        static_cast<AccessibleNameChanges*>(self)->m_names.append({ pid, name });
    // The callback owns the event it is handed, so it is freed here even when no name was
    // recorded.
    g_boxed_free(atspi_event_get_type(), event);
}

void AccessibleNameChanges::takeInArrived()
{
    // The bus connection is served by the default main context; what has arrived is handed
    // to received() here, without waiting for more.
    while (g_main_context_iteration(nullptr, FALSE)) { }
}

bool AccessibleNameChanges::announced(qint64 pid, const QStringList& names)
{
    takeInArrived();
    return std::any_of(m_names.begin(), m_names.end(), [&](const QPair<qint64, QString>& change) {
        return change.first == pid && names.contains(change.second);
    });
}

int AccessibleNameChanges::count(qint64 pid, const QString& name)
{
    takeInArrived();
    return int(std::count(m_names.begin(), m_names.end(), QPair<qint64, QString>(pid, name)));
}

void AccessibleNameChanges::clear()
{
    // Without this, announcements already waiting would land in the list after the clear and count
    // as new.
    takeInArrived();
    m_names.clear();
}

} // namespace vantro::test
