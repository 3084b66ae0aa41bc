/*
 * Shows a centred column for the loading or the unconfigured state, laid out by hand. The
 * constructor creates the labels its kind needs; applyTexts then fills them by index and calls
 * layoutColumn, because each label's width follows its text. The number and order of labels in
 * m_texts must therefore match what applyTexts expects for that kind.
 */
#include "UI/ProductLaunchScreen.h"

#include "Product/ProductPresentation.h"
#include "UI/SymbolTextButton.h"
#include "UI/TextLabel.h"
#include "UI/VantroBrandMark.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QTimer>
#include <cmath>

namespace vantro {

namespace {

// An indeterminate progress indicator: twelve spokes whose brightness turns round. Its timer
// runs only while it is shown.
class Spinner final : public ThemedView {
public:
    static constexpr int side = 24;

    explicit Spinner(QWidget* parent)
        : ThemedView(parent)
    {
        setObjectName(QStringLiteral("launch.spinner"));
        setFixedSize(side, side);
        m_timer.setInterval(80);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Twelve steps of 80 ms make one turn in 960 ms.
            m_step = (m_step + 1) % 12;
            update();
        });
    }

    bool isAnimating() const { return m_timer.isActive(); }

protected:
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(side / 2.0, side / 2.0);
        const QColor base = color(VantroTheme::Palette::secondaryText());
        for (int spoke = 0; spoke < 12; ++spoke) {
            QColor colour = base;
            // Opacity climbs from 0.15 to 1 around the circle. At step 0 spoke 11 is the
            // brightest; at step 3 it is spoke 2, as (12 + 2 - 3) % 12 is 11. Adding 12 keeps the
            // remainder from going negative.
            colour.setAlphaF(0.15f + 0.85f * static_cast<float>((12 + spoke - m_step) % 12) / 11.0f);
            painter.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -5.5), QPointF(0, -10.5));
            // The rotations add up, so the same line is drawn at twelve angles 30 degrees apart.
            painter.rotate(30);
        }
    }

private:
    QTimer m_timer;
    int m_step = 0;
};

} // namespace

ProductLaunchScreen::ProductLaunchScreen(Kind kind, std::function<void()> toggleLanguage, QWidget* parent)
    : ThemedView(parent)
    , m_kind(kind)
{
    setFixedSize(canvasSize);
    m_mark = new VantroBrandMark(72, this);
    if (kind == Kind::loading) {
        setObjectName(QStringLiteral("launch.loading"));
        m_spinner = new Spinner(this);
        m_texts << new TextLabel(QString(), VantroTheme::body(), VantroTheme::Palette::secondaryText(), this);
    } else {
        setObjectName(QStringLiteral("setup.unavailable"));
        m_texts << new TextLabel(QString(), VantroTheme::title(), VantroTheme::Palette::primaryText(), this);
        m_texts << new TextLabel(QString(), VantroTheme::body(), VantroTheme::Palette::secondaryText(), this);
        auto* language = new SymbolTextButton(
            { QStringLiteral("SymbolGlobe"), QSizeF(14, 14), VantroTheme::caption(),
                VantroTheme::Palette::secondaryText(), std::nullopt, 4, true, Qt::AlignRight },
            languageFrame.size(), this);
        language->setObjectName(QStringLiteral("setup.language"));
        language->move(languageFrame.topLeft());
        // The closure moves into the connection and is not kept as a member; the loading kind
        // never uses it.
        connect(language, &QAbstractButton::clicked, this, [toggleLanguage = std::move(toggleLanguage)] {
            if (toggleLanguage)
                toggleLanguage();
        });
        m_language = language;
    }
    for (TextLabel* label : m_texts) {
        label->setSingleLine(true);
        label->setAlignment(Qt::AlignCenter);
    }
    applyTexts();
}

void ProductLaunchScreen::applyTexts()
{
    const ProductScreenTexts texts = ProductPresentation::screenTexts(language());
    if (m_kind == Kind::loading) {
        m_texts[0]->setText(texts.launch.preparing);
    } else {
        m_texts[0]->setText(texts.launch.notConfiguredTitle);
        m_texts[1]->setText(texts.launch.notConfiguredDetail);
        // The cast holds because the constructor stores only a SymbolTextButton in m_language, and
        // does so for this kind.
        static_cast<SymbolTextButton*>(m_language)->setCaption(texts.otherLanguage);
    }
    layoutColumn();
}

// Sizes the labels to their texts, then centres the whole column. It must run again after every
// change of text.
void ProductLaunchScreen::layoutColumn()
{
    QList<QWidget*> column { m_mark };
    if (m_spinner)
        column << m_spinner;
    for (TextLabel* label : m_texts) {
        const QFontMetricsF metrics(label->font());
        label->setFixedSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(label->text()))) + 2,
            static_cast<int>(std::ceil(metrics.height())));
        column << label;
    }
    int height = 0;
    for (QWidget* widget : column)
        height += widget->height();
    // There is one gap fewer than there are widgets. Heights of 72, 24 and 20 with two gaps of 24
    // make 164, so on a canvas 560 high the widgets start at 198, 294 and 342.
    height += spacing * (static_cast<int>(column.size()) - 1);
    int y = (canvasSize.height() - height) / 2;
    for (QWidget* widget : column) {
        widget->move((canvasSize.width() - widget->width()) / 2, y);
        y += widget->height() + spacing;
    }
}

void ProductLaunchScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), color(VantroTheme::Palette::canvas()));
}

} // namespace vantro
