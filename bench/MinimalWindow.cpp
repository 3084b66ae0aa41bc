// The reference for start-up figures: the least a Qt Widgets program does to show one empty
// window of the main window's size, built with the same flags as the application.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.setFixedSize(720, 560);
    window.show();
    return QApplication::exec();
}
