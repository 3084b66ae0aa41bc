#!/usr/bin/python3
# An application on the accessibility bus that answers as a huge or hostile one would, for
# the tests that hold Vantro to its bounds. It registers with the registry like any toolkit
# and serves one window whose answers the arguments choose:
#
#   --matches N     the window offers Collection and its GetMatches answers N references,
#                   whatever count was asked for (each referenced object says it is focused)
#   --wide N        the window has no Collection and N children, every one on screen
#   --huge BYTES    every GetAttributes answer holds one value of BYTES characters, and every
#                   GetInterfaces answer names interfaces of that many characters in all
#   --long-attributes N
#                   every GetAttributes answer holds 100 entries of N / 100 characters each:
#                   no one text is long, the whole map is
#   --focus-storm N moves its focus N times a second among the window's 50 children and the
#                   window, announcing each move as toolkits do (object:state-changed:focused,
#                   lost by one object and gained by the next)
#   --x11-window    also shows a real (GTK) window of this process, so the window manager
#                   makes it the active one; without it the program has no window at all
#
# It prints "READY <bus name>" once registered, and "MOVES <n>" (the focus moves made so far)
# and "CALLS <n>" (the questions it answered so far) whenever it is sent SIGUSR1.
import argparse
import os
import signal
import sys
import time

import dbus
import dbus.bus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

ROOT = "/org/a11y/atspi/accessible/root"
PREFIX = "/org/a11y/atspi/accessible"
WINDOW = PREFIX + "/window"
ACCESSIBLE = "org.a11y.atspi.Accessible"
OBJECT_EVENTS = "org.a11y.atspi.Event.Object"
COLLECTION = "org.a11y.atspi.Collection"
APPLICATION = "org.a11y.atspi.Application"
PROPERTIES = "org.freedesktop.DBus.Properties"

# Roles and states as the accessibility bus numbers them.
ROLE_APPLICATION, ROLE_FRAME, ROLE_PANEL, ROLE_ENTRY = 75, 23, 39, 79
STATE_ACTIVE, STATE_EDITABLE, STATE_ENABLED, STATE_FOCUSABLE = 1, 7, 8, 11
STATE_FOCUSED, STATE_SENSITIVE, STATE_SHOWING, STATE_VISIBLE = 12, 24, 25, 30


