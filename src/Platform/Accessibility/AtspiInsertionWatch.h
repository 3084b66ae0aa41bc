#pragma once

#include "Platform/Accessibility/AccessibleElement.h"
#include "Platform/Accessibility/AtspiBus.h"

#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace vantro {

// Whether a pasted text has arrived in a field, as its application tells: announced as
// inserted (object:text-changed:insert, in the field or another object of the application,
// the inserted pieces together making up the text, line breaks aside; an office suite
// announces a paragraph at a time), or the field's length (Text.CharacterCount) grown by the
// text's length since the watch began. A field that no longer holds the focus will not get it
// any more, and counts as done too.
//
// Applications announce text changes only while someone has asked the registry for them, so
// the watch asks from its start to its end, and listens only to the one application meanwhile:
// nothing of any other application's typing reaches us. The text is held only to be compared,
// on this thread, and dropped with the watch. Lives on the desktop's thread; its questions
// block that thread within the budget they are given.
class AtspiInsertionWatch final : public QObject {
    Q_OBJECT
public:
    explicit AtspiInsertionWatch(AtspiBus& bus, QObject* parent = nullptr);
    ~AtspiInsertionWatch() override;

    // False (and nothing watched) when the field answers no length within `budget`: a field
    // with no text of its own can tell nothing.
    bool start(const AccessibleElement& field, const QString& text, std::chrono::milliseconds budget);
    bool landed(std::chrono::milliseconds budget);
    void stop();

    // Whether a watch is under way.
    bool watching() const { return m_field.has_value(); }

private Q_SLOTS:
    void onTextChanged(const QDBusMessage& message);

private:
    static AtspiBus::Request countRequest(const AccessibleElement& field);
    static std::optional<int> countIn(const std::optional<QDBusMessage>& reply);
    void registerEvent(const QString& method);

    AtspiBus& m_bus;
    std::optional<AccessibleElement> m_field;
    // The text without its line breaks, and how much of it the announcements covered so far.
    QString m_text;
    qsizetype m_covered = 0;
    // The text's length in characters, as the field counts them, and the field's at the start.
    int m_characters = 0;
    int m_startCount = 0;
    bool m_announced = false;
};

} // namespace vantro
