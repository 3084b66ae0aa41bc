/*
 * Shows plain text either as one elided line or as wrapped lines, in which one phrase can act as a
 * link. Wrapped text goes through layoutHeight() for measuring, painting and finding the link, so
 * the height a layout reserves, the drawn lines and the clickable areas come from the same line
 * breaks. Nothing of that layout is kept: a change of width, font or spacing takes effect at the
 * next call. The link is held as an offset and a length into the text, so the text has to be set
 * before setLink() is called.
 */
#include "UI/TextLabel.h"

#include "UI/Appearance.h"
#include "UI/FittedText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace vantro {

namespace {

    // The label's accessibility: static text, or a heading when the label is one. The role is read
    // each time, since an interface may be cached while the label is still being set up.
    class TextLabelAccessible final : public QAccessibleWidget {
    public:
        explicit TextLabelAccessible(TextLabel* label)
            : QAccessibleWidget(label, QAccessible::StaticText)
        {
        }
        QAccessible::Role role() const override
        {
            return label()->isHeading() ? QAccessible::Heading : QAccessible::StaticText;
        }
        QString text(QAccessible::Text kind) const override
        {
            // An accessible name set on the widget wins; without one the whole text is the name,
            // even where an ellipsis is drawn.
            if (kind == QAccessible::Name) {
                const QString name = label()->accessibleName();
                return name.isEmpty() ? label()->text() : name;
            }
            return QAccessibleWidget::text(kind);
        }

    private:
        TextLabel* label() const { return static_cast<TextLabel*>(widget()); }
    };

    QAccessibleInterface* headingFactory(const QString& className, QObject* object)
    {
        // Qt asks with the class name from the meta-object, namespace included, and goes on up the
        // base classes. A null answer leaves the object to the other factories.
        if (className != QLatin1String("vantro::TextLabel"))
            return nullptr;
        auto* label = qobject_cast<TextLabel*>(object);
        return label ? new TextLabelAccessible(label) : nullptr;
    }

    void installHeadingFactory()
    {
        // A function-local static runs its initialiser once, so the factory is installed with the
        // first label and later labels skip it.
        static const bool installed = [] {
            QAccessible::installFactory(headingFactory);
            return true;
        }();
        Q_UNUSED(installed);
    }

} // namespace

TextLabel::TextLabel(QWidget* parent)
    : TextLabel(QString(), QFont(), ThemeColor::fixed(Qt::black), parent)
{
}

TextLabel::TextLabel(const QString& text, const QFont& font, const ThemeColor& colour, QWidget* parent)
    : QLabel(parent)
    , m_colour(colour)
{
    installHeadingFactory();
    // Set before the text, so that text which looks like markup is shown as it stands.
    setTextFormat(Qt::PlainText);
    setFont(font);
    setText(text);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
}

void TextLabel::setColor(const ThemeColor& colour)
{
    m_colour = colour;
    update();
}

void TextLabel::setSingleLine(bool singleLine)
{
    m_singleLine = singleLine;
    setWordWrap(!singleLine);
    updateGeometry();
    update();
}

void TextLabel::setLineSpacing(qreal spacing)
{
    m_lineSpacing = spacing;
    updateGeometry();
    update();
}

void TextLabel::setHeading(bool heading) { m_heading = heading; }

QString TextLabel::displayedText() const
{
    if (!m_singleLine)
        return text();
    QString oneLine = text();
    oneLine.replace(u'\n', u' ');
    return QFontMetrics(font()).elidedText(oneLine, Qt::ElideRight, contentsRect().width());
}

qreal TextLabel::layoutHeight(qreal width, QPainter* painter, QList<QRectF>* linkRects) const
{
    QString laidOut = FittedText::withUnbrokenCompounds(text());
    // QTextLayout breaks at a line separator, not at a line feed. The swap is one character for
    // one, so it leaves the link's offsets valid.
    laidOut.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laidOut, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    if (hasLink()) {
        QTextLayout::FormatRange link;
        link.start = static_cast<int>(m_linkStart);
        link.length = static_cast<int>(m_linkLength);
        link.format.setForeground(Appearance::resolve(m_linkColour, this));
        link.format.setFontUnderline(true);
        layout.setFormats({ link });
    }
    layout.beginLayout();
    qreal y = 0;
    bool first = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The spacing goes between lines, not above the first or below the last: three lines of 20
        // with a spacing of 4 give 68.
        if (!first)
            y += m_lineSpacing;
        first = false;
        // The width decides how much text the line takes, so it is set before the height is read
        // and before the next line is created.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    if (linkRects && hasLink()) {
        const auto linkEnd = static_cast<int>(m_linkStart + m_linkLength);
        for (int index = 0; index < layout.lineCount(); ++index) {
            const QTextLine line = layout.lineAt(index);
            // Cuts the link to the part on this line. A link over characters 10 to 25, with a
            // first line of 18, gives 10 to 18 there and 18 to 25 on the next; lines it does not
            // touch have start >= end and are skipped.
            const int start = std::max(line.textStart(), static_cast<int>(m_linkStart));
            const int end = std::min(line.textStart() + line.textLength(), linkEnd);
            if (start >= end)
                continue;
            // The layout's coordinates start at its own origin, so the rectangle is moved by the
            // contents' corner, as the drawing below is, to match mouse positions.
            const qreal left = line.cursorToX(start);
            const qreal right = line.cursorToX(end);
            *linkRects << QRectF(left, line.y(), right - left, line.height())
                              .translated(contentsRect().topLeft());
        }
    }
    if (painter)
        layout.draw(painter, contentsRect().topLeft());
    return y;
}

