/*
 * Draws a widget and its children into an image at double resolution, saves it as a PNG, and
 * reports each text that does not fit as a failure of the running test.
 */
#include "support/WidgetScreenshot.h"

#include "support/TextFitCheck.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace vantro::test {

QString saveWidgetScreenshot(QWidget* widget, const QString& name, const QStringList& userContent)
{
    QString directory = qEnvironmentVariable("VANTRO_SCREENSHOT_DIR");
    if (directory.isEmpty())
        directory = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
    if (!QDir().mkpath(directory))
        return {};
    const qreal scale = 2;
    // A 200 by 100 widget gives 400 by 200 pixels; the pixel ratio set next lets the painter keep
    // working in widget coordinates.
    QImage image(widget->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    // The painter has to let go of the image before it is saved.
    painter.end();
    const QString path = QDir(directory).filePath(name + QStringLiteral(".png"));
    // Every picture taken for review is also checked for text that does not fit.
    for (const QString& problem : textFitProblems(widget, userContent))
        ADD_FAILURE() << name.toStdString() << ": " << problem.toStdString();
    return image.save(path) ? path : QString();
}

} // namespace vantro::test
