#pragma once

#include <QColor>
#include <QWidget>

namespace vantro {

// A layer that covers its parent's page and dims what is behind it with one colour.
class DimmingLayer final : public QWidget {
    Q_OBJECT

public:
    DimmingLayer(QColor colour, QSize pageSize, QWidget* parent);

    QColor colour() const { return m_colour; }
    void setColour(const QColor& colour) { m_colour = colour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
};

} // namespace vantro
