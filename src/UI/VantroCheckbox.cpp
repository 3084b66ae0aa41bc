/*
 * Draws a checkbox whose true value lives in the caller's binding; the button's checked state is a
 * mirror used for painting and accessibility. A click writes the negated value, then refresh()
 * reads it back, so a setter that declines the change leaves the box as it was.
 */
#include "UI/VantroCheckbox.h"

#include "Product/ProductPresentation.h"
#include "UI/Appearance.h"
#include "UI/ImageAsset.h"
#include "UI/LanguageScope.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vantro {

VantroCheckbox::VantroCheckbox(Binding isOn, const QString& title, QWidget* parent)
    : ThemedButton(parent)
    , m_isOn(std::move(isOn))
{
    setFont(VantroTheme::compactCaption());
    setText(title);
    setAccessibleName(title);
    // Qt ignores setChecked() on a button that is not checkable, and refresh() depends on it.
    setCheckable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // nextCheckState() is empty, so Qt does not flip the mirror itself and this handler is what
    // changes the value.
    connect(this, &QAbstractButton::clicked, this, [this] {
        m_isOn.set(!m_isOn.get());
        refresh();
    });
    refresh();
}

void VantroCheckbox::refresh()
{
    setChecked(m_isOn.get());
    applyAccessibleValue();
    update();
}

void VantroCheckbox::applyAccessibleValue()
{
    const bool on = isChecked();
    const VantroLanguage language = LanguageScope::languageOf(this);
    const ProductScreenTexts::Login texts = ProductPresentation::screenTexts(language).login;
    setAccessibleDescription(on ? texts.agreed : texts.notAgreed);
}

QRectF VantroCheckbox::boxRect() const
{
    return QRectF(0, (height() - boxSide) / 2.0, boxSide, boxSide);
}

QSize VantroCheckbox::sizeHint() const
{
    const qreal caption = QFontMetricsF(font()).horizontalAdvance(text());
    // A caption 50.2 wide is rounded up to 51, giving 16 + 8 + 51 = 75, so the text is not cut.
    return { boxSide + spacing + static_cast<int>(std::ceil(caption)), minimumRowHeight };
}

QSize VantroCheckbox::minimumSizeHint() const
{
    return sizeHint();
}

bool VantroCheckbox::event(QEvent* event)
{
    // The spoken value depends on the language found for this widget, so it is set again when the
    // language or the parent changes.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange)
        applyAccessibleValue();
    return ThemedButton::event(event);
}

void VantroCheckbox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const QRectF box = boxRect();
    QPainterPath shape;
    shape.addRoundedRect(box, boxRadius, boxRadius);
    QColor fill
        = Appearance::resolve(on ? VantroTheme::Palette::keycap() : VantroTheme::Palette::raised(), this);
    // Scales the colour's own alpha, so any transparency already in the palette is kept.
    if (!on)
        fill.setAlphaF(fill.alphaF() * 0.62);
    painter.fillPath(shape, fill);
    QPainterPath inner;
    inner.addRoundedRect(box.adjusted(1, 1, -1, -1), boxRadius - 1, boxRadius - 1);
    // Subtracting the inner shape leaves a ring one unit wide; its radius of 3 instead of 4 keeps
    // the corners evenly thick.
    painter.fillPath(shape.subtracted(inner),
        Appearance::resolve(
            on ? VantroTheme::Palette::keycap() : VantroTheme::Palette::controlBorder(), this));
    if (on) {
        const QRectF mark(box.center().x() - 4.5, box.center().y() - 4.5, 9, 9);
        ImageAsset::paintTemplate(painter, QStringLiteral("Checkmark"), mark, Qt::white);
    }
    painter.setFont(font());
    painter.setPen(Appearance::resolve(VantroTheme::Palette::tertiaryText(), this));
    painter.drawText(QRectF(boxSide + spacing, 0, width() - boxSide - spacing, height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

} // namespace vantro
