#include "UI/Billing/BillingUsageHelpView.h"

#include "UI/Billing/BillingFont.h"
#include "UI/Billing/BillingText.h"
#include "UI/FittedText.h"
#include "UI/ImageAsset.h"
#include "UI/VantroTheme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vantro {

namespace {

using Palette = VantroTheme::Palette;

constexpr int margin = 20;
constexpr int spacing = 14;
constexpr int iconWidth = 18;
constexpr int iconGap = 10;
constexpr int textLeft = margin + iconWidth + iconGap;
constexpr int textWidth = BillingUsageHelpView::viewWidth - margin - textLeft;
// Enough lines that a detail is never cut.
constexpr int unlimitedLines = 20;

struct RowText {
    const char* symbol;
    const char16_t* titleZh;
    const char* titleEn;
    const char16_t* detailZh;
    const char* detailEn;
};

constexpr RowText rowTexts[] {
    { "ClockBadgeCheckmark", u"用量从哪里来", "Where usage comes from", u"新账号试用时长与会员套餐时长。",
        "Trial time and membership time." },
    { "Waveform", u"如何消耗", "How it is used", u"使用 Vantro 云端语音服务时按实际时长消耗。",
        "Vantro Cloud voice usage consumes available time." },
    { "PlusCircle", u"用完怎么办", "When time runs out", u"可进入会员套餐获取更多用量；自定义模型不受影响。",
        "Get more usage from Membership. Custom models remain available." },
    { "ArrowClockwise", u"什么时候刷新", "When it refreshes",
        u"免费额度一次性发放，不自动恢复；会员额度按服务端周期刷新，未用完不结转。",
        "Free usage is granted once and does not reset. Membership usage refreshes each server period and "
        "does "
        "not roll over." },
};

int heightOf(const QString& text, const QFont& font, int width)
{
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
    for (const RowText& row : rowTexts) {
        m_rows.append({ QString::fromLatin1(row.symbol),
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
    m_title->setText(text(QStringLiteral("用量说明"), QStringLiteral("About Usage")));
    for (qsizetype index = 0; index < m_rows.size(); ++index) {
        const RowText& row = rowTexts[index];
        m_rows[index].title->setText(text(QString::fromUtf16(row.titleZh), QString::fromLatin1(row.titleEn)));
        m_rows[index].detail->setText(
            text(QString::fromUtf16(row.detailZh), QString::fromLatin1(row.detailEn)));
    }
    layOut();
}

void BillingUsageHelpView::layOut()
{
    int y = margin;
    const QFont titleFont = BillingFont::font(15, QFont::Medium);
    const int titleHeight = heightOf(m_title->text(), titleFont, viewWidth - 2 * margin);
    m_title->setGeometry(margin, y, viewWidth - 2 * margin, titleHeight);
    y += titleHeight;
    for (const Row& row : m_rows) {
        y += spacing;
        const int rowTitleHeight
            = heightOf(row.title->text(), BillingFont::font(12, QFont::Medium), textWidth);
        const int detailHeight
            = heightOf(row.detail->text(), BillingFont::font(11, QFont::Normal), textWidth);
        row.title->setGeometry(textLeft, y, textWidth, rowTitleHeight);
        row.detail->setGeometry(textLeft, y + rowTitleHeight + 3, textWidth, detailHeight);
        y += rowTitleHeight + 3 + detailHeight;
    }
    setFixedSize(viewWidth, y + margin);
    update();
}

void BillingUsageHelpView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), color(Palette::raised()));
    const QColor tint = color(Palette::warmAccent());
    for (const Row& row : m_rows) {
        const QRect titleFrame = row.title->geometry();
        ImageAsset::paintTemplate(
            painter, row.symbol, QRectF(margin, titleFrame.top(), iconWidth, iconWidth), tint);
    }
}

} // namespace vantro
