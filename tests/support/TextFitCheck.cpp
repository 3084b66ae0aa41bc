#include "support/TextFitCheck.h"

#include "UI/VantroFontRegistry.h"
#include "UI/VantroLargeKeycap.h"
#include "support/RecordingPaintDevice.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QFontMetricsF>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <optional>
#include <vector>

namespace vantro::test {

namespace {

constexpr QChar ellipsis(0x2026);
// Antialiasing may put a faint edge of a glyph a pixel further than its outline; what goes
// further is visibly cut.
constexpr qreal tolerance = 1.0;
// How far a painted text keeps from the controls beside it, in the widget that paints it.
constexpr qreal controlClearance = 4.0;

struct TextRun {
    QString text;
    QRectF glyphs; // outline bounds, in the widget's coordinates
    std::optional<QRectF> clip; // the clip the run was drawn in, if any
};

// A paint engine that draws nothing and keeps each text run with where its glyphs land.
class TextRecordingEngine final : public TextOnlyPaintEngine {
public:
    std::vector<TextRun> runs;

    void drawTextItem(const QPointF& origin, const QTextItem& item) override
    {
        const QString text = item.text();
        if (text.trimmed().isEmpty())
            return;
        QPainterPath outline;
        outline.addText(origin, item.font(), text);
        const QTransform transform = state->transform();
        TextRun run { text, transform.map(outline).boundingRect(), std::nullopt };
        if (const QPainter* painter = this->painter(); painter && painter->hasClipping())
            run.clip = painter->deviceTransform().map(painter->clipPath()).boundingRect();
        // Characters one face lacks come from another as an item of their own; the pieces of one
        // line, each starting where the last one ended on the same baseline, are one run.
        const QPointF start = transform.map(origin);
        const QPointF end
            = transform.map(origin + QPointF(QFontMetricsF(item.font()).horizontalAdvance(text), 0));
        if (!runs.empty() && m_lineEnd && qAbs(m_lineEnd->x() - start.x()) < 0.5
            && qAbs(m_lineEnd->y() - start.y()) < 0.01 && runs.back().clip == run.clip) {
            runs.back().text += text;
            runs.back().glyphs = runs.back().glyphs.united(run.glyphs);
        } else {
            runs.push_back(run);
        }
        m_lineEnd = end;
    }

private:
    std::optional<QPointF> m_lineEnd;
};

// What the widget itself draws, without its children: an enabled graphics effect would
// draw the widget into a picture first, hiding its texts, so it is switched off meanwhile.
std::vector<TextRun> textRunsOf(QWidget* widget)
{
    RecordingPaintDevice<TextRecordingEngine> device(widget->size());
    QGraphicsEffect* effect = widget->graphicsEffect();
    const bool effectEnabled = effect && effect->isEnabled();
    if (effectEnabled)
        effect->setEnabled(false);
    widget->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    if (effectEnabled)
        effect->setEnabled(true);
    return std::move(device.engine().runs);
}

// Every whole text the tree shows or names: a run ending in an ellipsis is the text's own
// when one of these holds it.
QStringList wholeTextsOf(const QList<QWidget*>& widgets)
{
    QStringList texts;
    for (QWidget* widget : widgets) {
        texts << widget->accessibleName() << widget->accessibleDescription() << widget->toolTip()
              << widget->windowTitle();
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        if (auto* field = qobject_cast<QLineEdit*>(widget))
            texts << field->text() << field->placeholderText();
        if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget))
            texts << accessible->text(QAccessible::Name) << accessible->text(QAccessible::Description);
    }
    texts.removeAll(QString());
    return texts;
}

bool isOwnEllipsis(const QString& run, const QStringList& wholeTexts)
{
    const QString trimmed = run.trimmed();
    return std::ranges::any_of(wholeTexts, [&](const QString& whole) { return whole.contains(trimmed); });
}

