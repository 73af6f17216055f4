#!/usr/bin/python3
"""GTK 3 widgets in Adwaita, light and dark, captured from the X server.

Writes OUTDIR/gtk-<scale>x.tsv and its pictures in the walks form that
bench_spacing reads (see bench_spacing.cpp): every widget drawn without text,
each walk from a widget's face to the side of the border that should stop the
Inspector's spacing. Run under an X server (gtk.sh starts an Xvfb) with
GDK_SCALE set to the device pixel ratio. Python's own gi bindings, Debian's
python3-gi and gir1.2-gtk-3.0.
"""

import os
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GObject, Gtk  # noqa: E402

BAND = 3  # logical pixels either side of a border's outer line, as for Qt
BLANK = " " * 12

out_dir = sys.argv[1]
scale = int(os.environ.get("GDK_SCALE", "1"))
settings = Gtk.Settings.get_default()
settings.set_property("gtk-theme-name", "Adwaita")
settings.set_property("gtk-enable-animations", False)
settings.set_property("gtk-cursor-blink", False)


def settle(rounds=30):
    for _ in range(rounds):
        while Gtk.events_pending():
            Gtk.main_iteration_do(False)
        time.sleep(0.01)


class Rect:
    def __init__(self, x, y, w, h):
        self.x, self.y, self.w, self.h = x, y, w, h

    def centre(self):
        return (self.x + (self.w - 1) // 2, self.y + (self.h - 1) // 2)

    def adjusted(self, dx1, dy1, dx2, dy2):
        return Rect(self.x + dx1, self.y + dy1, self.w - dx1 + dx2, self.h - dy1 + dy2)

    def edge(self, side):
        """The outermost line on `side`, in device pixels."""
        if side == "L":
            return self.x * scale
        if side == "R":
            return (self.x + self.w) * scale - 1
        if side == "U":
            return self.y * scale
        return (self.y + self.h) * scale - 1


def geometry(widget, canvas):
    x, y = widget.translate_coordinates(canvas, 0, 0)
    return Rect(x, y, widget.get_allocated_width(), widget.get_allocated_height())


class Writer:
    def __init__(self, source):
        self.source = source
        self.prefix = source.replace("/", "-").replace(" ", "_")
        self.tsv = open(os.path.join(out_dir, f"gtk-{scale}x.tsv"), "a")

    def add(self, scene, window, walks, screen=False):
        """Captures `window` from the X server (with `screen`, the screen's
        area over it, popups included) and writes its walks: (widget, walk,
        dir, (x, y) start, target rect, side)."""
        window.queue_draw()
        settle()
        gdk_window = window.get_window()
        width, height = gdk_window.get_width(), gdk_window.get_height()
        if screen:
            gdk_window = Gdk.get_default_root_window()
        pixbuf = Gdk.pixbuf_get_from_window(gdk_window, 0, 0, width, height)
        name = f"gtk-{self.prefix}-{scene}.png"
        pixbuf.savev(os.path.join(out_dir, name), "png", [], [])
        for widget, walk, direction, start, target, side in walks:
            self.tsv.write(
                "\t".join(
                    str(v)
                    for v in (
                        self.source,
                        widget,
                        walk,
                        name,
                        direction,
                        start[0] * scale,
                        start[1] * scale,
                        target.edge(side),
                        BAND * scale,
                    )
                )
                + "\n"
            )
        self.tsv.flush()


def walks_to(widget, walk, start, target, dirs):
    return [(widget, walk, d, start, target, d) for d in dirs]


def canvas(width, height):
    window = Gtk.Window(type=Gtk.WindowType.TOPLEVEL)
    window.set_decorated(False)
    window.set_resizable(False)
    window.set_size_request(width, height)
    window.move(0, 0)
    fixed = Gtk.Fixed()
    window.add(fixed)
    return window, fixed


def place(fixed, widget, x, y, w=-1, h=-1):
    widget.set_size_request(w, h)
    fixed.put(widget, x, y)
    return widget


def show(window):
    window.show_all()
    settle()
    window.get_window().focus(Gdk.CURRENT_TIME)
    settle()


def render(dark):
    settings.set_property("gtk-application-prefer-dark-theme", dark)
    source = f"GTK Adwaita/{'dark' if dark else 'light'}/{scale}x"
    writer = Writer(source)

    # Buttons: plain, suggested (a dialog's default), pressed, hovered,
    # focused; a second one beside for the gap.
    for state in ("plain", "suggested", "pressed", "hovered", "focused"):
        window, fixed = canvas(376, 64)
        a = place(fixed, Gtk.Button(), 16, 16, 160, 32)
        b = place(fixed, Gtk.Button(), 200, 16, 160, 32)
        a.set_can_default(True)
        if state == "suggested":
            a.get_style_context().add_class("suggested-action")
        show(window)
        if state == "pressed":
            a.set_state_flags(Gtk.StateFlags.ACTIVE, False)
        elif state == "hovered":
            a.set_state_flags(Gtk.StateFlags.PRELIGHT, False)
        elif state == "focused":
            window.set_focus_visible(True)
            a.grab_focus()
        else:
            b.grab_focus()
            window.set_focus_visible(False)
        settle()
        ga, gb = geometry(a, window), geometry(b, window)
        walks = walks_to("button", state, ga.centre(), ga, "LRUD")
        if state == "plain":
            gap = (188, 32)
            walks += [
                ("gap", "between buttons", "L", gap, ga, "R"),
                ("gap", "between buttons", "R", gap, gb, "L"),
            ]
        writer.add("button-" + state, window, walks)
        window.destroy()

    # Entries, plain and focused (not editable, so that no text cursor
    # stands in the walk).
    for state in ("plain", "focused"):
        window, fixed = canvas(232, 64)
        entry = place(fixed, Gtk.Entry(), 16, 16, 200, -1)
        # The text cursor is drawn even where the entry takes no input: it
        # is made transparent so that it does not stand in the walks.
        caret = Gtk.CssProvider()
        caret.load_from_data(b"entry { caret-color: transparent; }")
        entry.get_style_context().add_provider(caret, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
        show(window)
        if state == "focused":
            entry.set_editable(False)
            window.set_focus_visible(True)
            entry.grab_focus()
        else:
            window.set_focus(None)
        settle()
        g = geometry(entry, window)
        writer.add("entry-" + state, window, walks_to("entry", state, g.centre(), g, "LRUD"))
        window.destroy()

    # A combo box: from its face left of the arrow.
    window, fixed = canvas(232, 64)
    combo = place(fixed, Gtk.ComboBoxText(), 16, 16, 200, -1)
    combo.append_text(BLANK)
    show(window)
    g = geometry(combo, window)
    face = (g.x + g.w // 3, g.centre()[1])
    writer.add("combobox", window, walks_to("combo box", "face", face, g, "LUD"))
    window.destroy()

    # Check and radio indicators, unchecked (the radio's group has another
    # one chosen): the indicator is a CSS node of its own, 14 pixels and a
    # 1-pixel border, centred in the label-less button.
    window, fixed = canvas(96, 56)
    check = place(fixed, Gtk.CheckButton(), 16, 16)
    radio = place(fixed, Gtk.RadioButton(), 56, 16)
    chosen = place(fixed, Gtk.RadioButton.new_from_widget(radio), 0, 0)
    chosen.set_active(True)
    show(window)
    walks = []
    for name, widget in (("check box", check), ("radio button", radio)):
        g = geometry(widget, window)
        cx, cy = g.x + g.w // 2, g.y + g.h // 2
        box = Rect(cx - 8, cy - 8, 16, 16)
        walks += walks_to(name, "indicator", (cx, cy), box, "LRUD")
    writer.add("indicators", window, walks)
    window.destroy()

    # A scale at 70 %: its slider, and its trough left of the slider.
    window, fixed = canvas(232, 64)
    scale_widget = Gtk.Scale.new_with_range(Gtk.Orientation.HORIZONTAL, 0, 100, 1)
    place(fixed, scale_widget, 16, 16, 200, -1)
    scale_widget.set_draw_value(False)
    scale_widget.set_value(70)
    show(window)
    g = geometry(scale_widget, window)
    trough = scale_widget.get_range_rect()
    # The slider is a round CSS node (18 pixels and a 1-pixel border in
    # Adwaita) centred on the value's place along the trough.
    start, end = scale_widget.get_slider_range()
    cx, cy = g.x + (start + end) // 2, g.y + trough.y + trough.height // 2
    knob = Rect(cx - 10, cy - 10, 20, 20)
    groove = Rect(g.x + trough.x, g.y + trough.y, trough.width, trough.height)
    in_groove = ((groove.x + knob.x) // 2, cy)
    walks = walks_to("scale", "slider", knob.centre(), knob, "LRUD")
    walks += [
        ("scale", "trough", "L", in_groove, groove, "L"),
        ("scale", "trough", "R", in_groove, knob, "L"),
    ]
    writer.add("scale", window, walks)
    window.destroy()

    # A progress bar at 60 %.
    window, fixed = canvas(232, 56)
    bar = place(fixed, Gtk.ProgressBar(), 16, 16, 200, -1)
    bar.set_fraction(0.6)
    show(window)
    g = geometry(bar, window)
    cy = g.centre()[1]
    fill_end = g.x + g.w * 60 // 100 - 1
    fill = Rect(g.x, g.y, fill_end - g.x + 1, g.h)
    in_fill, in_rest = ((g.x + fill_end) // 2, cy), ((fill_end + g.x + g.w) // 2, cy)
    walks = walks_to("progress bar", "fill", in_fill, fill, "LRUD")
    walks += walks_to("progress bar", "rest", in_rest, g, "RUD")
    walks.append(("progress bar", "rest", "L", in_rest, fill, "R"))
    writer.add("progressbar", window, walks)
    window.destroy()

    # A notebook of three blank tabs: the selected tab, one beside it and
    # the page. Adwaita draws no frame round a tab: the tab row is one
    # strip with a line under it (and the selected tab's mark above it).
    window, fixed = canvas(332, 172)
    notebook = place(fixed, Gtk.Notebook(), 16, 16, 300, 140)
    pages = []
    for _ in range(3):
        page = Gtk.Box()
        pages.append(page)
        notebook.append_page(page, Gtk.Label(label=BLANK))
    show(window)
    nb = geometry(notebook, window)
    page = geometry(pages[0], window)
    header = Rect(nb.x, nb.y, nb.w, page.y - nb.y)
    label = geometry(notebook.get_tab_label(pages[1]), window)
    walks = walks_to("tab", "unselected", label.centre(), header, "UD")
    walks += walks_to("tab pane", "", page.centre(), nb, "LRD")
    walks.append(("tab pane", "", "U", page.centre(), header, "D"))
    writer.add("tabs", window, walks)
    window.destroy()

    # A frame with a title, and a list's frame (a scrolled window with a
    # border) holding a tree view with column headers and a classic scroll
    # bar.
    window, fixed = canvas(432, 232)
    frame = place(fixed, Gtk.Frame(label="Group"), 16, 16, 180, 100)
    inside = Gtk.Box()
    frame.add(inside)
    scrolled = place(fixed, Gtk.ScrolledWindow(), 216, 16, 200, 200)
    scrolled.set_shadow_type(Gtk.ShadowType.IN)
    scrolled.set_overlay_scrolling(False)
    scrolled.set_policy(Gtk.PolicyType.NEVER, Gtk.PolicyType.ALWAYS)
    store = Gtk.ListStore(str, str)
    for _ in range(60):
        store.append(["", ""])
    tree = Gtk.TreeView(model=store)
    columns = []
    for i in range(2):
        column = Gtk.TreeViewColumn(BLANK, Gtk.CellRendererText(), text=i)
        column.set_expand(True)
        tree.append_column(column)
        columns.append(column)
    scrolled.add(tree)
    show(window)
    adjustment = scrolled.get_vadjustment()
    adjustment.set_value((adjustment.get_upper() - adjustment.get_page_size()) / 2)
    settle()
    fr = geometry(frame, window)
    box = geometry(inside, window)
    title = geometry(frame.get_label_widget(), window)
    # The frame's top line runs through the title's middle.
    top = Rect(fr.x, title.y + title.h // 2, fr.w, fr.h - title.h // 2)
    walks = walks_to("frame", "", box.centre(), fr, "LRD")
    walks.append(("frame", "", "U", box.centre(), top, "U"))
    sw = geometry(scrolled, window)
    section = geometry(columns[1].get_button(), window)
    view = geometry(tree, window)
    bar = scrolled.get_vscrollbar()
    sb = geometry(bar, window)
    walks += walks_to("header", "section", section.centre(), section, "LRUD")
    body = (section.x - 20, section.y + section.h + 40)
    walks += walks_to("item view", "below header", body, sw, "L")
    walks.append(("item view", "below header", "R", body, sb, "L"))
    walks.append(("item view", "below header", "U", body, section, "D"))
    trough = bar.get_range_rect()
    start, end = bar.get_slider_range()
    groove = Rect(sb.x + trough.x, sb.y + trough.y, trough.width, trough.height)
    handle = Rect(groove.x, sb.y + start, groove.w, end - start)
    walks += walks_to("scroll bar", "handle", handle.centre(), handle, "UD")
    in_groove = (handle.centre()[0], (groove.y + handle.y) // 2)
    walks += [("scroll bar", "groove", "U", in_groove, groove, "U"),
              ("scroll bar", "groove", "D", in_groove, handle, "U")]
    writer.add("frames", window, walks)
    window.destroy()

    # A menu with its second item selected and a separator above the last,
    # open over a window, and a tool tip over a button: both captured from
    # the screen as they lie over the window.
    window, fixed = canvas(300, 240)
    show(window)
    menu = Gtk.Menu()
    items = []
    for i in range(5):
        item = Gtk.SeparatorMenuItem() if i == 3 else Gtk.MenuItem(label=BLANK)
        menu.append(item)
        items.append(item)
    menu.set_size_request(200, -1)
    menu.show_all()
    at = Gdk.Rectangle()
    at.x, at.y, at.width, at.height = 16, 16, 1, 1
    corner = Gdk.Gravity.NORTH_WEST
    menu.popup_at_rect(window.get_window(), at, corner, corner, None)
    settle()
    menu.select_item(items[1])
    settle()
    popup = menu.get_toplevel()
    ox, oy = popup.get_window().get_origin()[1:]
    whole = Rect(ox, oy, popup.get_allocated_width(), popup.get_allocated_height())

    def in_screen(widget):
        x, y = widget.translate_coordinates(popup, 0, 0)
        return Rect(ox + x, oy + y, widget.get_allocated_width(), widget.get_allocated_height())

    first, active, separator, last = (in_screen(items[i]) for i in (0, 1, 3, 4))
    line = Rect(separator.x, separator.y + separator.h // 2, separator.w, 1)
    walks = walks_to("menu", "item", first.centre(), whole, "LRU")
    walks += walks_to("menu", "active item", active.centre(), active, "LRUD")
    walks += walks_to("menu", "last item", last.centre(), whole, "D")
    walks.append(("menu", "last item", "U", last.centre(), line, "D"))
    writer.add("menu", window, walks, screen=True)
    menu.popdown()
    window.destroy()
    settle()

    window, fixed = canvas(300, 160)
    target = place(fixed, Gtk.Button(), 16, 16, 60, 30)
    target.set_tooltip_text(BLANK + "\n" + BLANK + "\n" + BLANK)
    show(window)
    pointer = Gdk.Display.get_default().get_default_seat().get_pointer()
    pointer.warp(Gdk.Screen.get_default(), 30, 30)
    settle(10)
    # GTK shows the tip some time after the pointer last moved over the
    # button; it is looked for over a few seconds.
    tip = None
    for i in range(400):
        if i % 50 == 0:
            pointer.warp(Gdk.Screen.get_default(), 40 + i // 50, 32)
        settle(2)
        for top in Gtk.Window.list_toplevels():
            if top.get_visible() and GObject.type_name(top) == "GtkTooltipWindow":
                tip = top
        if tip:
            break
    if tip:
        settle()
        ox, oy = tip.get_window().get_origin()[1:]
        whole = Rect(ox, oy, tip.get_allocated_width(), tip.get_allocated_height())
        walks = walks_to("tool tip", "", whole.centre(), whole, "LRUD")
        writer.add("tooltip", window, walks, screen=True)
    else:
        print(f"{source}: no tool tip shown", file=sys.stderr)
    window.destroy()


render(False)
render(True)