// Searches the current text and stores where the phrase lies, replacing any earlier link. A later
// setText() does not move the offsets, so the link has to be set again after it. An empty phrase,
// a phrase not found and a single-line label all end with length 0, which is what hasLink() tests.
bool TextLabel::setLink(const QString& phrase, const ThemeColor& colour, std::function<void()> activated)
{
    const qsizetype start = phrase.isEmpty() ? -1 : text().indexOf(phrase, 0, Qt::CaseInsensitive);
    m_linkStart = std::max<qsizetype>(start, 0);
    m_linkLength = start < 0 || m_singleLine ? 0 : phrase.size();
    m_linkColour = colour;
    // hasLink() already answers for the new length here; without a link the old callback is
    // dropped.
    m_linkActivated = hasLink() ? std::move(activated) : nullptr;
    // Without tracking, Qt sends move events only while a button is held, and the cursor would not
    // change on hover.
    setMouseTracking(hasLink());
    setFocusPolicy(hasLink() ? Qt::TabFocus : Qt::NoFocus);
    if (!hasLink())
        unsetCursor();
    update();
    return hasLink();
}

QList<QRectF> TextLabel::linkRects() const
{
    QList<QRectF> rects;
    if (hasLink())
        layoutHeight(contentsRect().width(), nullptr, &rects);
    return rects;
}

bool TextLabel::isOnLink(const QPointF& position) const
{
    const QList<QRectF> rects = linkRects();
    return std::ranges::any_of(rects, [&](const QRectF& rect) { return rect.contains(position); });
}

void TextLabel::mouseMoveEvent(QMouseEvent* event)
{
    if (hasLink()) {
        if (isOnLink(event->position()))
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
    }
    QLabel::mouseMoveEvent(event);
}

void TextLabel::mousePressEvent(QMouseEvent* event)
{
    // Remembers that the press began on the link; the link runs at the release, if that is on it
    // too.
    m_linkPressed = hasLink() && event->button() == Qt::LeftButton && isOnLink(event->position());
    if (m_linkPressed) {
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void TextLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared at whichever release comes first, so a press dragged off the link and let go leaves
    // nothing armed for a later one.
    const bool pressed = std::exchange(m_linkPressed, false);
    if (pressed && event->button() == Qt::LeftButton && isOnLink(event->position())) {
        event->accept();
        if (m_linkActivated)
            m_linkActivated();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void TextLabel::keyPressEvent(QKeyEvent* event)
{
    const bool activation
        = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    // Repeats are left out, so a key held down runs the link once.
    if (hasLink() && activation && !event->isAutoRepeat()) {
        event->accept();
        if (m_linkActivated)
            m_linkActivated();
        return;
    }
    QLabel::keyPressEvent(event);
}

int TextLabel::heightForWidth(int width) const
{
    if (m_singleLine)
        return QFontMetrics(font()).height();
    const QMargins margins = contentsMargins();
    // Kept at 1 or more, so margins wider than the label still leave the layout a positive width.
    const int innerWidth = std::max(1, width - margins.left() - margins.right());
    // Rounded up, since a height of 67.2 given 67 pixels would cut the last line.
    return static_cast<int>(std::ceil(layoutHeight(innerWidth, nullptr))) + margins.top() + margins.bottom();
}

QSize TextLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    if (m_singleLine)
        return { metrics.horizontalAdvance(text()), metrics.height() };
    // The wrapped height is given for the width the label has now; a layout that sets another
    // width asks heightForWidth().
    const int width = std::max(1, this->width());
    return { width, heightForWidth(width) };
}

QSize TextLabel::minimumSizeHint() const
{
    // A wrapped label's height follows the width a layout gives it (heightForWidth()); its
    // height at whatever width it has before that layout (Qt's default 100 pixels) is no
    // minimum, and taken as one it left a scrolled body screens of blank space longer.
    return { 0, QFontMetrics(font()).height() };
}

bool TextLabel::event(QEvent* event)
{
    // A repaint is enough here, since the colours are resolved while painting.
    if (event->type() == Appearance::changeEventType())
        update();
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update();
    return QLabel::event(event);
}

void TextLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Appearance::resolve(m_colour, this));
    painter.setFont(font());
    if (m_singleLine) {
        painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, displayedText());
        return;
    }
    QList<QRectF> links;
    // The rectangles are collected only with the focus, so the list stays empty and no frame is
    // drawn otherwise.
    layoutHeight(contentsRect().width(), &painter, hasFocus() ? &links : nullptr);
    // The focused link is framed, so the keyboard shows where Enter goes.
    if (!links.isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Appearance::resolve(m_linkColour, this), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        for (const QRectF& rect : links)
            painter.drawRoundedRect(rect.adjusted(-2, 0.5, 2, -0.5), 3, 3);
    }
}

} // namespace vantro
