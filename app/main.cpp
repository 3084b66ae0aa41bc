// Vantro's entry point. The composition root takes over from here once it exists;
// for now the process shows its fixed-size main window.
#include "Support/ProcessHardening.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
#ifndef VANTRO_TESTING
    // A crash must not leave audio, transcripts or tokens on disk in a core file. Builds
    // with the test-only switches keep core dumps for debugging.
    vantro::disableCoreDumps();
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantro"));
    QApplication::setQuitOnLastWindowClosed(false);

    QWidget window;
    window.setObjectName(QStringLiteral("main"));
    window.setWindowTitle(QStringLiteral("Vantro"));
    window.setFixedSize(720, 560);
    window.show();

    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, &QCoreApplication::quit);
    return app.exec();
}
