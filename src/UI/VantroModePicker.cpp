/*
 * Shows and switches a two-way choice whose value lives with the caller. A click on an option
 * reaches tap(), which writes the mode through the binding, notifies onChange and then calls
 * refresh(). That reads the binding back and sets both checked states from it, so if the setter
 * does not take the value, the pill stays where it was. The picker paints the track, and the
 * options paint their pill and text on top of it.
 */
#include "UI/VantroModePicker.h"

#include "Product/ProductPresentation.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace vantro {

namespace {

constexpr qreal trackRadius = 10;
constexpr qreal pillRadius = 8;

} // namespace

// Both binding functions must be callable: get already runs in here through refresh(), and set is
// called by tap() without a check. onChange may be empty.
VantroModePicker::VantroModePicker(
    Binding selection, std::function<void(DictationMode)> onChange, QWidget* parent)
    : ThemedView(parent)
    , m_selection(std::move(selection))
    , m_onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("home.mode-picker"));
    setFixedSize(pickerSize);
    m_smart = new ModePickerOption(DictationMode::smart, this);
    m_smart->setGeometry(QRect(QPoint(inset, inset), optionSize));
    m_verbatim = new ModePickerOption(DictationMode::verbatim, this);
    // The options and insets fill the picker exactly: 3 + 87 + 87 + 3 = 180 across and 3 + 30 + 3
    // = 36 down. Changing one of these sizes means changing the others.
    m_verbatim->setGeometry(QRect(QPoint(inset + optionSize.width(), inset), optionSize));
    for (ModePickerOption* option : { m_smart, m_verbatim })
        connect(option, &QAbstractButton::clicked, this, [this, option] { tap(option->mode()); });
    applyTexts();
    refresh();
}

QString VantroModePicker::title(DictationMode mode, VantroLanguage language)
{
    return ProductPresentation::dictationModeTitle(mode, language);
}

ModePickerOption* VantroModePicker::option(DictationMode mode) const
{
    // Any mode other than smart gives the verbatim option.
    return mode == DictationMode::smart ? m_smart : m_verbatim;
}

void VantroModePicker::refresh()
{
    // Read once, so both options are judged against the same value.
    const DictationMode selected = m_selection.get();
    m_smart->setChecked(selected == DictationMode::smart);
    m_verbatim->setChecked(selected == DictationMode::verbatim);
    update();
}

void VantroModePicker::applyTexts()
{
    setAccessibleName(ProductPresentation::screenTexts(language()).home.modePicker);
    for (ModePickerOption* option : { m_smart, m_verbatim }) {
        option->setText(title(option->mode(), language()));
        option->setAccessibleName(option->text());
    }
}

void VantroModePicker::tap(DictationMode mode)
{
    if (!isEnabled())
        return;
    // The write comes before onChange, so a handler that reads the binding sees what the setter
    // stored.
    m_selection.set(mode);
    if (m_onChange)
        m_onChange(mode);
    refresh();
}

void VantroModePicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), trackRadius, trackRadius);
    painter.fillPath(track, color(VantroTheme::Palette::raised()));
    QPainterPath inner;
    inner.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), trackRadius - 1, trackRadius - 1);
    // The border is the ring left between the two paths, one unit wide and wholly inside the
    // widget. The inner radius is one less than the outer (9 against 10), which keeps the ring
    // even around the corners.
    painter.fillPath(track.subtracted(inner), color(VantroTheme::Palette::border()));
}

ModePickerOption::ModePickerOption(DictationMode mode, QWidget* parent)
    : ThemedButton(parent)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("home.mode.") + rawValue(mode));
    // QAbstractButton ignores setChecked() on a button that is not checkable, so refresh() depends
    // on this.
    setCheckable(true);
    setFont(VantroTheme::control());
}

void ModePickerOption::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isSelected();
    if (selected) {
        QPainterPath pill;
        pill.addRoundedRect(QRectF(rect()), pillRadius, pillRadius);
        painter.fillPath(pill, Appearance::resolve(VantroTheme::Palette::primaryControl(), this));
    }
    painter.setFont(font());
    painter.setPen(Appearance::resolve(
        selected ? VantroTheme::Palette::onPrimaryControl() : VantroTheme::Palette::secondaryText(), this));
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace vantro
