// glimra-mapwait: starts a program and reports the milliseconds from its start
// until the server maps a top-level window with the given title.
//
//   glimra-mapwait TITLE TIMEOUT_MS PROGRAM [ARGS...]
//
// Prints "<ms>" and exits 0; exits 1 when the window did not appear in time.
// The program is stopped (SIGTERM) once the window is mapped.

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Deleter for what libxcb hands back: replies are malloc'ed, so they must go to free(), not
// delete.
struct Free {
    void operator()(void *p) const { std::free(p); }
};

// Asks the server and waits for the answer. The length 256 counts 4-byte units, so at most 1024
// bytes of title come back. A window without the property, or one already destroyed, gives an
// empty string.
std::string Title(xcb_connection_t *c, xcb_window_t w)
{
    std::unique_ptr<xcb_get_property_reply_t, Free> r(xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        nullptr));
    if (!r || xcb_get_property_value_length(r.get()) <= 0)
        return {};
    return std::string(static_cast<const char *>(xcb_get_property_value(r.get())),
                       size_t(xcb_get_property_value_length(r.get())));
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s TITLE TIMEOUT_MS PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    const int timeoutMs = std::atoi(argv[2]);

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "mapwait: cannot connect to the X server\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Selected before the fork, and the check waits for the server's answer, so even the program's
    // earliest map is reported.
    xcb_generic_error_t *error = xcb_request_check(
        c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask));
    if (error) {
        std::free(error);
        std::fprintf(stderr, "mapwait: cannot watch the root window\n");
        return 2;
    }

    // Taken before fork(), so the figure includes process creation and exec.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // The program's own messages would mix with the figures.
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        execvp(argv[3], argv + 3);
        // Reached only when exec fails. _exit skips the parent's exit handlers and stdio buffers
        // copied by fork; the parent then simply runs into the timeout.
        _exit(127);
    }
    if (pid < 0)
        return 2;

    // Negative means not seen yet; it ends the loop and later picks the exit code.
    double ms = -1;
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    while (ms < 0) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        if (elapsed > timeoutMs)
            break;
        xcb_generic_event_t *event = xcb_poll_for_event(c);
        if (!event) {
            if (xcb_connection_has_error(c))
                break;
            // Sleep only once xcb's queue is empty: events read in while Title() waits for its
            // reply no longer make the socket readable. The 10 ms cap brings the loop back to the
            // timeout check.
            poll(&p, 1, 10);
            continue;
        }
        // The top bit only marks events sent by another client.
        if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
            // Stamped before Title(), whose round trip would otherwise count.
            const auto stamp = std::chrono::steady_clock::now();
            const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
            if (Title(c, map->window) == title)
                ms = std::chrono::duration<double, std::milli>(stamp - start).count();
        }
        std::free(event);
    }

    // Also done after a timeout; waitpid then blocks until the program has ended.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    xcb_disconnect(c);
    if (ms < 0) {
        std::fprintf(stderr, "mapwait: no window \"%s\" within %d ms\n", title.c_str(), timeoutMs);
        return 1;
    }
    std::printf("%.1f\n", ms);
    return 0;
}
