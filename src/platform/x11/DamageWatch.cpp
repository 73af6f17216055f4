#include "DamageWatch.h"
#include "X11Display.h"

#include <xcb/damage.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace platform {

std::unique_ptr<DamageWatch> DamageWatch::Create(xcb_window_t expectedRoot, bool shmAvailable)
{
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return nullptr;
    }
    std::unique_ptr<DamageWatch> watch(new DamageWatch(c, shmAvailable));
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem > 1; ++i)
        xcb_screen_next(&it);
    // Another server (the program told where to go otherwise than by
    // DISPLAY) would report other changes.
    if (!it.rem || it.data->root != expectedRoot)
        return nullptr;
    watch->FRoot = it.data->root;
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damage || !damage->present)
        return nullptr;
    // The extension must be told the version before its first use.
    XcbReply<xcb_damage_query_version_reply_t> version(xcb_damage_query_version_reply(
        c, xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr));
    if (!version)
        return nullptr;
    watch->FEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
    watch->FDamage = xcb_generate_id(c);
    // Bounding box: one report when the changed area grows beyond what
    // was reported, however busy the screen; AreaChanged repairs it.
    xcb_generic_error_t *error =
        xcb_request_check(c, xcb_damage_create_checked(c, watch->FDamage, watch->FRoot,
                                                       XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX));
    if (error) {
        std::free(error);
        watch->FDamage = 0;
        return nullptr;
    }
    watch->WatchMotion();
    return watch;
}

DamageWatch::~DamageWatch()
{
    FNotifier.reset();
    FShm.Release();
    if (FDamage)
        xcb_damage_destroy(FConn, FDamage);
    xcb_disconnect(FConn);
}

std::optional<QPoint> DamageWatch::CursorPos(bool fresh)
{
    TakeEvents(xcb_poll_for_event);
    const auto now = std::chrono::steady_clock::now();
    if (FPointer &&
        KnownPointerHolds(FInputOpcode.has_value(), FMaybeMoved, now - FPointerAsked, fresh) &&
        !xcb_connection_has_error(FConn))
        return FPointer;
    const xcb_query_pointer_cookie_t cookie = xcb_query_pointer(FConn, FRoot);
    XcbReply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(FConn, cookie, nullptr));
    if (!reply) {
        FPointer.reset();
        return std::nullopt;
    }
    // Events that came in with the reply and were made before the server
    // answered are in the answer already; one made after it is not.
    FMaybeMoved = false;
    FAnswered = cookie.sequence;
    TakeEvents(xcb_poll_for_queued_event);
    FAnswered.reset();
    FPointer = QPoint(reply->root_x, reply->root_y);
    FPointerAsked = now;
    return FPointer;
}

bool DamageWatch::Warp(QPoint p)
{
    if (xcb_connection_has_error(FConn))
        return false;
    xcb_warp_pointer(FConn, XCB_NONE, FRoot, 0, 0, 0, 0, int16_t(p.x()), int16_t(p.y()));
    xcb_flush(FConn);
    FMaybeMoved = true;
    return true;
}

bool DamageWatch::AreaChanged(std::span<const QRect> areas)
{
    // Reports that came in with the pointer's reply wait in the queue;
    // later ones, if any, are taken from the socket.
    TakeEvents(xcb_poll_for_event);
    if (xcb_connection_has_error(FConn))
        return true;
    const bool changed = FChanges.Take(areas);
    if (FReported) {
        // Empties the damage, so that the next change is reported again.
        xcb_damage_subtract(FConn, FDamage, XCB_NONE, XCB_NONE);
        xcb_flush(FConn);
        FReported = false;
    }
    return changed;
}

bool DamageWatch::WaitForChange(std::function<void()> changed)
{
    FWait = nullptr;
    TakeEvents(xcb_poll_for_event);
    if (!FInputOpcode || xcb_connection_has_error(FConn) || FMaybeMoved || FReported ||
        std::chrono::steady_clock::now() - FWoken < WakeSpacing) {
        CancelWait();
        return false;
    }
    EnsureNotifier();
    FWait = std::move(changed);
    // Left as it is when already on: switching it wakes the event loop.
    if (!FNotifier->isEnabled())
        FNotifier->setEnabled(true);
    return true;
}

