#pragma once

#include <QString>

class QWidget;

namespace vantro::test {

// Renders a widget (and its children) to a PNG for review, under the directory named by
// VANTRO_SCREENSHOT_DIR or else "screenshots" beside the test executable. Returns the file's path,
// or an empty string when it could not be written.
QString saveWidgetScreenshot(QWidget* widget, const QString& name);

} // namespace vantro::test
