#pragma once

#include <QWidget>

namespace vantro {

// The custom AI page's alert card, 480 × 240 on a soft shadow: the title in bold 23 and the
// body in 14 below it, with the apostrophes the page's fonts draw safely.
class CustomAIAlertCard final : public QWidget {
    Q_OBJECT

public:
    CustomAIAlertCard(QString title, QString body, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_body;
};

} // namespace vantro
