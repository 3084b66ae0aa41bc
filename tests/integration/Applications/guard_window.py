#!/usr/bin/python3
# A GTK 3 window as a sign-in form has it: a plain entry ("guarded field", which has the focus)
# and a real password entry below it ("secret field"). The test drives it with signals:
#   SIGUSR1  the focus moves to the password entry, as a form does when the user tabs on or a
#            page script moves it; logged as "MOVED AT <ns>"
#   SIGUSR2  both entries emptied and the focus back in the plain one; logged as "RESET"
#   SIGHUP   the next Control+V stalls the main loop for a second before the entry pastes, as
#            a busy application takes its keys late; logged as "ARMED", then "STALLED AT <ns>"
# Every change of either entry's text is logged as "TEXT guarded|secret <utf-8 hex> AT <ns>",
# and every Control+V the window handles as "KEY <entry that had the focus> TIME <the X
# server's time of the key, in ms> AT <ns>". <ns> is the monotonic clock's reading. The log
# is the file named as the second argument.
import signal
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    title = sys.argv[1]
    log = open(sys.argv[2], "a", encoding="utf-8")

    def say(line):
        log.write(line + "\n")
        log.flush()

    window = Gtk.Window(title=title)
    window.set_default_size(420, 120)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=8)
    guarded = Gtk.Entry()
    guarded.get_accessible().set_name("guarded field")
    secret = Gtk.Entry()
    secret.set_visibility(False)
    secret.get_accessible().set_name("secret field")
    names = {guarded: "guarded", secret: "secret"}
    for entry in (guarded, secret):
        entry.connect(
            "changed",
            lambda e: say("TEXT %s %s AT %d" % (names[e], e.get_text().encode("utf-8").hex(), time.monotonic_ns())),
        )
        box.pack_start(entry, False, False, 0)
    window.add(box)
    window.connect("destroy", Gtk.main_quit)

    stall = {"armed": False}

    def on_key(_widget, event):
        if event.keyval not in (Gdk.KEY_v, Gdk.KEY_V) or not event.state & Gdk.ModifierType.CONTROL_MASK:
            return False
        focus = names.get(window.get_focus(), "none")
        say("KEY %s TIME %d AT %d" % (focus, event.time, time.monotonic_ns()))
        if stall["armed"]:
            stall["armed"] = False
            time.sleep(1.0)
            say("STALLED AT %d" % time.monotonic_ns())
        # The focused entry pastes as it always does.
        return False

    window.connect("key-press-event", on_key)

    def move():
        secret.grab_focus()
        say("MOVED AT %d" % time.monotonic_ns())
        return GLib.SOURCE_CONTINUE

    def reset():
        guarded.set_text("")
        secret.set_text("")
        guarded.grab_focus()
        say("RESET")
        return GLib.SOURCE_CONTINUE

    def arm():
        stall["armed"] = True
        say("ARMED")
        return GLib.SOURCE_CONTINUE

    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGUSR1, move)
    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGUSR2, reset)
    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGHUP, arm)
    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGTERM, Gtk.main_quit)
    window.show_all()
    guarded.grab_focus()
    say("READY")
    Gtk.main()


if __name__ == "__main__":
    main()
