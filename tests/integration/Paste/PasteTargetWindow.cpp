// A small Qt program the paste tests drive from outside, in one of three roles:
//   --entry            a window with one line edit; prints "FOCUSED" once the edit has the
//                      keyboard focus and "TEXT <hex of UTF-8>" after every change
//                      (with --password the edit hides what is typed);
//   --hold-clipboard   owns the clipboard with plain text, HTML and a PNG image and prints
//                      "FORMAT <type> <hex>" for each, then "READY"; keeps running;
//   --dump-clipboard   prints "FORMAT <type> <hex>" for every type the clipboard offers now,
//                      then "END", and exits.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>

#include <cstdio>

namespace {

void printLine(const QByteArray& line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printFormats(const QMimeData* mime)
{
    for (const QString& format : mime->formats()) {
        if (format == QLatin1String("TARGETS") || format == QLatin1String("MULTIPLE")
            || format == QLatin1String("TIMESTAMP") || format == QLatin1String("SAVE_TARGETS"))
            continue;
        printLine("FORMAT " + format.toUtf8() + ' ' + mime->data(format).toHex());
    }
}

QByteArray pngImage()
{
    QImage image(3, 2, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(40 * x, 100 * y, 7));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();

    if (arguments.contains(QLatin1String("--hold-clipboard"))) {
        auto* mime = new QMimeData;
        mime->setData(QStringLiteral("text/plain"), QByteArrayLiteral("original plain ✓"));
        mime->setData(QStringLiteral("text/html"), QByteArrayLiteral("<p><b>original</b> html</p>"));
        mime->setData(QStringLiteral("image/png"), pngImage());
        QApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
        printFormats(QApplication::clipboard()->mimeData(QClipboard::Clipboard));
        printLine("READY");
        return application.exec();
    }

    if (arguments.contains(QLatin1String("--dump-clipboard"))) {
        printFormats(QApplication::clipboard()->mimeData(QClipboard::Clipboard));
        printLine("END");
        return 0;
    }

    QLineEdit edit;
    edit.setObjectName(QStringLiteral("paste.target"));
    edit.setWindowTitle(QStringLiteral("paste target"));
    edit.resize(400, 40);
    if (arguments.contains(QLatin1String("--password")))
        edit.setEchoMode(QLineEdit::Password);
    QObject::connect(&edit, &QLineEdit::textChanged,
        [](const QString& text) { printLine("TEXT " + text.toUtf8().toHex()); });
    bool announced = false;
    QTimer focusWatch;
    QObject::connect(&focusWatch, &QTimer::timeout, [&] {
        if (!announced && edit.hasFocus() && edit.isActiveWindow()) {
            announced = true;
            printLine("FOCUSED");
        }
    });
    focusWatch.start(20);
    edit.show();
    edit.activateWindow();
    edit.raise();
    return application.exec();
}
