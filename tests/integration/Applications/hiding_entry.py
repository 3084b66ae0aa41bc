#!/usr/bin/python3
# A GTK 3 window with one entry, as a sign-in dialog with a "show password" switch has: on
# SIGUSR1 the entry is emptied and starts hiding its text (its accessible role becomes a
# password text), on SIGUSR2 it shows its text again. Every change of its text is written to
# the log file named as the second argument (or printed, without one) as "TEXT <utf-8 hex>",
# every switch as "HIDDEN" or "SHOWN", so the test sees what was typed into it and when; a
# "HIDDEN" is followed by "AT <ns>", the monotonic clock's reading once the entry hides its text.
import signal
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def main():
    title = sys.argv[1]
    log = open(sys.argv[2], "a", encoding="utf-8") if len(sys.argv) > 2 else sys.stdout

    def say(line):
        log.write(line + "\n")
        log.flush()

    window = Gtk.Window(title=title)
    window.set_default_size(420, 80)
    entry = Gtk.Entry()
    entry.get_accessible().set_name("hiding field")
    entry.connect("changed", lambda e: say("TEXT " + e.get_text().encode("utf-8").hex()))
    window.add(entry)
    window.connect("destroy", Gtk.main_quit)

    def hide():
        entry.set_text("")
        entry.set_visibility(False)
        say("HIDDEN")
        say("AT %d" % time.monotonic_ns())
        return GLib.SOURCE_CONTINUE

    def show():
        entry.set_visibility(True)
        say("SHOWN")
        return GLib.SOURCE_CONTINUE

    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGUSR1, hide)
    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGUSR2, show)
    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGTERM, Gtk.main_quit)
    window.show_all()
    entry.grab_focus()
    say("READY")
    Gtk.main()


if __name__ == "__main__":
    main()
