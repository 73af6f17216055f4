#!/usr/bin/python3
# A GTK 3 window for the accessibility tests: a text field and three buttons in
# a column, at a fixed place. Once it is on the screen and the field has the
# focus it prints one line per control, "<name> x y width height", its box in
# the screen's device pixels as the window system places it, then "ready".
# A line "quit" on standard input ends it.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def box(widget):
    window = widget.get_window()
    scale = widget.get_scale_factor()
    alloc = widget.get_allocation()
    ox, oy = window.get_origin()[1:]
    # A widget without a window of its own is placed in its parent's window.
    return (
        (ox + alloc.x) * scale,
        (oy + alloc.y) * scale,
        alloc.width * scale,
        alloc.height * scale,
    )


def main():
    window = Gtk.Window(title="glimra-a11y-gtk")
    window.move(40, 60)
    column = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=12)
    column.set_border_width(12)
    field = Gtk.Entry()
    field.set_width_chars(30)
    column.pack_start(field, False, False, 0)
    controls = [("field", field)]
    for i in range(1, 4):
        button = Gtk.Button(label="Button %d" % i)
        column.pack_start(button, False, False, 0)
        controls.append(("button%d" % i, button))
    window.add(column)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    window.present()

    def report():
        if not field.has_focus():
            field.grab_focus()
            return True
        for name, widget in controls:
            print(name, *box(widget), flush=True)
        print("ready", flush=True)
        return False

    # The window system places the window once it is mapped; report then.
    GLib.timeout_add(300, report)

    def on_input(channel, condition):
        line = channel.readline()
        if not line or line.strip() == "quit":
            Gtk.main_quit()
            return False
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_input)
    Gtk.main()


main()
