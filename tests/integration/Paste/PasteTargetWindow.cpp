// A small Qt program the paste tests drive from outside, in one of three roles:
//   --entry            a window with one line edit; prints "FOCUSED" once the edit has the
//                      keyboard focus and "TEXT <hex of UTF-8>" after every change
//                      (with --password the edit hides what is typed; with --late-paste <ms>
//                      it handles the paste combination only that long after it arrives, like a
//                      busy application; with --never-paste it ignores the combination; either
//                      prints "PASTE-KEY" when the combination arrives);
//   --hold-clipboard   owns the clipboard with plain text, HTML and a PNG image and prints
//                      "FORMAT <type> <hex>" for each, then "READY"; keeps running;
//   --dump-clipboard   prints "FORMAT <type> <hex>" for every type the clipboard offers now,
//                      then "END", and exits.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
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

// Holds back the paste combination: runs the paste `delay` later, or never when negative.
class PasteDelay final : public QObject {
public:
    PasteDelay(QLineEdit* edit, int delay)
        : QObject(edit)
        , m_edit(edit)
        , m_delay(delay)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        if (watched != m_edit || (type != QEvent::ShortcutOverride && type != QEvent::KeyPress))
            return false;
        if (!static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
            return false;
        if (type == QEvent::KeyPress) {
            printLine("PASTE-KEY");
            if (m_delay >= 0)
                QTimer::singleShot(m_delay, m_edit, [edit = m_edit] { edit->paste(); });
        }
        event->accept();
        return true;
    }

private:
    QLineEdit* m_edit;
    int m_delay;
};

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
    // Long dictations arrive whole (the default limit is 32,767 characters).
    edit.setMaxLength(16 * 1024 * 1024);
    if (arguments.contains(QLatin1String("--password")))
        edit.setEchoMode(QLineEdit::Password);
    if (const qsizetype late = arguments.indexOf(QLatin1String("--late-paste"));
        late >= 0 && late + 1 < arguments.size())
        edit.installEventFilter(new PasteDelay(&edit, arguments.at(late + 1).toInt()));
    if (arguments.contains(QLatin1String("--never-paste")))
        edit.installEventFilter(new PasteDelay(&edit, -1));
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