// A run that shortens one of the user's texts: what it keeps before and after the ellipsis
// begins and ends that text.
bool shortensUserContent(const QString& run, const QStringList& userContent)
{
    const qsizetype cut = run.indexOf(ellipsis);
    const QString before = run.left(cut).trimmed();
    const QString after = run.mid(cut + 1).trimmed();
    return std::ranges::any_of(userContent, [&](const QString& whole) {
        return whole.startsWith(before) && whole.endsWith(after)
            && before.size() + after.size() < whole.size();
    });
}

QString describe(const QWidget* widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(widget->objectName());
    return QStringLiteral("%1 (%2x%3)").arg(name).arg(widget->width()).arg(widget->height());
}

QString describe(const QRectF& rect)
{
    return QStringLiteral("[%1, %2 .. %3, %4]")
        .arg(rect.left(), 0, 'f', 1)
        .arg(rect.top(), 0, 'f', 1)
        .arg(rect.right(), 0, 'f', 1)
        .arg(rect.bottom(), 0, 'f', 1);
}

// Which sides of `bounds` the glyphs cross, within the tolerance.
bool leaves(const QRectF& glyphs, const QRectF& bounds, bool across, bool down)
{
    const bool horizontally
        = glyphs.left() < bounds.left() - tolerance || glyphs.right() > bounds.right() + tolerance;
    const bool vertically
        = glyphs.top() < bounds.top() - tolerance || glyphs.bottom() > bounds.bottom() + tolerance;
    return (across && horizontally) || (down && vertically);
}

// The one-line text a control shows, if it is one: a button's caption, a keycap's legend.
std::optional<QString> oneLineTextOf(const QWidget* widget)
{
    if (const auto* keycap = qobject_cast<const VantroLargeKeycap*>(widget))
        return keycap->legend();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().contains(u'\n'))
        return button->text();
    return std::nullopt;
}

QString withoutSpaces(const QString& text)
{
    QString result;
    for (const QChar character : text)
        if (!character.isSpace())
            result += character;
    return result;
}

// How many lines the runs stand on (a run lower than the last one's middle starts a line).
int lineCount(const std::vector<TextRun>& runs)
{
    int lines = 0;
    qreal lastMiddle = -1e9;
    for (const TextRun& run : runs) {
        if (run.glyphs.top() > lastMiddle) {
            ++lines;
            lastMiddle = run.glyphs.center().y();
        }
    }
    return lines;
}

bool endsACompoundPart(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.size() >= 2 && trimmed.back() == u'-' && trimmed[trimmed.size() - 2].isLetter();
}

bool startsWithLetter(const QString& text)
{
    const QString trimmed = text.trimmed();
    return !trimmed.isEmpty() && trimmed.front().isLetter();
}

// What of `widget` its ancestors up to `root` leave visible, in its own coordinates: each
// ancestor cuts it, except that inside a scroll area's viewport only the cut across counts
// (the content scrolls down), there and in every ancestor further out.
QRectF visibleArea(const QWidget* widget, const QWidget* root)
{
    constexpr qreal open = 1e6;
    QRectF area(-open, -open, 2 * open, 2 * open);
    bool scrolled = false;
    for (const QWidget* ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        QRectF bounds(QPointF(ancestor->mapTo(widget->window(), QPoint(0, 0)) - widget->mapTo(widget->window(), QPoint(0, 0))),
            QSizeF(ancestor->size()));
        const auto* scrollArea = qobject_cast<const QAbstractScrollArea*>(ancestor->parentWidget());
        scrolled = scrolled || (scrollArea && scrollArea->viewport() == ancestor);
        if (scrolled)
            bounds = QRectF(bounds.left(), -open, bounds.width(), 2 * open);
        area &= bounds;
        if (ancestor == root)
            break;
    }
    return area;
}

// The controls (buttons, fields) a widget lays over what it paints itself.
QList<QWidget*> controlsOf(QWidget* widget)
{
    QList<QWidget*> controls;
    for (QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isVisibleTo(widget) && !child->isWindow()
            && (qobject_cast<QAbstractButton*>(child) || qobject_cast<QLineEdit*>(child)))
            controls << child;
    }
    return controls;
}

} // namespace

