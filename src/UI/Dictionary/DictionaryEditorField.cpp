/*
 * Wraps a frameless line edit in a widget that paints the background and border itself. Typing
 * leaves through the edited signal, while values set by the owner go in through setValue without
 * being signalled back. The border depends on the invalid flag and on the inner edit's focus, so a
 * change in either asks this widget to repaint.
 */
#include "UI/Dictionary/DictionaryEditorField.h"

#include "UI/VantroTheme.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace vantro {

DictionaryEditorField::DictionaryEditorField(const QString& identifier, QWidget* parent)
    : ThemedView(parent)
{
    setFixedSize(designSize);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(identifier);
    m_edit->setFrame(false);
    m_edit->setFont(VantroTheme::font(VantroTheme::postScriptName(QFont::Normal), 14));
    // The edit is a separate child drawn over this widget; the 2 pixels left above and below keep
    // it off the border at its widest.
    m_edit->setGeometry(inset, 2, designSize.width() - 2 * inset, designSize.height() - 4);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->installEventFilter(this);
    // textEdited fires for user input but not for setText, so an owner that answers edited by
    // calling setValue does not start a loop.
    connect(m_edit, &QLineEdit::textEdited, this, &DictionaryEditorField::edited);
    applyAppearance();
}

void DictionaryEditorField::setPrompt(const QString& prompt)
{
    m_edit->setPlaceholderText(prompt);
    m_edit->setAccessibleName(prompt);
}

void DictionaryEditorField::setValue(const QString& value)
{
    // setText would move the cursor to the end and drop the undo history even for identical text.
    if (m_edit->text() != value)
        m_edit->setText(value);
}

void DictionaryEditorField::setInvalid(bool invalid)
{
    m_invalid = invalid;
    update();
}

bool DictionaryEditorField::hasInputFocus() const
{
    return m_edit->hasFocus();
}

QColor DictionaryEditorField::borderColor() const
{
    if (m_invalid)
        return color(VantroTheme::Palette::dictionaryDanger());
    return color(hasInputFocus() ? VantroTheme::Palette::fieldFocus() : VantroTheme::Palette::fieldBorder());
}

qreal DictionaryEditorField::borderWidth() const
{
    return m_invalid || hasInputFocus() ? 2 : 1;
}

void DictionaryEditorField::applyAppearance()
{
    QPalette palette = m_edit->palette();
    // The edit must not fill its own background, or it would cover the raised colour painted
    // beneath it.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, color(VantroTheme::Palette::primaryText()));
    palette.setColor(QPalette::PlaceholderText, color(VantroTheme::Palette::tertiaryText()));
    palette.setColor(QPalette::Highlight, color(VantroTheme::Palette::fieldFocus()));
    m_edit->setPalette(palette);
}

bool DictionaryEditorField::eventFilter(QObject* watched, QEvent* event)
{
    // Focus goes to the inner edit, not to this widget, so its focus events are watched here to
    // redraw the border. They are passed on, and the edit still handles them.
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return ThemedView::eventFilter(watched, event);
}

void DictionaryEditorField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, color(VantroTheme::Palette::raised()));
    // The border lies inside the field's shape, whole.
    const qreal width = borderWidth();
    QPainterPath inner;
    // The radius shrinks with the border, 8 - 2 = 6 for the wide one, which keeps the ring equally
    // thick round the corners.
    inner.addRoundedRect(
        QRectF(rect()).adjusted(width, width, -width, -width), cornerRadius - width, cornerRadius - width);
    painter.fillPath(shape.subtracted(inner), borderColor());
}

} // namespace vantro
