/*
 * Gives the paste tests what they pass to the helper programs and what they check afterwards: the
 * clipboard's contents and its owner. Bytes and text are written as hexadecimal in both
 * directions, so NULs and invalid UTF-8 survive arguments and output lines. Contents are read
 * through the application's own reader, while ownership is asked over a separate X connection
 * opened for each query.
 */
#include "ClipboardTestPrograms.h"

#include "Platform/Clipboard/X11ClipboardReader.h"
#include "Platform/Clipboard/X11WindowProcess.h"
#include "support/EventLoop.h"

#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <ostream>

namespace vantro {

void PrintTo(const ClipboardTarget& target, std::ostream* os)
{
    *os << target.name.toStdString() << " (" << target.type.toStdString() << ", " << int(target.format)
        << ") ";
    if (target.bytes.size() > 64)
        *os << target.bytes.size() << " bytes " << target.bytes.left(32).toHex().toStdString() << "…";
    else
        *os << target.bytes.toHex().toStdString();
}

} // namespace vantro

namespace vantro::test {

using namespace Qt::StringLiterals;

QString pasteTargetWindow()
{
    return qEnvironmentVariable("PASTE_TARGET_WINDOW");
}

QString clipboardOwner()
{
    return qEnvironmentVariable("CLIPBOARD_OWNER");
}

QString clipboardRequestor()
{
    return qEnvironmentVariable("CLIPBOARD_REQUESTOR");
}

QString clipboardKeeper()
{
    return qEnvironmentVariable("CLIPBOARD_KEEPER");
}

QStringList ownerArguments(const ClipboardContents& contents, const QStringList& refused)
{
    QStringList arguments;
    for (const ClipboardTarget& target : contents) {
        // Five arguments for each target, even when its bytes are empty: the last is then an empty
        // string, which keeps the count fixed.
        arguments << u"--target"_s << QString::fromLatin1(target.name) << QString::fromLatin1(target.type)
                  << QString::number(target.format) << QString::fromLatin1(target.bytes.toHex());
    }
    for (const QString& name : refused)
        arguments << u"--refuse"_s << name;
    return arguments;
}

std::optional<ClipboardContents> clipboardNow(std::chrono::milliseconds bound)
{
    auto reading = std::async(std::launch::async, [bound] { return readX11Clipboard({}, bound); });
    // The two extra seconds let the reader reach its own bound first; get() below blocks without
    // turning the event loop if it is still running.
    runUntil([&] { return reading.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        bound + std::chrono::seconds(2));
    return reading.get();
}

std::optional<qint32> clipboardOwnerProcess()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when connecting fails, so it needs disconnecting either
    // way; the failure shows as a null atom reply below.
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(c, &xcb_disconnect);
    // sizeof counts the closing NUL, so 10 - 1 sends the nine letters.
    constexpr char name[] = "CLIPBOARD";
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr), &std::free);
    if (!atom)
        return std::nullopt;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr), &std::free);
    if (!owner || owner->owner == XCB_WINDOW_NONE)
        return std::nullopt;
    return x11WindowProcess(c, owner->owner);
}

bool clipboardOwnedByUs(std::chrono::milliseconds bound)
{
    // An optional, so that "no owner" compares unequal and the polling goes on.
    const std::optional<qint32> ourselves(static_cast<qint32>(::getpid()));
    return runUntil([&] { return clipboardOwnerProcess() == ourselves; }, bound);
}

QString textLine(const QString& text)
{
    // "é" becomes "TEXT c3a9"; a line feed in the text cannot split the line.
    return u"TEXT "_s + QString::fromLatin1(text.toUtf8().toHex());
}

} // namespace vantro::test
