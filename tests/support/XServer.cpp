/*
 * Starts an Xvfb child process and, over a separate xcb connection, plays the user and the other
 * programs on that display. The server object has to come first: its constructor waits for the
 * display number and puts it into DISPLAY, which XClient's constructor then connects to. Input,
 * drawing and key map methods end in a round trip, so the server has handled their requests when
 * they return. KeyPresses and SelectionText read the same event queue; SelectionText puts key
 * presses it meets into FPendingKeys, where KeyPresses starts.
 */
#include "XServer.h"

#include "Pattern.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <sched.h>
#include <sys/prctl.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <xcb/xcb.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

namespace testsupport {

bool CanUsePrivateIpc()
{
    // The attempt is made in a child because unshare changes the process that calls it; this
    // process keeps its IPC namespace whatever the answer.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(unshare(CLONE_NEWIPC) == 0 ? 0 : 1);
    int status = 0;
    // A failed fork gives false before waitpid is reached, and a child killed by a signal gives
    // false through WIFEXITED.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

XvfbServer::XvfbServer(int width, int height, const XvfbOptions &options)
{
    // The pipe carries the display number back: the child inherits fds[1], whose number follows
    // -displayfd, and this process reads from fds[0].
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(fds[1]);
    // -noreset: the server keeps its state when the last client leaves.
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd,    "-screen", "0",
                                     screen, "-nolisten",  "tcp", "-noreset"};
    args.insert(args.end(), options.args.begin(), options.args.end());
    // execvp wants an array of char pointers ended by a null. They point into the strings of
    // `args`, which must therefore stay unchanged from here on.
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    FPid = fork();
    if (FPid == 0) {
        close(fds[0]);
        // A test that dies (the program under test may abort it) takes its
        // server along.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Done in the child, so the server alone leaves the IPC namespace. _exit skips the exit
        // handlers and the unwritten stdio buffers that fork copied from the test.
        if (options.privateIpc && unshare(CLONE_NEWIPC) != 0)
            _exit(126);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    // With this copy of the write end open, read would never see the end of the pipe when Xvfb
    // exits early, and the loop below would sit out its timeout.
    close(fds[1]);
    if (FPid < 0) {
        close(fds[0]);
        return;
    }
    // The server writes its display number when it is ready for clients.
    std::string number;
    // The 20 seconds apply to each wait for a byte. The loop ends at the newline, at the end of
    // the pipe, on an error or on a timeout; "99\n" gives number "99" and display ":99".
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    // Without a number DISPLAY stays as it was and Running() is false, but FPid is kept so that
    // the destructor still ends the child.
    if (!number.empty()) {
        FDisplay = ":" + number;
        setenv("DISPLAY", FDisplay.c_str(), 1);
    }
}

XvfbServer::~XvfbServer()
{
    // The test matters after a failed pipe or fork: FPid is then -1, and kill(-1, ...) would
    // signal every process this user may signal. waitpid keeps the ended server from staying
    // behind as a zombie.
    if (FPid > 0) {
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
    }
}

XClient::XClient()
{
    int screenNumber = 0;
    // The null name makes xcb read DISPLAY. xcb_connect returns an object even on failure, which
    // is why the destructor disconnects without asking for the error state.
    FConn = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(FConn))
        return;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(FConn));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    FRoot = it.data->root;
    FWidth = it.data->width_in_pixels;
    FHeight = it.data->height_in_pixels;
    FDepth = it.data->root_depth;
}

XClient::~XClient()
{
    if (FConn)
        xcb_disconnect(FConn);
}

bool XClient::Connected() const { return FConn && !xcb_connection_has_error(FConn); }