void DamageWatch::EnsureNotifier()
{
    if (FNotifier)
        return;
    FNotifier =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(FConn), QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FNotifier.get(),
                     [this] { CheckWait(); });
}

void DamageWatch::CancelWait()
{
    FWait = nullptr;
    // The moves' watch keeps reading.
    if (FNotifier && !FMoves)
        FNotifier->setEnabled(false);
}

bool DamageWatch::WatchMoves(std::function<void()> moved)
{
    if (moved && !FInputOpcode)
        return false;
    FMoves = std::move(moved);
    FMotion = false;
    if (FMoves) {
        EnsureNotifier();
        if (!FNotifier->isEnabled())
            FNotifier->setEnabled(true);
    } else if (FNotifier && !FWait) {
        FNotifier->setEnabled(false);
    }
    return true;
}

void DamageWatch::WatchMotion()
{
    const xcb_query_extension_reply_t *input = xcb_get_extension_data(FConn, &xcb_input_id);
    if (!input || !input->present)
        return;
    XcbReply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(FConn, xcb_input_xi_query_version(FConn, 2, 2), nullptr));
    if (!version || version->major_version < 2 ||
        (version->major_version == 2 && version->minor_version < 2))
        return;
    const auto select = [this](uint32_t mask) {
        struct {
            xcb_input_event_mask_t head;
            uint32_t mask;
        } request{{XCB_INPUT_DEVICE_ALL, 1}, mask};
        xcb_generic_error_t *error = xcb_request_check(
            FConn, xcb_input_xi_select_events_checked(FConn, FRoot, 1, &request.head));
        std::free(error);
        return error == nullptr;
    };
    if (SelectRawEvents(select))
        FInputOpcode = input->major_opcode;
}

bool DamageWatch::SelectRawEvents(const std::function<bool(uint32_t mask)> &select)
{
    constexpr uint32_t touches = XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_BEGIN |
                                 XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_UPDATE |
                                 XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_END;
    // A server that refuses the touches still reports the motion.
    return select(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | touches) ||
           select(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION);
}

void DamageWatch::CheckWait()
{
    TakeEvents(xcb_poll_for_event);
    if (FWait && (FMaybeMoved || FReported || xcb_connection_has_error(FConn))) {
        const std::function<void()> done = std::move(FWait);
        CancelWait();
        FWoken = std::chrono::steady_clock::now();
        done();  // may start a new wait; nothing of this one is touched after
    }
    if (FMoves && FMotion && !xcb_connection_has_error(FConn)) {
        FMotion = false;
        const std::function<void()> moved = FMoves;
        moved();  // may end the watch
    }
}

void DamageWatch::TakeEvents(xcb_generic_event_t *(*next)(xcb_connection_t *))
{
    while (xcb_generic_event_t *event = next(FConn)) {
        const uint8_t type = event->response_type & 0x7F;
        // The server numbers an event with the last request it had
        // handled: one numbered before the pointer's query was made
        // before the answer.
        const bool afterAnswer = !FAnswered || int32_t(event->full_sequence - *FAnswered) >= 0;
        if (type == FEvent) {
            const auto *notify = reinterpret_cast<xcb_damage_notify_event_t *>(event);
            FChanges.Note(
                QRect(notify->area.x, notify->area.y, notify->area.width, notify->area.height));
            FReported = true;
            FMaybeMoved = FMaybeMoved || afterAnswer;
        } else if (type == XCB_GE_GENERIC && FInputOpcode &&
                   reinterpret_cast<xcb_ge_generic_event_t *>(event)->extension == *FInputOpcode) {
            FMaybeMoved = FMaybeMoved || afterAnswer;
            FMotion = true;
        } else {
            FChanges.NoteAll();
            FReported = true;
            FMaybeMoved = true;
        }
        std::free(event);
    }
}

}  // namespace platform
