/*
 * Collects the texts a widget tree draws by rendering it onto a recording device whose engine
 * keeps text items. Enabled graphics effects are turned off before the render and on again after
 * it.
 */
#include "support/DrawnText.h"

#include "support/RecordingPaintDevice.h"

#include <QGraphicsEffect>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QWidget>

namespace vantro::test {

namespace {

// A paint engine that draws nothing and keeps each text item with its font.
class TextRecordingEngine final : public TextOnlyPaintEngine {
public:
    std::vector<DrawnText> texts;

    void drawTextItem(const QPointF&, const QTextItem& item) override
    {
        if (!item.text().trimmed().isEmpty())
            texts.push_back({ item.text(), item.font() });
    }
};

} // namespace

std::vector<DrawnText> drawnTexts(QWidget* root)
{
    std::vector<QGraphicsEffect*> switchedOff;
    // findChildren() leaves out the widget it is called on, so the root is appended for its own
    // effect to be found.
    for (QWidget* widget : root->findChildren<QWidget*>() << root) {
        QGraphicsEffect* effect = widget->graphicsEffect();
        if (effect != nullptr && effect->isEnabled()) {
            effect->setEnabled(false);
            // Remembers just the effects switched off here, so one that was already disabled stays
            // disabled afterwards.
            switchedOff.push_back(effect);
        }
    }
    RecordingPaintDevice<TextRecordingEngine> device(root->size());
    root->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    for (QGraphicsEffect* effect : switchedOff)
        effect->setEnabled(true);
    // The device ends with this function, so its list is moved out rather than copied.
    return std::move(device.engine().texts);
}

} // namespace vantro::test
