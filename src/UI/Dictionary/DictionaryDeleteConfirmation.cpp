/*
 * Builds a fixed-size panel that shows one dictionary entry and reports the user's choice through
 * two callbacks given at construction. The texts come from the copy for the current language, and
 * setting them triggers layOut, because the explanation's wrapped height decides where everything
 * below it goes. The entry line is not a child widget: layOut stores its frame and paintEvent
 * draws the shortened text there. The panel neither deletes the entry nor closes itself; that is
 * left to the callbacks.
 */
#include "UI/Dictionary/DictionaryDeleteConfirmation.h"

#include "Dictionary/DictionarySettingsCopy.h"
#include "UI/Dictionary/DictionaryActionButton.h"
#include "UI/Shadow.h"
#include "UI/TextLabel.h"
#include "UI/VantroSurfaceBackdrop.h"
#include "UI/VantroTheme.h"

#include <QPainter>

namespace vantro {

namespace {

constexpr int leadingInset = 32;
constexpr int spacing = 16;
constexpr int entryHeight = 36;
constexpr int buttonSpacing = 8;

QFont entryFont()
{
    return VantroTheme::font(VantroTheme::postScriptName(QFont::Medium), 13);
}

} // namespace

DictionaryDeleteConfirmation::DictionaryDeleteConfirmation(
    std::function<void()> cancel, std::function<void()> confirm, QWidget* parent)
    : ThemedView(parent)
    , m_cancelAction(std::move(cancel))
    , m_confirmAction(std::move(confirm))
{
    setObjectName(QStringLiteral("dictionary.delete-confirmation"));
    setFixedSize(designSize);
    applyVantroShadow(this, 0.16, 20, QPointF(0, 16));

    m_title = new TextLabel(QString(), VantroTheme::font(VantroTheme::postScriptName(QFont::Bold), 23),
        VantroTheme::Palette::primaryText(), this);
    m_title->setSingleLine(true);
    m_title->setHeading(true);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_explanation
        = new TextLabel(QString(), VantroTheme::font(VantroTheme::postScriptName(QFont::Normal), 14),
            VantroTheme::Palette::secondaryText(), this);
    m_explanation->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_cancel = new DictionaryActionButton(QString(), DictionaryActionButton::Style::secondary, this);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        // An empty std::function throws when called, so a missing callback turns the click into a
        // no-op.
        if (m_cancelAction)
            m_cancelAction();
    });
    m_delete = new DictionaryActionButton(QString(), DictionaryActionButton::Style::destructive, this);
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        if (m_confirmAction)
            m_confirmAction();
    });
    // Must come last: applyTexts and layOut dereference both labels and both buttons.
    applyTexts();
}

void DictionaryDeleteConfirmation::setEntry(const VantroDictionaryEntry& entry)
{
    m_entry = entry;
    setAccessibleDescription(entryText());
    // A repaint is enough here, since the entry line has a fixed height and its text cannot move
    // the rest of the column.
    update();
}

QString DictionaryDeleteConfirmation::entryText() const
{
    return m_entry.wrong + QStringLiteral("  \u2192  ") + m_entry.correct;
}

QString DictionaryDeleteConfirmation::displayedEntryText() const
{
    // Measures with the font paintEvent draws with and the width layOut gives the entry frame;
    // changing one alone would cut the text too early or let it overrun.
    return QFontMetricsF(entryFont()).elidedText(entryText(), Qt::ElideMiddle, contentWidth);
}

void DictionaryDeleteConfirmation::applyTexts()
{
    const DictionarySettingsCopy::Deletion texts = DictionarySettingsCopy { language() }.deletion();
    m_title->setText(texts.title);
    m_explanation->setText(texts.explanation);
    m_cancel->setTitle(texts.cancel);
    m_delete->setTitle(texts.remove);
    layOut();
}

void DictionaryDeleteConfirmation::layOut()
{
    // A leading-aligned column (title, explanation, entry, buttons) inset 24 above and below,
    // centred in the dialog's height: a short explanation leaves equal room above and below,
    // a long one shares the overflow out equally.
    const int titleHeight = QFontMetrics(m_title->font()).height();
    const int explanationHeight = m_explanation->heightForWidth(contentWidth);
    // Four rows have three gaps. With a title 28 high, an explanation of 34 and a button of 42,
    // the column is 28 + 34 + 36 + 42 + 48 = 188 and starts at y = (240 - 188) / 2 = 26. A column
    // taller than 240 makes y negative.
    const int columnHeight = titleHeight + explanationHeight + entryHeight + m_delete->height() + 3 * spacing;
    int y = (designSize.height() - columnHeight) / 2;
    m_title->setGeometry(leadingInset, y, contentWidth, titleHeight);
    y += titleHeight + spacing;
    m_explanation->setGeometry(leadingInset, y, contentWidth, explanationHeight);
    y += explanationHeight + spacing;
    m_entryFrame = QRect(leadingInset, y, contentWidth, entryHeight);
    y += entryHeight + spacing;
    // The buttons end at the trailing inset, Delete last.
    const int deleteX = designSize.width() - leadingInset - m_delete->width();
    m_delete->move(deleteX, y);
    // Cancel is placed back from Delete: with buttons 88 wide, Delete starts at 400 - 32 - 88 =
    // 280 and Cancel at 280 - 8 - 88 = 184.
    m_cancel->move(deleteX - buttonSpacing - m_cancel->width(), y);
    update();
}

void DictionaryDeleteConfirmation::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    VantroSurfaceBackdrop::paint(painter, QRectF(rect()), cornerRadius, color(VantroTheme::Palette::raised()),
        color(VantroTheme::Palette::border()));
    painter.setFont(entryFont());
    painter.setPen(color(VantroTheme::Palette::primaryText()));
    painter.drawText(m_entryFrame, Qt::AlignCenter | Qt::TextSingleLine, displayedEntryText());
}

} // namespace vantro
