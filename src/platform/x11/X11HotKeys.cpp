// Hot keys as passive grabs on the root window.
//
// A key is grabbed with its own modifiers (none for most keys) once alone
// and once with every combination of the lock modifiers (NumLock, CapsLock,
// ScrollLock), so it works whatever lock is on. A grab that another client
// holds fails with BadAccess: the requests are checked, so the error is seen
// here and never reaches Qt's error handler, and the key's partial grabs are
// undone.
//
// Grabs name key codes and modifier bits, and a new keyboard layout or key
// map (setxkbmap, xmodmap) can move a key to another code or a modifier to
// another bit: the server then reports the change (XKB's new-keyboard and map
// notifications on a connection that uses XKB, as Qt's does, and
// MappingNotify otherwise), and every registered key is grabbed again under
// its new code and modifiers, its old grabs released.

#include "HotKeys.h"
#include "X11Display.h"
#include "X11Platform.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// xkb.h names a member "explicit", a C++ keyword.
#define explicit xkbExplicit
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr uint32_t KeysymNumLock = 0xFF7F;
constexpr uint32_t KeysymScrollLock = 0xFF14;
constexpr uint32_t KeysymAlt = 0xFFE9;    // Alt_L
constexpr uint32_t KeysymSuper = 0xFFEB;  // Super_L

// The server's key map, read once for a series of look-ups.
class KeySymbols {
public:
    explicit KeySymbols(xcb_connection_t *c) : FSymbols(xcb_key_symbols_alloc(c)) {}
    ~KeySymbols()
    {
        if (FSymbols)
            xcb_key_symbols_free(FSymbols);
    }
    KeySymbols(const KeySymbols &) = delete;
    KeySymbols &operator=(const KeySymbols &) = delete;

    // The first key code that gives `keysym`; 0 when none does.
    xcb_keycode_t Keycode(uint32_t keysym) const
    {
        if (!FSymbols)
            return 0;
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(FSymbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }

private:
    xcb_key_symbols_t *FSymbols;
};

class X11HotKeys final : public HotKeys, public QAbstractNativeEventFilter {
public:
    X11HotKeys(xcb_connection_t *c, xcb_window_t root) : FConn(c), FRoot(root)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
        WatchKeyboardChanges();
    }

    ~X11HotKeys() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
        for (const auto &entry : FKeys)
            Ungrab(entry.second);
        xcb_flush(FConn);
    }

    bool Register(int id, uint32_t keysym, uint32_t modifiers) override
    {
        FLastFailure = Failure::Other;
        if (FKeys.count(id))
            return false;
        KeySymbols symbols(FConn);
        ReadLockMasks(symbols);
        Key key{keysym, modifiers, symbols.Keycode(keysym), 0, {}};
        if (!key.keycode || !ModifierMask(symbols, modifiers, key.held))
            return false;
        // A grab refused with BadAccess: another client holds the key.
        bool held = false;
        if (!Grab(key, &held)) {
            FLastFailure = held ? Failure::HeldByAnother : Failure::Other;
            return false;
        }
        FKeys[id] = key;
        FLastFailure = Failure::None;
        return true;
    }

    void Unregister(int id) override
    {
        const auto it = FKeys.find(id);
        if (it == FKeys.end())
            return;
        const Key key = it->second;
        FKeys.erase(it);
        Ungrab(key);
        xcb_flush(FConn);
    }

    bool IsRegistered(int id) const override { return FKeys.count(id) != 0; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const uint8_t type = event->response_type & ~0x80;
        // Keyboard changes are Qt's business too: never consumed.
        if (IsKeyboardChange(event)) {
            Regrab();
            return false;
        }
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
        if (key->event != FRoot)
            return false;
        if (type != XCB_KEY_PRESS)
            return IsOurs(key->detail);
        // A grab fires only for the modifiers it was made with, so the
        // modifiers held (lock keys and buttons aside) tell which of the
        // key's registrations was pressed.
        uint16_t lockBits = 0;
        for (uint16_t m : FLockMasks)
            lockBits |= m;
        const uint16_t held = key->state & 0xFF & ~lockBits;
        // A held key repeats its press, and each counts, as with any hot
        // key. Esc stops tracking at its first press and is released then,
        // so its repeats no longer count. Ids are looked up afresh for each
        // report: a handler may unregister keys.
        std::vector<int> pressed;
        for (const auto &[id, k] : FKeys)
            if (k.keycode && k.keycode == key->detail && k.held == held)
                pressed.push_back(id);
        for (int id : pressed)
            if (FKeys.count(id) && OnHotKey)
                OnHotKey(id);
        return !pressed.empty();
    }

