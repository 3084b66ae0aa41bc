#include "UI/TextLabel.h"

#include "UI/Appearance.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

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
        if (className != QLatin1String("vantro::TextLabel"))
            return nullptr;
        auto* label = qobject_cast<TextLabel*>(object);
        return label ? new TextLabelAccessible(label) : nullptr;
    }

    void installHeadingFactory()
    {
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

qreal TextLabel::layoutHeight(qreal width, QPainter* painter) const
{
    QString laidOut = text();
    laidOut.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laidOut, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    bool first = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        if (!first)
            y += m_lineSpacing;
        first = false;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    if (painter)
        layout.draw(painter, contentsRect().topLeft());
    return y;
}

int TextLabel::heightForWidth(int width) const
{
    if (m_singleLine)
        return QFontMetrics(font()).height();
    const QMargins margins = contentsMargins();
    const int innerWidth = std::max(1, width - margins.left() - margins.right());
    return static_cast<int>(std::ceil(layoutHeight(innerWidth, nullptr))) + margins.top() + margins.bottom();
}

QSize TextLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    if (m_singleLine)
        return { metrics.horizontalAdvance(text()), metrics.height() };
    const int width = std::max(1, this->width());
    return { width, heightForWidth(width) };
}

QSize TextLabel::minimumSizeHint() const
{
    if (m_singleLine)
        return { 0, QFontMetrics(font()).height() };
    return { 0, heightForWidth(std::max(1, width())) };
}

bool TextLabel::event(QEvent* event)
{
    if (event->type() == Appearance::changeEventType())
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
    layoutHeight(contentsRect().width(), &painter);
}

} // namespace vantro
