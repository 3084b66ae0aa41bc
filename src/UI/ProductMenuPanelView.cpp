/*
 * Paints the panel's background, dividers and status dot directly and lays child widgets for the
 * brand mark, the two status texts and the two rows over them. Status arrives through
 * setPresentation, the rows' wording through applyTexts, and clicks leave through the closures
 * given to the constructor. Because the dot is not a widget, a change of status needs a repaint of
 * the panel as well as new label texts.
 */
#include "UI/ProductMenuPanelView.h"

#include "Product/ProductPresentation.h"
#include "UI/Appearance.h"
#include "UI/TextLabel.h"
#include "UI/VantroBrandMark.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace vantro {

namespace {

constexpr int dotSide = 8;
constexpr int dotSpacing = 7;
constexpr int titleHeight = 22;
constexpr int detailHeight = 20;
constexpr int blockSpacing = 4;
constexpr int rowLeading = 22;
constexpr int rowTrailing = 17;

const ThemeColor& attentionColor()
{
    // Created at the first call and kept for the rest of the run, so callers may hold the
    // reference.
    static const ThemeColor colour = ThemeColor::fixed(QColor::fromRgbF(0.80f, 0.39f, 0.15f));
    return colour;
}

const ThemeColor& quitColor()
{
    static const ThemeColor colour = ThemeColor::fixed(QColor::fromRgbF(0.65f, 0.20f, 0.14f));
    return colour;
}

// Starts from the application's default font, not the row's own. A size in pixels does not vary
// with the screen's logical DPI, as one in points would.
QFont hintFont()
{
    QFont font = QFont();
    font.setPixelSize(14);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

ProductMenuPanelView::ProductMenuPanelView(ProductMenuPresentation presentation,
    std::function<void()> openApp, std::function<void()> quit, QWidget* parent)
    : ThemedView(parent)
    , m_presentation(std::move(presentation))
{
    setObjectName(QStringLiteral("menu.panel"));
    setFixedSize(panelSize);

    m_mark = new VantroBrandMark(56, this);
    m_mark->move(20, 18);

    // Leaves room for the painted dot: the title starts 8 + 7 = 15 pixels into the block.
    const int textLeft = statusBlockFrame.x() + dotSide + dotSpacing;
    m_title = new TextLabel(QString(), VantroTheme::font(VantroTheme::postScriptName(QFont::Medium), 14),
        VantroTheme::Palette::primaryText(), this);
    m_title->setObjectName(QStringLiteral("menu.status-title"));
    m_title->setSingleLine(true);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_title->setGeometry(
        textLeft, statusBlockFrame.y(), statusBlockFrame.right() + 1 - textLeft, titleHeight);
    m_detail = new TextLabel(QString(), VantroTheme::status(), VantroTheme::Palette::secondaryText(), this);
    m_detail->setObjectName(QStringLiteral("menu.status-detail"));
    m_detail->setSingleLine(true);
    m_detail->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The detail begins at the block's left edge, under the dot rather than under the title, 26
    // pixels below the block's top.
    m_detail->setGeometry(statusBlockFrame.x(), statusBlockFrame.y() + titleHeight + blockSpacing,
        statusBlockFrame.width(), detailHeight);

    m_open = new MenuPanelRow(VantroTheme::Palette::primaryText(), QString(), this);
    m_open->setObjectName(QStringLiteral("menu.open"));
    m_open->setGeometry(openRowFrame);
    connect(m_open, &QAbstractButton::clicked, this, [openApp = std::move(openApp)] {
        if (openApp)
            openApp();
    });
    // The hint names the main window's quit keys; the row itself installs no shortcut.
    m_quit = new MenuPanelRow(quitColor(), QStringLiteral("Ctrl+Q"), this);
    m_quit->setObjectName(QStringLiteral("menu.quit"));
    m_quit->setGeometry(quitRowFrame);
    connect(m_quit, &QAbstractButton::clicked, this, [quit = std::move(quit)] {
        if (quit)
            quit();
    });

    applyPresentation();
    applyTexts();
}

// Every kind other than attention gets the success colour.
ThemeColor ProductMenuPanelView::statusColor(ProductMenuStatusKind kind)
{
    return kind == ProductMenuStatusKind::attention ? attentionColor() : VantroTheme::Palette::success();
}

// Centres the dot on the title line: (22 - 8) / 2 puts it 7 pixels below the block's top.
QRect ProductMenuPanelView::statusDotRect() const
{
    return { statusBlockFrame.x(), statusBlockFrame.y() + (titleHeight - dotSide) / 2, dotSide, dotSide };
}

void ProductMenuPanelView::setPresentation(const ProductMenuPresentation& presentation)
{
    // An equal presentation causes no update and no repaint.
    if (presentation == m_presentation)
        return;
    m_presentation = presentation;
    applyPresentation();
}

void ProductMenuPanelView::setRoundedCorners(bool rounded)
{
    // Only painting changes: with rounding on, the corner pixels outside the shape are not filled
    // by this view.
    m_rounded = rounded;
    update();
}

void ProductMenuPanelView::applyPresentation()
{
    m_mark->setVisible(m_presentation.showsBrandMark);
    m_title->setText(m_presentation.statusTitle);
    m_detail->setText(m_presentation.statusDetail);
    // Needed for the dot, whose colour is read from the presentation while painting.
    update();
}

void ProductMenuPanelView::applyTexts()
{
    const ProductScreenTexts::TrayPanel texts = ProductPresentation::screenTexts(language()).trayPanel;
    m_open->setText(texts.open);
    m_open->setAccessibleName(m_open->text());
    m_quit->setText(texts.quit);
    m_quit->setAccessibleName(m_quit->text());
    m_open->update();
    m_quit->update();
}

void ProductMenuPanelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    QPainterPath shape;
    // The half-pixel inset puts the centre of the 1-pixel outline on pixel centres, so that the
    // whole stroke falls inside the widget.
    if (m_rounded)
        shape.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    else
        shape.addRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.fillPath(shape, color(VantroTheme::Palette::canvas()));
    painter.fillRect(firstDividerFrame, color(VantroTheme::Palette::border()));
    painter.fillRect(secondDividerFrame, color(VantroTheme::Palette::border()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(statusColor(m_presentation.statusKind)));
    painter.drawEllipse(statusDotRect());
    // Without this, drawPath would fill the whole panel with the dot's colour and cover what was
    // painted before.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color(VantroTheme::Palette::border()), 1));
    // Drawn last, so the fill and the dividers cannot cover the outline.
    painter.drawPath(shape);
}

MenuPanelRow::MenuPanelRow(ThemeColor titleColor, QString hint, QWidget* parent)
    : ThemedButton(parent)
    , m_titleColor(std::move(titleColor))
    , m_hint(std::move(hint))
{
    setFont(VantroTheme::compactBody());
    // Neither a click nor the Tab key moves the keyboard focus to a row.
    setFocusPolicy(Qt::NoFocus);
}

// Draws the hint first at the right, then gives the title the space that remains, so a long title
// is shortened and never runs into the hint.
void MenuPanelRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ColorScheme scheme = Appearance::colorSchemeOf(this);
    QRectF room(rowLeading, 0, width() - rowLeading - rowTrailing, height());
    if (!m_hint.isEmpty()) {
        painter.setFont(hintFont());
        painter.setPen(VantroTheme::Palette::tertiaryText().resolve(scheme));
        const qreal hintWidth = QFontMetricsF(hintFont()).horizontalAdvance(m_hint);
        painter.drawText(room, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, m_hint);
        // In a row 260 wide the room spans 22 to 243. A hint 40 wide and the gap of 12 bring the
        // right edge to 191, which leaves 169 for the title.
        room.setRight(room.right() - hintWidth - 12);
    }
    painter.setFont(font());
    painter.setPen(m_titleColor.resolve(scheme));
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, room.width()));
}

} // namespace vantro
