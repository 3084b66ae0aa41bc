/*
 * Shows a glyph, a title and a wrapped hint as one centred column. Only the title is a child
 * widget; the glyph and the hint are painted into frames that layOut computes. A language change
 * runs through applyTexts, which stores the new hint before layOut measures it and then repaints.
 */
#include "UI/Dictionary/DictionaryEmptyState.h"

#include "Dictionary/DictionarySettingsCopy.h"
#include "UI/ImageAsset.h"
#include "UI/TextLabel.h"
#include "UI/VantroTheme.h"

#include <QPainter>

namespace vantro {

namespace {

constexpr int spacing = 10;
constexpr int glyphFrameSide = 48;
constexpr int glyphSide = 40;
constexpr qreal glyphOpacity = 0.42;
constexpr int hintFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

QFont hintFont()
{
    return VantroTheme::font(VantroTheme::postScriptName(QFont::Normal), 12);
}

} // namespace

DictionaryEmptyState::DictionaryEmptyState(QWidget* parent)
    : ThemedView(parent)
{
    setObjectName(QStringLiteral("dictionary.empty"));
    setFixedSize(designSize);
    m_title = new TextLabel(QString(), VantroTheme::font(VantroTheme::postScriptName(QFont::Medium), 17),
        VantroTheme::Palette::primaryText(), this);
    m_title->setSingleLine(true);
    m_title->setAlignment(Qt::AlignCenter);
    // The group is one element for accessibility: its children are not read on their own.
    m_title->setAccessibleName(QString());
    applyTexts();
}

void DictionaryEmptyState::applyTexts()
{
    const DictionarySettingsCopy::Entries texts = DictionarySettingsCopy { language() }.entries();
    const QString& title = texts.emptyTitle;
    const QString& hint = texts.emptyHint;
    m_title->setText(title);
    m_hint = hint;
    setAccessibleName(title + QStringLiteral(", ") + hint);
    layOut();
}

void DictionaryEmptyState::layOut()
{
    // A centred column: glyph frame, title, hint.
    const int titleHeight = m_title->sizeHint().height();
    // The height of 1000 is just room to measure in; the result is the height of the wrapped
    // lines. Font, width and flags match those in paintEvent, otherwise the hint could wrap
    // differently and be misplaced.
    const int hintHeight
        = QFontMetrics(hintFont()).boundingRect(QRect(0, 0, hintWidth, 1000), hintFlags, m_hint).height();
    const int total = glyphFrameSide + spacing + titleHeight + spacing + hintHeight;
    // With a title 22 high and a hint of 15, the total is 48 + 10 + 22 + 10 + 15 = 105, and the
    // column starts at (190 - 105) / 2 = 42.
    int y = (height() - total) / 2;
    m_glyphFrame = QRect((width() - glyphFrameSide) / 2, y, glyphFrameSide, glyphFrameSide);
    y += glyphFrameSide + spacing;
    m_title->setGeometry(0, y, width(), titleHeight);
    y += titleHeight + spacing;
    m_hintFrame = QRect((width() - hintWidth) / 2, y, hintWidth, hintHeight);
    update();
}

void DictionaryEmptyState::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(glyphOpacity);
    // (48 - 40) / 2 = 4 on each side centres the glyph in its frame.
    const int offset = (glyphFrameSide - glyphSide) / 2;
    ImageAsset::paintTemplate(painter, QStringLiteral("VantroDictionaryEmpty"),
        QRectF(m_glyphFrame.adjusted(offset, offset, -offset, -offset)),
        color(VantroTheme::Palette::secondaryText()));
    // The painter's opacity applies to everything drawn after it is set, so it goes back to full
    // before the hint or the hint would fade too.
    painter.setOpacity(1);
    painter.setFont(hintFont());
    painter.setPen(color(VantroTheme::Palette::secondaryText()));
    painter.drawText(m_hintFrame, hintFlags, m_hint);
}

} // namespace vantro
