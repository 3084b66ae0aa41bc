#pragma once

#include <QJsonObject>

#include <functional>

class QWidget;

namespace vantro {

class ProductRuntime;

// What the main window shows: built once, with the window, over the runtime that lives as long as
// the process; the window takes ownership of the widget it returns.
using MainWindowContentFactory = std::function<QWidget*(ProductRuntime& runtime, QWidget* window)>;

struct ApplicationOptions {
    // The information dictionary the product is configured from.
    QJsonObject information;
    // The main window's content; the product's screens (ProductMainContent) when absent.
    MainWindowContentFactory content;
};

// Runs Vantro: one process per desktop session (a second start shows the first one's window and
// returns 0), the runtime the information dictionary allows, the main window and the tray, and a
// quit (tray, SIGTERM, SIGINT, end of session) that takes the windows away at once, lets the
// runtime terminate first (ProductRuntime::terminationBound at most) and then ends the process
// within five seconds. Returns the exit code.
int runApplication(int argc, char** argv, const std::function<ApplicationOptions()>& options);

} // namespace vantro