bool XClient::ShowPattern()
{
    if (!Connected() || FDepth != 24)
        return false;
    const xcb_pixmap_t pixmap = xcb_generate_id(FConn);
    xcb_create_pixmap(FConn, uint8_t(FDepth), pixmap, FRoot, uint16_t(FWidth), uint16_t(FHeight));
    const xcb_gcontext_t gc = xcb_generate_id(FConn);
    xcb_create_gc(FConn, gc, pixmap, 0, nullptr);

    // Strips well below the core request limit of 256 KiB.
    const int rows = std::max(1, 200000 / (FWidth * 4));
    // At a width of 1920 a row takes 7680 bytes, so a strip has 26 rows (199680 bytes); a height
    // of 1080 takes 41 full strips and one of 14 rows. The lower bound of one row keeps the loop
    // advancing on very wide screens.
    std::vector<uint32_t> strip(size_t(FWidth) * size_t(rows));
    for (int y0 = 0; y0 < FHeight; y0 += rows) {
        const int n = std::min(rows, FHeight - y0);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < FWidth; ++x)
                strip[size_t(y) * size_t(FWidth) + size_t(x)] = PatternRgb(x, y0 + y);
        xcb_put_image(FConn, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(FWidth), uint16_t(n),
                      0, int16_t(y0), 0, uint8_t(FDepth), uint32_t(FWidth * n * 4),
                      reinterpret_cast<const uint8_t *>(strip.data()));
    }
    const uint32_t value = pixmap;
    xcb_change_window_attributes(FConn, FRoot, XCB_CW_BACK_PIXMAP, &value);
    // A new background is not painted by itself. Width and height 0 mean up to the window's far
    // edges, so this clears, and thereby repaints, the whole root window.
    xcb_clear_area(FConn, 0, FRoot, 0, 0, 0, 0);
    xcb_free_gc(FConn, gc);
    // The server keeps the pixmap alive for as long as it is the background, so the client's own
    // name for it can go.
    xcb_free_pixmap(FConn, pixmap);
    Sync();
    return true;
}

void XClient::MovePointer(int x, int y)
{
    // The detail 0 makes x and y absolute root coordinates instead of a relative move.
    xcb_test_fake_input(FConn, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, FRoot, int16_t(x),
                        int16_t(y), 0);
    Sync();
}

void XClient::WarpPointer(int x, int y)
{
    xcb_warp_pointer(FConn, XCB_NONE, FRoot, 0, 0, 0, 0, int16_t(x), int16_t(y));
    Sync();
}

void XClient::Key(uint8_t keycode, bool press)
{
    xcb_test_fake_input(FConn, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    Sync();
}

void XClient::Button(uint8_t button, bool press)
{
    xcb_test_fake_input(FConn, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button,
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    Sync();
}

uint8_t XClient::Keycode(uint32_t keysym)
{
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(FConn);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
    // The first code that carries the keysym is taken, and 0 stands for none. The table is
    // allocated anew in each call, so a change by SetKeysyms is seen.
    const uint8_t code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code;
}

std::vector<uint32_t> XClient::Keysyms(uint8_t keycode)
{
    std::vector<uint32_t> result;
    xcb_get_keyboard_mapping_reply_t *map =
        xcb_get_keyboard_mapping_reply(FConn, xcb_get_keyboard_mapping(FConn, keycode, 1), nullptr);
    if (!map)
        return result;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
    result.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map));
    std::free(map);
    return result;
}

void XClient::SetKeysyms(uint8_t keycode, std::vector<uint32_t> keysyms)
{
    // The entry keeps the server's present width: with 7 keysyms a code, a list of 2 is filled up
    // with five zeros (no symbol), and a longer one is cut to 7.
    const size_t perCode = std::max<size_t>(1, Keysyms(keycode).size());
    keysyms.resize(perCode, 0);
    xcb_change_keyboard_mapping(FConn, 1, keycode, uint8_t(perCode), keysyms.data());
    Sync();
}

uint8_t XClient::UnusedKeycode()
{
    const xcb_setup_t *setup = xcb_get_setup(FConn);
    // From the top down: the low codes are the ones keyboards have.
    for (int code = setup->max_keycode; code >= setup->min_keycode; --code) {
        const std::vector<uint32_t> syms = Keysyms(uint8_t(code));
        if (std::all_of(syms.begin(), syms.end(), [](uint32_t s) { return s == 0; }))
            return uint8_t(code);
    }
    return 0;
}

void XClient::Sync()
{
    // The server handles a connection's requests in order, so the reply to this cheap one proves
    // that the earlier ones are done. Its content is not used.
    std::free(xcb_get_input_focus_reply(FConn, xcb_get_input_focus(FConn), nullptr));
}

}  // namespace testsupport

