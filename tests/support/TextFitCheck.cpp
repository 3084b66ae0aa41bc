#include "support/TextFitCheck.h"

#include "UI/VantroFontRegistry.h"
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
        for (const TextRun& run : textRunsOf(widget)) {
            if (run.text.contains(ellipsis) && !isOwnEllipsis(run.text, wholeTexts)
                && !shortensUserContent(run.text, userContent))
                problems << QStringLiteral("%1 elides its text to \"%2\"").arg(describe(widget), run.text);
            if (leaves(run.glyphs, bounds, !scrolledAcross, !scrolledDown))
                problems << QStringLiteral("%1: the glyphs of \"%2\" %3 leave the widget")
                                .arg(describe(widget), run.text, describe(run.glyphs));
            else if (run.clip && leaves(run.glyphs, *run.clip, !scrolledAcross, !scrolledDown))
                problems << QStringLiteral("%1: the glyphs of \"%2\" %3 are cut by the clip %4")
                                .arg(describe(widget), run.text, describe(run.glyphs), describe(*run.clip));
        }
    }
    return problems;
}

} // namespace vantro::test
