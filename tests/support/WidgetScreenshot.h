#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace vantro::test {

// Renders a widget (and its children) to a PNG for review, under the directory named by
// VANTRO_SCREENSHOT_DIR or else "screenshots" beside the test executable. Returns the file's path,
// or an empty string when it could not be written. The widget's texts go through
// textFitProblems() first, and each problem fails the current test.
// `userContent`: the user's own texts the view may shorten by design (see textFitProblems).
QString saveWidgetScreenshot(QWidget* widget, const QString& name, const QStringList& userContent = {});

} // namespace vantro::test
