/*
 * Shows one entry as a card that paints its two terms and the arrow itself and uses child buttons
 * for editing and deleting. The entry is fixed at construction, so a changed entry needs a new
 * card. The drawn terms and the arrow's position both rest on termWidths, which divides the row by
 * the measured text widths. Clicks go to the callbacks the owner passed in; the card does not
 * change the entry.
 */
#include "UI/Dictionary/DictionaryEntryCard.h"

#include "Dictionary/DictionarySettingsCopy.h"
#include "UI/Dictionary/DictionaryIconButton.h"
#include "UI/ImageAsset.h"
#include "UI/VantroTheme.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>

namespace vantro {

namespace {

constexpr qreal cornerRadius = 12;
constexpr int actionSide = 24;

} // namespace

DictionaryEntryCard::DictionaryEntryCard(
    VantroDictionaryEntry entry, std::function<void()> edit, std::function<void()> remove, QWidget* parent)
    : ThemedView(parent)
    , m_entry(std::move(entry))
    , m_editAction(std::move(edit))
    , m_deleteAction(std::move(remove))
{
    setFixedSize(designSize);
    m_edit = new DictionaryIconButton(QStringLiteral("VantroDictionaryEdit"), actionSide, this);
    // The term row ends at x = 136. At 24 wide, the buttons span 144 to 168 and 172 to 196,
    // leaving 8 before the card's right edge.
    m_edit->move(144, 16);
    connect(m_edit, &QAbstractButton::clicked, this, [this] {
        if (m_editAction)
            m_editAction();
    });
    m_delete = new DictionaryIconButton(QStringLiteral("VantroDictionaryDelete"), actionSide, this);
    m_delete->move(172, 16);
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        if (m_deleteAction)
            m_deleteAction();
    });
    // The effect fades the whole card, its buttons included, but does not disable them: a disabled
    // entry can still be edited or deleted.
    if (!m_entry.isEnabled) {
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(disabledOpacity);
        setGraphicsEffect(fade);
    }
    setAccessibleName(m_entry.wrong + QStringLiteral(", ") + m_entry.correct);
    applyTexts();
}

void DictionaryEntryCard::applyTexts()
{
    const DictionarySettingsCopy::Entries texts = DictionarySettingsCopy { language() }.entries();
    m_edit->setLabel(texts.edit);
    m_delete->setLabel(texts.remove);
}

QFont DictionaryEntryCard::termFont()
{
    return VantroTheme::font(VantroTheme::postScriptName(QFont::Normal), 13);
}

std::pair<qreal, qreal> DictionaryEntryCard::termWidths(qreal wrongWidth, qreal correctWidth)
{
    // Two flexible texts share the row: a text that needs less than half keeps its width and
    // leaves the rest to the other; two long ones get half each.
    const qreal available = termRow.width() - arrowSide - 2 * termSpacing;
    // The two texts share 126 - 16 - 2 * 4 = 102, so half is 51.
    const qreal half = available / 2;
    // Both fit and keep their natural widths, for example 40 and 50; the unused 12 stays empty at
    // the end of the row.
    if (wrongWidth + correctWidth <= available)
        return { wrongWidth, correctWidth };
    // Widths of 30 and 90 give 30 and 72. The sum is already known to exceed the available width,
    // so the other text is the one that gets cut.
    if (wrongWidth <= half)
        return { wrongWidth, available - wrongWidth };
    if (correctWidth <= half)
        return { available - correctWidth, correctWidth };
    // Both need more than half: 80 and 90 become 51 each.
    return { half, half };
}

QString DictionaryEntryCard::displayedWrong() const
{
    const QFontMetricsF metrics(termFont());
    const auto widths
        = termWidths(metrics.horizontalAdvance(m_entry.wrong), metrics.horizontalAdvance(m_entry.correct));
    // The cut depends on both terms, since a longer correct term can leave less room for this one.
    return metrics.elidedText(m_entry.wrong, Qt::ElideRight, widths.first);
}

QString DictionaryEntryCard::displayedCorrect() const
{
    const QFontMetricsF metrics(termFont());
    const auto widths
        = termWidths(metrics.horizontalAdvance(m_entry.wrong), metrics.horizontalAdvance(m_entry.correct));
    return metrics.elidedText(m_entry.correct, Qt::ElideRight, widths.second);
}

void DictionaryEntryCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(
        shape, color(m_entry.isEnabled ? VantroTheme::Palette::raised() : VantroTheme::Palette::canvas()));
    QPainterPath inner;
    inner.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    painter.fillPath(shape.subtracted(inner), color(VantroTheme::Palette::border()));

    const QFontMetricsF metrics(termFont());
    const auto widths
        = termWidths(metrics.horizontalAdvance(m_entry.wrong), metrics.horizontalAdvance(m_entry.correct));
    // Keeps glyph parts that reach past their measured advance from being drawn outside the row.
    painter.setClipRect(termRow);
    painter.setFont(termFont());
    painter.setPen(color(VantroTheme::Palette::primaryText()));
    const QRectF wrongRect(termRow.left(), termRow.top(), widths.first, termRow.height());
    painter.drawText(wrongRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, displayedWrong());
    // The arrow follows the wrong term's width rather than sitting at a fixed place. With a width
    // of 40 it starts at 10 + 40 + 4 = 54 and the correct term at 54 + 16 + 4 = 74; with 51 each,
    // the correct term ends at 136, exactly the row's edge.
    const QRectF arrow(
        wrongRect.right() + termSpacing, termRow.center().y() - arrowSide / 2, arrowSide, arrowSide);
    ImageAsset::paintTemplate(painter, QStringLiteral("VantroDictionaryArrow"), arrow,
        color(VantroTheme::Palette::secondaryText()));
    const QRectF correctRect(arrow.right() + termSpacing, termRow.top(), widths.second, termRow.height());
    painter.drawText(correctRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, displayedCorrect());
}

} // namespace vantro
