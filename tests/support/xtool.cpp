// glimra-xtool: small X chores for the demo and the end-to-end tests.
//   glimra-xtool pattern             the test picture as the root background
//   glimra-xtool shot TITLE FILE     saves the top-level window whose title is
//                                    TITLE, frame included, as a PNG picture
//   glimra-xtool wander SECONDS [RATE]
//                                    moves the pointer RATE times a second
//                                    (default ten) through XTest, from one
//                                    connection
//   glimra-xtool area X Y W H FILE   saves a rectangle of the screen as a PNG
//                                    picture (several windows side by side)

#include "XServer.h"

#include <QImage>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

struct Free {
    void operator()(void *p) const { std::free(p); }
};

std::string WindowTitle(xcb_connection_t *c, xcb_window_t w)
{
    auto atom = [&](const char *name) {
        std::unique_ptr<xcb_intern_atom_reply_t, Free> r(xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
        return r ? r->atom : xcb_atom_t(XCB_NONE);
    };
    for (xcb_atom_t property : {atom("_NET_WM_NAME"), xcb_atom_t(XCB_ATOM_WM_NAME)}) {
        std::unique_ptr<xcb_get_property_reply_t, Free> r(xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr));
        if (r && xcb_get_property_value_length(r.get()) > 0)
            return std::string(static_cast<const char *>(xcb_get_property_value(r.get())),
                               size_t(xcb_get_property_value_length(r.get())));
    }
    return {};
}

// Depth-first search for a mapped window with the title.
xcb_window_t FindWindow(xcb_connection_t *c, xcb_window_t w, const std::string &title)
{
    if (WindowTitle(c, w) == title) {
        std::unique_ptr<xcb_get_window_attributes_reply_t, Free> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
            return w;
    }
    std::unique_ptr<xcb_query_tree_reply_t, Free> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    if (!tree)
        return XCB_NONE;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        if (xcb_window_t found = FindWindow(c, children[i], title))
            return found;
    return XCB_NONE;
}

int Area(testsupport::XClient &x, int left, int top, int width, int height, const char *file);

int Shot(testsupport::XClient &x, const std::string &title, const char *file)
{
    xcb_connection_t *c = x.Connection();
    xcb_window_t w = FindWindow(c, x.Root(), title);
    if (!w) {
        std::fprintf(stderr, "glimra-xtool: no window titled \"%s\"\n", title.c_str());
        return 1;
    }
    // Climb to the child of the root: the window manager's frame, if any.
    for (;;) {
        std::unique_ptr<xcb_query_tree_reply_t, Free> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        if (!tree || tree->parent == x.Root() || tree->parent == XCB_NONE)
            break;
        w = tree->parent;
    }
    std::unique_ptr<xcb_get_geometry_reply_t, Free> g(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    if (!g)
        return 1;
    return Area(x, g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width,
                file);
}

int Area(testsupport::XClient &x, int left, int top, int width, int height, const char *file)
{
    xcb_connection_t *c = x.Connection();
    if (width <= 0 || height <= 0)
        return 1;
    std::unique_ptr<xcb_get_image_reply_t, Free> image(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.Root(), int16_t(left),
                                          int16_t(top), uint16_t(width), uint16_t(height), ~0u),
                            nullptr));
    if (!image)
        return 1;
    const QImage picture(xcb_get_image_data(image.get()), width, height, width * 4,
                         QImage::Format_RGB32);
    if (!picture.save(QString::fromLocal8Bit(file), "PNG")) {
        std::fprintf(stderr, "glimra-xtool: cannot write %s\n", file);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    testsupport::XClient x;
    if (!x.Connected()) {
        std::fprintf(stderr, "glimra-xtool: no X display\n");
        return 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "pattern") == 0)
        return x.ShowPattern() ? 0 : 1;
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "wander") == 0) {
        const int rate = argc == 4 ? std::max(1, std::min(1000, std::atoi(argv[3]))) : 10;
        const int steps = std::atoi(argv[2]) * rate;
        for (int i = 0; i < steps; ++i) {
            x.MovePointer(900 + (i * 7) % 600, 400 + (i * 5) % 400);
            usleep(useconds_t(1000000 / rate));
        }
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "shot") == 0)
        return Shot(x, argv[2], argv[3]);
    if (argc == 7 && std::strcmp(argv[1], "area") == 0)
        return Area(x, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                    std::atoi(argv[5]), argv[6]);
    std::fprintf(stderr,
                 "usage: glimra-xtool pattern | wander SECONDS [RATE] | shot TITLE FILE.png | "
                 "area X Y W H FILE.png\n");
    return 2;
}
