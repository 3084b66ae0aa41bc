#include "support/DrawnText.h"

#include <QGraphicsEffect>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QWidget>

namespace vantro::test {

namespace {

    // A paint engine that draws nothing and keeps each text item with its font.
    class TextRecordingEngine final : public QPaintEngine {
    public:
        TextRecordingEngine()
            : QPaintEngine(QPaintEngine::AllFeatures)
        {
        }

        std::vector<DrawnText> texts;

        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override { }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
        void drawPath(const QPainterPath&) override { }
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { }
        Type type() const override { return QPaintEngine::User; }

        void drawTextItem(const QPointF&, const QTextItem& item) override
        {
            if (!item.text().trimmed().isEmpty())
                texts.push_back({ item.text(), item.font() });
        }
    };

    class TextRecordingDevice final : public QPaintDevice {
    public:
        explicit TextRecordingDevice(QSize size)
            : m_size(size)
        {
        }

        QPaintEngine* paintEngine() const override { return &m_engine; }
        std::vector<DrawnText>& texts() { return m_engine.texts; }

    protected:
        int metric(PaintDeviceMetric metric) const override
        {
            switch (metric) {
            case PdmWidth:
                return m_size.width();
            case PdmHeight:
                return m_size.height();
            case PdmWidthMM:
                return m_size.width() * 254 / 960;
            case PdmHeightMM:
                return m_size.height() * 254 / 960;
            case PdmNumColors:
                return INT_MAX;
            case PdmDepth:
                return 32;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
            }
            return 0;
        }

    private:
        QSize m_size;
        mutable TextRecordingEngine m_engine;
    };

} // namespace

std::vector<DrawnText> drawnTexts(QWidget* root)
{
    std::vector<QGraphicsEffect*> switchedOff;
    for (QWidget* widget : root->findChildren<QWidget*>() << root) {
        QGraphicsEffect* effect = widget->graphicsEffect();
        if (effect != nullptr && effect->isEnabled()) {
            effect->setEnabled(false);
            switchedOff.push_back(effect);
        }
    }
    TextRecordingDevice device(root->size());
    root->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    for (QGraphicsEffect* effect : switchedOff)
        effect->setEnabled(true);
    return std::move(device.texts());
}

} // namespace vantro::test