namespace testsupport {

void XClient::CreateFocusWindow(int x, int y)
{
    FWindow = xcb_generate_id(FConn);
    // The values must stand in the order of their mask bits: background pixel first, then event
    // mask.
    const uint32_t values[] = {0xFFFFFF, XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(FConn, XCB_COPY_FROM_PARENT, FWindow, FRoot, int16_t(x), int16_t(y), 200, 100,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_map_window(FConn, FWindow);
    Sync();
    // X refuses the focus to a window that is not viewable, hence the mapping before it.
    xcb_set_input_focus(FConn, XCB_INPUT_FOCUS_POINTER_ROOT, FWindow, XCB_CURRENT_TIME);
    Sync();
}

std::vector<uint8_t> XClient::KeyPresses(size_t count, int waitMs)
{
    // Presses that SelectionText has set aside come first, which keeps the order of arrival.
    std::vector<uint8_t> keys = std::move(FPendingKeys);
    FPendingKeys.clear();
    const int fd = xcb_get_file_descriptor(FConn);
    for (int waited = 0; keys.size() < count && waited <= waitMs;) {
        // The queue is drained before sleeping: xcb may already have read events from the socket,
        // and poll would not report those. A waitMs of 0 still gets one such round.
        while (xcb_generic_event_t *event = xcb_poll_for_event(FConn)) {
            if ((event->response_type & ~0x80) == XCB_KEY_PRESS)
                keys.push_back(reinterpret_cast<xcb_key_press_event_t *>(event)->detail);
            std::free(event);
        }
        if (keys.size() >= count)
            break;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 20);
        waited += 20;
    }
    return keys;
}

bool XClient::GrabKey(uint8_t keycode)
{
    // The checked request waits for the server's verdict; a grab of the same key by another client
    // comes back as an error.
    xcb_generic_error_t *error =
        xcb_request_check(FConn, xcb_grab_key_checked(FConn, 0, FRoot, 0, keycode,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(error);
    return error == nullptr;
}

}  // namespace testsupport

namespace testsupport {

bool XClient::PointerPosition(int &x, int &y)
{
    xcb_query_pointer_reply_t *reply =
        xcb_query_pointer_reply(FConn, xcb_query_pointer(FConn, FRoot), nullptr);
    if (!reply)
        return false;
    x = reply->root_x;
    y = reply->root_y;
    std::free(reply);
    return true;
}

uint32_t XClient::Atom(const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        FConn, xcb_intern_atom(FConn, 0, uint16_t(std::strlen(name)), name), nullptr);
    const uint32_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

void XClient::EnsureWindow()
{
    if (FWindow)
        return;
    FWindow = xcb_generate_id(FConn);
    // Selections need a window to name as owner and to receive the answer, not a visible one, so
    // this one is input-only and stays unmapped.
    xcb_create_window(FConn, XCB_COPY_FROM_PARENT, FWindow, FRoot, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
}

bool XClient::OwnSelection(const char *name)
{
    EnsureWindow();
    const uint32_t selection = Atom(name);
    xcb_set_selection_owner(FConn, FWindow, selection, XCB_CURRENT_TIME);
    // The server reports no error when it ignores an ownership request, so the owner is read back.
    return SelectionOwned(name);
}

bool XClient::SelectionOwned(const char *name)
{
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(FConn, xcb_get_selection_owner(FConn, Atom(name)), nullptr);
    // Without the FWindow test, a client that has no window would count as the owner of an unowned
    // selection, as both ids are 0.
    const bool owner = reply && FWindow && reply->owner == FWindow;
    std::free(reply);
    return owner;
}

void XClient::RequestSelection(const char *name)
{
    EnsureWindow();
    xcb_convert_selection(FConn, FWindow, Atom(name), Atom("UTF8_STRING"), Atom("GLIMRA_TEST"),
                          XCB_CURRENT_TIME);
    // Flushing is enough: the answer comes from the selection's owner, so a round trip to the
    // server would not wait for it.
    xcb_flush(FConn);
}

bool XClient::SelectionText(std::string &text)
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(FConn)) {
        const uint8_t type = event->response_type & ~0x80;
        if (type == XCB_KEY_PRESS) {
            FPendingKeys.push_back(reinterpret_cast<xcb_key_press_event_t *>(event)->detail);
        } else if (type == XCB_SELECTION_NOTIFY) {
            auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(event);
            text.clear();
            if (notify->property != XCB_NONE) {
                // The 1 deletes the property once it has been read to its end, which leaves the
                // name free for the next answer. The length counts 32-bit units, so up to 4096
                // bytes are read.
                xcb_get_property_reply_t *reply =
                    xcb_get_property_reply(FConn,
                                           xcb_get_property(FConn, 1, FWindow, notify->property,
                                                            XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                           nullptr);
                if (reply)
                    text.assign(static_cast<const char *>(xcb_get_property_value(reply)),
                                size_t(xcb_get_property_value_length(reply)));
                std::free(reply);
            }
            std::free(event);
            return true;
        }
        std::free(event);
    }
    return false;
}

}  // namespace testsupport
