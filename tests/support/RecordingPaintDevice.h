#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QSize>

#include <climits>

namespace vantro::test {

// A paint engine that draws nothing; a subclass records the text items it is given.
class TextOnlyPaintEngine : public QPaintEngine {
public:
    TextOnlyPaintEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override { }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
    void drawPath(const QPainterPath&) override { }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { }
    Type type() const override { return QPaintEngine::User; }
    void drawTextItem(const QPointF& origin, const QTextItem& item) override = 0;
};

// A paint device of a given size whose engine records what is painted instead of drawing it
// (Engine: a QPaintEngine). Its metrics are those of a 96 dpi screen at scale 1, so text is
// laid out as on the test desktop.
template <typename Engine> class RecordingPaintDevice final : public QPaintDevice {
public:
    explicit RecordingPaintDevice(QSize size)
        : m_size(size)
    {
    }

    QPaintEngine* paintEngine() const override { return &m_engine; }
    Engine& engine() { return m_engine; }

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
    mutable Engine m_engine;
};

} // namespace vantro::test