def states(*numbers):
    words = [0, 0]
    for number in numbers:
        words[number // 32] |= 1 << (number % 32)
    return dbus.Array([dbus.UInt32(word) for word in words], signature="u")


class Application(dbus.service.FallbackObject):
    def __init__(self, bus, options):
        self.options = options
        self.name = bus.get_unique_name()
        self.calls = 0
        self.huge = "x" * options.huge if options.huge else None
        # Built once: the answers come as fast as the bus carries them.
        self.children = self.references(PREFIX + "/child/%d" % i for i in range(options.wide))
        self.matches = self.references(PREFIX + "/match/%d" % i for i in range(options.matches))
        # The objects a storm moves the focus among: the window and its children.
        self.storm_paths = [WINDOW] + [PREFIX + "/child/%d" % i for i in range(options.wide)]
        self.focused = 0
        self.moves = 0
        super().__init__(bus, PREFIX)

    def reference(self, path):
        return dbus.Struct((self.name, dbus.ObjectPath(path)), signature="so")

    def references(self, paths):
        return dbus.Array([self.reference(path) for path in paths], signature="(so)")

    def counted(self):
        self.calls += 1

    def path_of(self, rel):
        return PREFIX + rel if rel and rel != "/" else PREFIX

    @dbus.service.method(ACCESSIBLE, out_signature="a(so)", rel_path_keyword="rel")
    def GetChildren(self, rel):
        self.counted()
        path = self.path_of(rel)
        if path == ROOT:
            return self.references([WINDOW])
        if path == WINDOW and self.options.wide:
            return self.children
        if path == WINDOW and self.options.huge:
            return self.references([PREFIX + "/field"])
        return self.references([])

    @dbus.service.method(ACCESSIBLE, out_signature="au", rel_path_keyword="rel")
    def GetState(self, rel):
        self.counted()
        path = self.path_of(rel)
        if path == ROOT:
            return states()
        if path == WINDOW:
            return states(STATE_ACTIVE, STATE_SHOWING, STATE_VISIBLE, STATE_ENABLED, STATE_SENSITIVE)
        if path == PREFIX + "/field":
            return states(STATE_FOCUSED, STATE_FOCUSABLE, STATE_EDITABLE, STATE_SHOWING, STATE_VISIBLE,
                          STATE_ENABLED, STATE_SENSITIVE)
        if path.startswith(PREFIX + "/match/"):
            return states(STATE_FOCUSED, STATE_SHOWING, STATE_VISIBLE)
        if self.options.focus_storm and path == self.storm_paths[self.focused]:
            return states(STATE_FOCUSED, STATE_FOCUSABLE, STATE_SHOWING, STATE_VISIBLE)
        return states(STATE_SHOWING, STATE_VISIBLE)

    @dbus.service.method(ACCESSIBLE, out_signature="u", rel_path_keyword="rel")
    def GetRole(self, rel):
        self.counted()
        path = self.path_of(rel)
        if path == ROOT:
            return dbus.UInt32(ROLE_APPLICATION)
        if path == WINDOW:
            return dbus.UInt32(ROLE_FRAME)
        if path == PREFIX + "/field":
            return dbus.UInt32(ROLE_ENTRY)
        return dbus.UInt32(ROLE_PANEL)

    @dbus.service.method(ACCESSIBLE, out_signature="as", rel_path_keyword="rel")
    def GetInterfaces(self, rel):
        self.counted()
        names = [ACCESSIBLE, "org.a11y.atspi.Component"]
        if self.path_of(rel) == WINDOW and self.options.matches:
            names.append(COLLECTION)
        if self.huge:
            names.append(self.huge)
        return dbus.Array(names, signature="s")

    @dbus.service.method(ACCESSIBLE, out_signature="a{ss}", rel_path_keyword="rel")
    def GetAttributes(self, rel):
        self.counted()
        if self.options.long_attributes:
            value = "y" * (self.options.long_attributes // 100)
            return dbus.Dictionary({"attribute-%d" % i: value for i in range(100)}, signature="ss")
        if self.huge:
            return dbus.Dictionary({"toolkit": "hostile", "padding": self.huge}, signature="ss")
        return dbus.Dictionary({"toolkit": "hostile"}, signature="ss")

    @dbus.service.method(ACCESSIBLE, out_signature="(so)", rel_path_keyword="rel")
    def GetApplication(self, rel):
        self.counted()
        return self.reference(ROOT)

    @dbus.service.method(ACCESSIBLE, out_signature="i", rel_path_keyword="rel")
    def GetIndexInParent(self, rel):
        self.counted()
        return 0

    @dbus.service.method(COLLECTION, in_signature="(aiia{ss}iaiiasib)uib", out_signature="a(so)",
                         rel_path_keyword="rel")
    def GetMatches(self, rule, sort, count, traverse, rel):
        self.counted()
        # Every match there is, whatever count was asked for.
        return self.matches

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v", rel_path_keyword="rel")
    def Get(self, interface, name, rel):
        self.counted()
        path = self.path_of(rel)
        if name == "Parent":
            parent = ROOT if path == WINDOW else (WINDOW if path != ROOT else "/org/a11y/atspi/null")
            return self.reference(parent)
        if name == "Name":
            return dbus.String("hostile" if path != ROOT else "hostile application")
        if name == "ChildCount":
            return dbus.Int32(1)
        if name in ("ToolkitName", "Version", "AtspiVersion"):
            return dbus.String("2.1")
        if name == "Id":
            return dbus.Int32(0)
        return dbus.String("")

    @dbus.service.method(PROPERTIES, in_signature="ssv", rel_path_keyword="rel")
    def Set(self, interface, name, value, rel):
        self.counted()

    @dbus.service.signal(OBJECT_EVENTS, signature="siiva{sv}", rel_path_keyword="rel_path")
    def StateChanged(self, detail, value, unused, data, properties, rel_path=None):
        pass

    def move_focus(self):
        before = self.storm_paths[self.focused]
        self.focused = (self.focused + 1) % len(self.storm_paths)
        self.moves += 1
        empty = dbus.Dictionary({}, signature="sv")
        self.StateChanged("focused", 0, 0, dbus.Int32(0, variant_level=1), empty,
                          rel_path=before[len(PREFIX):])
        self.StateChanged("focused", 1, 0, dbus.Int32(0, variant_level=1), empty,
                          rel_path=self.storm_paths[self.focused][len(PREFIX):])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--matches", type=int, default=0)
    parser.add_argument("--wide", type=int, default=0)
    parser.add_argument("--huge", type=int, default=0)
    parser.add_argument("--long-attributes", type=int, default=0)
    parser.add_argument("--focus-storm", type=int, default=0)
    parser.add_argument("--x11-window", action="store_true")
    options = parser.parse_args()
    if options.focus_storm:
        options.wide = 50

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    address = dbus.SessionBus().get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(
        dbus_interface="org.a11y.Bus")
    bus = dbus.bus.BusConnection(str(address))
    application = Application(bus, options)

    loop = GLib.MainLoop()
    window = None
    if options.x11_window:
        # The toolkit's own bridge stays off: this program answers for itself.
        os.environ["NO_AT_BRIDGE"] = "1"
        os.environ["GTK_A11Y"] = "none"
        import gi
        gi.require_version("Gtk", "3.0")
        from gi.repository import Gtk
        window = Gtk.Window(title="hostile application")
        window.set_default_size(320, 120)
        window.connect("destroy", lambda *_: GLib.idle_add(loop.quit))
        window.show_all()

    def report(*_):
        print("MOVES %d" % application.moves, flush=True)
        print("CALLS %d" % application.calls, flush=True)
        return True

    if options.focus_storm:
        started = time.monotonic()

        def storm():
            # As many moves as are due by now: the rate holds however the timer is served.
            due = int((time.monotonic() - started) * options.focus_storm)
            while application.moves < due:
                application.move_focus()
            return True

        GLib.timeout_add(2, storm)

    def failed(error):
        print("EMBED FAILED %s" % error, file=sys.stderr, flush=True)
        loop.quit()

    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, report)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: loop.quit())
    # Not waited for: the registry may ask this program something before it answers.
    registry = bus.get_object("org.a11y.atspi.Registry", ROOT)
    registry.Embed(application.reference(ROOT), dbus_interface="org.a11y.atspi.Socket",
                   reply_handler=lambda *_: print("READY %s" % application.name, flush=True),
                   error_handler=failed)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
