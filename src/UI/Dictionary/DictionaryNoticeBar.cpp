/*
 * Keeps the last notice presented and paints it as an icon and one elided line. present() stores
 * the notice and entry count, applyTexts() turns them into the message in the current language,
 * and paintEvent() draws that stored message. Until the first present() there is no notice, so the
 * latter two do nothing.
 */
#include "UI/Dictionary/DictionaryNoticeBar.h"

#include "Dictionary/DictionarySettingsCopy.h"
#include "UI/ImageAsset.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace vantro {

namespace {

constexpr qreal inset = 12;
constexpr qreal spacing = 10;
constexpr qreal cornerRadius = 8;
constexpr qreal glyphSide = 16;
constexpr qreal failureGlyphSide = 13;
constexpr qreal partialGlyphOpacity = 0.62;

QFont messageFont()
{
    return VantroTheme::font(VantroTheme::postScriptName(QFont::Normal), 13);
}

} // namespace

DictionaryNoticeBar::DictionaryNoticeBar(QWidget* parent)
    : ThemedView(parent)
{
    setObjectName(QStringLiteral("dictionary.notice"));
    setFixedSize(designSize);
    setAccessibleName(QString());
}

// Both values are stored before applyTexts() reads them, and are kept so that a language change
// can rebuild the message without another call.
void DictionaryNoticeBar::present(const DictionarySettingsNotice& notice, qsizetype entryCount)
{
    m_notice = notice;
    m_entryCount = entryCount;
    applyTexts();
    setVisible(true);
}

void DictionaryNoticeBar::applyTexts()
{
    if (!m_notice)
        return;
    m_message = DictionarySettingsCopy { language() }.notice(*m_notice, m_entryCount);
    setAccessibleName(m_message);
    update();
}

void DictionaryNoticeBar::paintEvent(QPaintEvent*)
{
    if (!m_notice)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, color(VantroTheme::Palette::raised()));

    const QColor tint = color(m_notice->isFailure() ? VantroTheme::Palette::dictionaryDanger()
                                                    : VantroTheme::Palette::secondaryText());
    const qreal side = m_notice->isFailure() ? failureGlyphSide : glyphSide;
    const QRectF glyph(inset, (height() - side) / 2, side, side);
    if (m_notice->isFailure()) {
        ImageAsset::paintTemplate(painter, QStringLiteral("ExclamationMarkCircle"), glyph, tint);
    } else {
        // The reduced opacity is for this glyph only; without the restore the text below would
        // fade too.
        painter.save();
        painter.setOpacity(partialGlyphOpacity);
        ImageAsset::paintTemplate(painter, QStringLiteral("VantroDictionaryReload"), glyph, tint);
        painter.restore();
    }
    painter.setFont(messageFont());
    painter.setPen(tint);
    // A failure's glyph ends at 12 + 13 = 25, so its text starts at 35 and is 632 - 12 - 25 - 10 =
    // 585 wide; the wider reload glyph moves the start to 38 and leaves 582.
    const QRectF textRect(glyph.right() + spacing, 0, width() - inset - glyph.right() - spacing, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetricsF(messageFont()).elidedText(m_message, Qt::ElideRight, textRect.width()));
}

} // namespace vantro