QStringList textFitProblems(QWidget* root, const QStringList& userContent)
{
    QStringList problems;
    try {
        VantroFontRegistry::registerBundledFont();
    } catch (const VantroFontRegistry::RegistrationError& error) {
        problems
            << QStringLiteral("the interface font is not available: %1").arg(QString::fromUtf8(error.what()));
        return problems;
    }
    QList<QWidget*> widgets { root };
    for (QWidget* child : root->findChildren<QWidget*>())
        if (child->isVisibleTo(root) && !child->isWindow())
            widgets << child;
    const QStringList wholeTexts = wholeTextsOf(widgets);
    for (QWidget* widget : widgets) {
        if (widget->size().isEmpty())
            continue;
        // A scrolled page and a field that scrolls its line only have to fit across or down.
        const bool scrolledDown = qobject_cast<QAbstractScrollArea*>(widget->parentWidget()) != nullptr;
        const bool scrolledAcross = qobject_cast<QLineEdit*>(widget) != nullptr;
        const QRectF bounds(QPointF(0, 0), QSizeF(widget->size()));
        const std::vector<TextRun> runs = textRunsOf(widget);
        if (const std::optional<QString> oneLine = oneLineTextOf(widget); oneLine && runs.size() > 1) {
            QString drawn;
            for (const TextRun& run : runs)
                drawn += run.text;
            const int lines = lineCount(runs);
            if (lines > 1 && withoutSpaces(drawn) == withoutSpaces(*oneLine))
                problems << QStringLiteral("%1 wraps \"%2\" onto %3 lines").arg(describe(widget), *oneLine).arg(lines);
        }
        for (std::size_t index = 0; index + 1 < runs.size(); ++index) {
            const TextRun& line = runs[index];
            const TextRun& next = runs[index + 1];
            if (next.glyphs.top() > line.glyphs.center().y() && endsACompoundPart(line.text)
                && startsWithLetter(next.text))
                problems << QStringLiteral("%1 splits a compound across lines: \"%2\" / \"%3\"")
                                .arg(describe(widget), line.text.trimmed(), next.text.trimmed());
        }
        const QList<QWidget*> controls = controlsOf(widget);
        for (const TextRun& run : runs) {
            // Beside a control the text keeps a little room; above or below it, it only must not
            // overlap (a field's label sits just over the field).
            const QRectF room = run.glyphs.adjusted(-controlClearance, 0, controlClearance, 0);
            for (const QWidget* control : controls) {
                const QRectF area(control->geometry());
                // A control laid over the whole text (a row that is one big button) is its own.
                if (room.intersects(area) && !area.contains(run.glyphs))
                    problems << QStringLiteral("%1: \"%2\" %3 runs into %4 at %5")
                                    .arg(describe(widget), run.text, describe(run.glyphs), describe(control),
                                        describe(area));
            }
        }
        for (const TextRun& run : runs) {
            if (run.text.contains(ellipsis) && !isOwnEllipsis(run.text, wholeTexts)
                && !shortensUserContent(run.text, userContent))
                problems << QStringLiteral("%1 elides its text to \"%2\"").arg(describe(widget), run.text);
            if (leaves(run.glyphs, bounds, !scrolledAcross, !scrolledDown))
                problems << QStringLiteral("%1: the glyphs of \"%2\" %3 leave the widget")
                                .arg(describe(widget), run.text, describe(run.glyphs));
            else if (widget != root && leaves(run.glyphs, visibleArea(widget, root), !scrolledAcross, true))
                problems << QStringLiteral("%1: the glyphs of \"%2\" %3 are cut by the area %4 its parents show")
                                .arg(describe(widget), run.text, describe(run.glyphs),
                                    describe(visibleArea(widget, root)));
            else if (run.clip && leaves(run.glyphs, *run.clip, !scrolledAcross, !scrolledDown))
                problems << QStringLiteral("%1: the glyphs of \"%2\" %3 are cut by the clip %4")
                                .arg(describe(widget), run.text, describe(run.glyphs), describe(*run.clip));
        }
    }
    return problems;
}

} // namespace vantro::test
