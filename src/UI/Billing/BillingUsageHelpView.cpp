/*
 * Builds a help card of fixed width whose height follows its texts. The constructor creates the
 * title and one row for each symbol, then applyTexts() fills in the texts for the current language
 * and calls layOut(), which measures them, places the labels and fixes the card's size. The labels
 * draw themselves as child widgets; paintEvent() adds the card behind them and the icons, taking
 * each icon's position from its row's title. Text must therefore be set before layout, and layout
 * done before painting.
 */
#include "UI/Billing/BillingUsageHelpView.h"

#include "Billing/MembershipPresentation.h"

#include "UI/Billing/BillingFont.h"
#include "UI/Billing/BillingText.h"
#include "UI/FittedText.h"
#include "UI/ImageAsset.h"
#include "UI/VantroSurfaceBackdrop.h"
#include "UI/VantroTheme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vantro {

namespace {

using Palette = VantroTheme::Palette;

constexpr int margin = 20;
constexpr qreal cornerRadius = 12;
constexpr int spacing = 14;
constexpr int iconWidth = 18;
constexpr int iconGap = 10;
// 20 + 18 + 10 = 48, the left edge shared by row titles and details.
constexpr int textLeft = margin + iconWidth + iconGap;
// 330 - 20 - 48 = 262, which leaves the same margin on the right as on the left.
constexpr int textWidth = BillingUsageHelpView::viewWidth - margin - textLeft;
// Enough lines that a detail is never cut.
constexpr int unlimitedLines = 20;

// The symbols of the help's rows, in the order of its texts.
constexpr const char* rowSymbols[] { "ClockBadgeCheckmark", "Waveform", "PlusCircle", "ArrowClockwise" };

// The height a text needs when wrapped to a width. It is rounded up, since a label lower than its
// lines would start cutting text, and an empty text still takes one line.
int heightOf(const QString& text, const QFont& font, int width)
{
    // The line limit and the scale of 1.0 match those given to the row labels, so they wrap as
    // measured here.
    const FittedText fitted = FittedText::fit(text, font, width, unlimitedLines, 1.0);
    return static_cast<int>(
        std::ceil(QFontMetricsF(fitted.font).height() * std::max<qsizetype>(1, fitted.lines.size())));
}

} // namespace

BillingUsageHelpView::BillingUsageHelpView(QWidget* parent)
    : ThemedView(parent)
    , m_title(new BillingText(BillingFont::font(15, QFont::Medium), Palette::primaryText(),
          Qt::AlignLeft | Qt::AlignTop, 1, 1.0, this))
{
    setObjectName(QStringLiteral("billing.usage-help-view"));
    m_title->setObjectName(QStringLiteral("billing.usage-help-title"));
    // The rows must exist before applyTexts() runs, because it fills them by index.
    for (const char* symbol : rowSymbols) {
        m_rows.append({ QString::fromLatin1(symbol),
            new BillingText(BillingFont::font(12, QFont::Medium), Palette::primaryText(),
                Qt::AlignLeft | Qt::AlignTop, unlimitedLines, 1.0, this),
            new BillingText(BillingFont::font(11, QFont::Normal), Palette::secondaryText(),
                Qt::AlignLeft | Qt::AlignTop, unlimitedLines, 1.0, this) });
    }
    applyTexts();
}

QStringList BillingUsageHelpView::texts() const
{
    QStringList texts { m_title->text() };
    for (const Row& row : m_rows)
        texts << row.title->text() << row.detail->text();
    return texts;
}

void BillingUsageHelpView::applyTexts()
{
    const MembershipScreenTexts texts = MembershipPresentation::screenTexts(language());
    m_title->setText(texts.usageHelpTitle);
    for (qsizetype index = 0; index < m_rows.size(); ++index) {
        // Rows and texts are paired by position, so the text list needs at least as many entries
        // as there are symbols; at() does not allow an index past the end.
        m_rows[index].title->setText(texts.usageHelpRows.at(index).title);
        m_rows[index].detail->setText(texts.usageHelpRows.at(index).detail);
    }
    // Another language can wrap to a different number of lines, so the heights are measured again.
    layOut();
}

void BillingUsageHelpView::layOut()
{
    int y = margin;
    // The fonts used for measuring here must stay equal to those the constructor gives the labels,
    // or the frames would not match the drawn text.
    const QFont titleFont = BillingFont::font(15, QFont::Medium);
    const int titleHeight = heightOf(m_title->text(), titleFont, viewWidth - 2 * margin);
    m_title->setGeometry(margin, y, viewWidth - 2 * margin, titleHeight);
    y += titleHeight;
    for (const Row& row : m_rows) {
        // The gap goes before each row, which also separates the first row from the title and
        // leaves only the margin after the last.
        y += spacing;
        const int rowTitleHeight
            = heightOf(row.title->text(), BillingFont::font(12, QFont::Medium), textWidth);
        const int detailHeight
            = heightOf(row.detail->text(), BillingFont::font(11, QFont::Normal), textWidth);
        row.title->setGeometry(textLeft, y, textWidth, rowTitleHeight);
        // The detail starts 3 below its title: a title 15 high at y = 60 puts it at 78.
        row.detail->setGeometry(textLeft, y + rowTitleHeight + 3, textWidth, detailHeight);
        y += rowTitleHeight + 3 + detailHeight;
    }
    // Fixing the size here lets a window that holds the card take its dimensions from it.
    setFixedSize(viewWidth, y + margin);
    update();
}

void BillingUsageHelpView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A popover's rounded card; its window shows what lies behind outside the corners.
    VantroSurfaceBackdrop::paint(painter, QRectF(rect()), cornerRadius, color(Palette::raised()), color(Palette::border()));
    const QColor tint = color(Palette::warmAccent());
    for (const Row& row : m_rows) {
        // Aligns the icon with the top of the title, however many lines the row takes.
        const QRect titleFrame = row.title->geometry();
        ImageAsset::paintTemplate(
            painter, row.symbol, QRectF(margin, titleFrame.top(), iconWidth, iconWidth), tint);
    }
}

} // namespace vantro
