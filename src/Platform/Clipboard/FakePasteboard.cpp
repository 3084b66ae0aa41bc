/*
 * Keeps a clipboard in plain public fields that a caller can set up and inspect directly.
 * clearContents() and copyFromElsewhere() move the change counter, while writeObjects() leaves it
 * alone and appends to what is there, so a writer clears first.
 */
#include "Platform/Clipboard/FakePasteboard.h"

namespace vantro {

std::optional<QList<QStringList>> FakePasteboard::pasteboardItems()
{
    if (!readable)
        return std::nullopt;
    QList<QStringList> types;
    for (const Item& item : items) {
        QStringList names;
        for (const auto& value : item.values)
            names.append(value.first);
        types.append(names);
    }
    return types;
}

std::optional<QByteArray> FakePasteboard::data(qsizetype item, const QString& type)
{
    if (item < 0 || item >= items.size())
        return std::nullopt;
    for (const auto& value : items[item].values) {
        // An absent value is returned as it is, so a listed type without bytes looks the same as
        // an unknown one.
        if (value.first == type)
            return value.second;
    }
    return std::nullopt;
}

qint64 FakePasteboard::clearContents()
{
    ++clearCount;
    items.clear();
    return ++count;
}

bool FakePasteboard::writeObjects(const QList<PasteboardItem>& written)
{
    ++writeCount;
    // Emptied before it runs, so it fires once, even if it writes itself. If clearContents()
    // returned 5 and this calls copyFromElsewhere(), the counter reads 6 afterwards, and the
    // writer can tell that someone intervened.
    if (duringWrite)
        std::exchange(duringWrite, nullptr)();
    if (failingWrites > 0) {
        --failingWrites;
        return false;
    }
    for (const PasteboardItem& item : written) {
        Item stored;
        for (const auto& value : item.values)
            stored.values.append({ value.first, value.second });
        items.append(stored);
    }
    return true;
}

void FakePasteboard::copyFromElsewhere(const QList<PasteboardItem>& written)
{
    items.clear();
    ++count;
    for (const PasteboardItem& item : written) {
        Item stored;
        for (const auto& value : item.values)
            stored.values.append({ value.first, value.second });
        items.append(stored);
    }
}

QList<PasteboardItem> FakePasteboard::contents() const
{
    QList<PasteboardItem> result;
    for (const Item& item : items) {
        PasteboardItem readable;
        for (const auto& value : item.values) {
            // A type without bytes is dropped, but its item stays, possibly empty, so indexes
            // still match `items`.
            if (value.second)
                readable.values.append({ value.first, *value.second });
        }
        result.append(readable);
    }
    return result;
}

} // namespace vantro
