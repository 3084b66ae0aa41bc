#include "Platform/Clipboard/SystemPasteboardWriter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace vantro {

void SystemPasteboardWriter::writePlainText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    auto* data = new QMimeData;
    data->setText(text);
    clipboard->setMimeData(data, QClipboard::Clipboard);
}

} // namespace vantro