private:
    struct Key {
        uint32_t keysym;
        uint32_t flags;                   // the KeyModifier flags registered
        xcb_keycode_t keycode;            // 0 while the key has no code
        uint16_t held;                    // the modifier bits of the combination
        std::vector<uint16_t> modifiers;  // with each lock combination: the grabs
    };

    bool IsOurs(xcb_keycode_t keycode) const
    {
        for (const auto &entry : FKeys)
            if (entry.second.keycode && entry.second.keycode == keycode)
                return true;
        return false;
    }

    // Grabs `key.keycode` with its modifiers and each lock combination, and
    // records the grabs in `key`. When the server refuses any of them, the
    // ones that succeeded are undone and `key` keeps none: false, with
    // `held` (where given) set when a refusal was BadAccess, another client
    // holding the key.
    bool Grab(Key &key, bool *held = nullptr)
    {
        std::vector<uint16_t> combinations = LockCombinations();
        for (uint16_t &mods : combinations)
            mods |= key.held;
        std::vector<xcb_void_cookie_t> cookies;
        for (uint16_t mods : combinations)
            cookies.push_back(xcb_grab_key_checked(FConn, 0, FRoot, mods, key.keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        bool refused = false;
        for (xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t *error = xcb_request_check(FConn, cookie)) {
                refused = true;
                if (held && error->error_code == XCB_ACCESS)
                    *held = true;
                std::free(error);
            }
        }
        key.modifiers = combinations;
        if (refused) {
            // Ungrabbing a combination another client holds leaves it
            // alone: this undoes exactly the ones that succeeded.
            Ungrab(key);
            key.modifiers.clear();
            xcb_flush(FConn);
            return false;
        }
        return true;
    }

    // Asks the server for XKB's reports of a new keyboard and of key map
    // changes on Qt's connection, which has taken XKB into use; a server
    // without XKB sends MappingNotify to every client unasked. Only these two
    // selections are touched: Qt's own stay as they are.
    void WatchKeyboardChanges()
    {
        const xcb_query_extension_reply_t *xkb = xcb_get_extension_data(FConn, &xcb_xkb_id);
        if (!xkb || !xkb->present)
            return;
        FXkbEvent = xkb->first_event;
        const uint16_t events =
            XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        const uint16_t parts = XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
        xcb_xkb_select_events_details_t details{};
        // Checked: a connection that has not taken XKB into use refuses it,
        // and the refusal must not reach Qt's error handler.
        std::free(xcb_request_check(
            FConn, xcb_xkb_select_events_aux_checked(FConn, XCB_XKB_ID_USE_CORE_KBD, events, 0,
                                                     XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY, parts,
                                                     parts, &details)));
    }

    bool IsKeyboardChange(const xcb_generic_event_t *event) const
    {
        const uint8_t type = event->response_type & ~0x80;
        if (type == XCB_MAPPING_NOTIFY) {
            const uint8_t request =
                reinterpret_cast<const xcb_mapping_notify_event_t *>(event)->request;
            return request == XCB_MAPPING_KEYBOARD || request == XCB_MAPPING_MODIFIER;
        }
        if (FXkbEvent && type == FXkbEvent) {
            // XKB's events share one code; the second byte tells them apart.
            const uint8_t xkbType = reinterpret_cast<const uint8_t *>(event)[1];
            return xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY;
        }
        return false;
    }

    // After a keyboard change: every registered key under the code and
    // modifier bits it has now. All old grabs go first, so two keys of ours
    // that swapped codes are both grabbed again. A key that no longer has a
    // code or modifier, or whose new combination another client holds,
    // stays registered without a grab until a later change gives it one.
    void Regrab()
    {
        KeySymbols symbols(FConn);
        const std::vector<uint16_t> oldLocks = FLockMasks;
        ReadLockMasks(symbols);
        bool changed = FLockMasks != oldLocks;
        std::map<int, std::pair<xcb_keycode_t, uint16_t>> now;
        for (const auto &[id, key] : FKeys) {
            uint16_t held = 0;
            const xcb_keycode_t code = symbols.Keycode(key.keysym);
            const bool known = code && ModifierMask(symbols, key.flags, held);
            now[id] = {known ? code : xcb_keycode_t(0), held};
            changed = changed || now[id].first != key.keycode || held != key.held;
        }
        if (!changed)
            return;
        for (auto &entry : FKeys) {
            Ungrab(entry.second);
            entry.second.modifiers.clear();
        }
        for (auto &[id, key] : FKeys) {
            key.keycode = now[id].first;
            key.held = now[id].second;
            if (key.keycode && !Grab(key))
                key.keycode = 0;
        }
        xcb_flush(FConn);
    }

    // The X modifier bits of the KeyModifier flags in `modifiers`; false
    // when the keyboard map has no key for one of them. Shift and Control
    // have fixed bits; Alt and Super lie where the map puts their keys.
    bool ModifierMask(const KeySymbols &symbols, uint32_t modifiers, uint16_t &mask)
    {
        mask = 0;
        if (modifiers & ShiftModifier)
            mask |= XCB_MOD_MASK_SHIFT;
        if (modifiers & ControlModifier)
            mask |= XCB_MOD_MASK_CONTROL;
        for (const auto &[flag, keysym] :
             {std::pair{AltModifier, KeysymAlt}, std::pair{SuperModifier, KeysymSuper}}) {
            if (!(modifiers & flag))
                continue;
            const uint16_t bit = ModifierBitOf(symbols.Keycode(keysym));
            if (!bit)
                return false;
            mask |= bit;
        }
        return (modifiers &
                ~uint32_t(ShiftModifier | ControlModifier | AltModifier | SuperModifier)) == 0;
    }

    // The modifier bit among Mod1 to Mod5 that `keycode` sets; 0 for none.
    uint16_t ModifierBitOf(xcb_keycode_t keycode)
    {
        if (!keycode)
            return 0;
        xcb_get_modifier_mapping_reply_t *map =
            xcb_get_modifier_mapping_reply(FConn, xcb_get_modifier_mapping(FConn), nullptr);
        if (!map)
            return 0;
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(map);
        const int perModifier = map->keycodes_per_modifier;
        uint16_t bit = 0;
        for (int mod = 3; mod < 8 && !bit; ++mod)
            for (int i = 0; i < perModifier && !bit; ++i)
                if (codes[mod * perModifier + i] == keycode)
                    bit = uint16_t(1u << mod);
        std::free(map);
        return bit;
    }

    // The modifier bits of NumLock and ScrollLock depend on the keyboard
    // map; CapsLock is always Lock.
    void ReadLockMasks(const KeySymbols &symbols)
    {
        FLockMasks = {XCB_MOD_MASK_LOCK};
        const xcb_keycode_t numLock = symbols.Keycode(KeysymNumLock);
        const xcb_keycode_t scrollLock = symbols.Keycode(KeysymScrollLock);
        xcb_get_modifier_mapping_reply_t *map =
            xcb_get_modifier_mapping_reply(FConn, xcb_get_modifier_mapping(FConn), nullptr);
        if (!map)
            return;
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(map);
        const int perModifier = map->keycodes_per_modifier;
        for (int mod = 0; mod < 8; ++mod) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = codes[mod * perModifier + i];
                const uint16_t mask = uint16_t(1u << mod);
                if (code && (code == numLock || code == scrollLock) && mask != XCB_MOD_MASK_LOCK) {
                    bool known = false;
                    for (uint16_t m : FLockMasks)
                        known = known || m == mask;
                    if (!known)
                        FLockMasks.push_back(mask);
                }
            }
        }
        std::free(map);
    }

    std::vector<uint16_t> LockCombinations() const
    {
        std::vector<uint16_t> result;
        const size_t n = FLockMasks.size();
        for (size_t bits = 0; bits < (size_t(1) << n); ++bits) {
            uint16_t mods = 0;
            for (size_t i = 0; i < n; ++i)
                if (bits & (size_t(1) << i))
                    mods |= FLockMasks[i];
            result.push_back(mods);
        }
        return result;
    }

    void Ungrab(const Key &key)
    {
        if (!key.keycode)
            return;
        for (uint16_t mods : key.modifiers)
            xcb_ungrab_key(FConn, key.keycode, FRoot, mods);
    }

    xcb_connection_t *FConn;
    xcb_window_t FRoot;
    std::vector<uint16_t> FLockMasks{XCB_MOD_MASK_LOCK};
    std::map<int, Key> FKeys;
    uint8_t FXkbEvent = 0;  // the code of XKB's events; 0 without XKB
};

}  // namespace

std::unique_ptr<HotKeys> CreateX11HotKeys()
{
    const X11Display display = QtX11Display();
    return display ? std::make_unique<X11HotKeys>(display.connection, display.screen->root)
                   : nullptr;
}

}  // namespace platform
