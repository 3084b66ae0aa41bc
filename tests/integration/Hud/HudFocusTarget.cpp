// Another application's text field for the HUD focus test: a window with one QLineEdit. Prints
// "ready <window id>" once the field has the focus, and "lost" whenever the window or the field
// loses it; exits when its standard input closes.
#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTextStream>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("hud-focus-target"));
    field.resize(400, 40);
    field.move(100, 100);
    field.show();
    field.activateWindow();
    field.setFocus();

    bool ready = false;
    auto report = [&](const char* line) {
        std::printf("%s\n", line);
        std::fflush(stdout);
    };
    QObject::connect(&application, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
        if (!ready && now == &field) {
            ready = true;
            std::printf("ready %llu\n", static_cast<unsigned long long>(field.winId()));
            std::fflush(stdout);
        } else if (ready && now != &field) {
            report("lost");
        }
    });
    QObject::connect(&application, &QGuiApplication::focusWindowChanged, [&](QWindow* window) {
        if (ready && window == nullptr)
            report("lost");
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            application.quit();
    });
    return application.exec();
}
