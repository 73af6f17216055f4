#pragma once
// System-wide hot keys: a key that reaches this program whichever window has
// the keyboard focus, for as long as it is registered.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace platform {

// Key symbols of the keys the program registers (X11 keysym values).
inline constexpr uint32_t KeyEscape = 0xFF1B;
inline constexpr uint32_t KeyF10 = 0xFFC7;
inline constexpr uint32_t KeyF11 = 0xFFC8;

class HotKeys {
public:
    virtual ~HotKeys() = default;

    // Registers `keysym`, pressed without modifiers (lock keys such as NumLock
    // and CapsLock do not count), under `id`. False when the key is unknown or
    // another program holds it; nothing is registered then.
    virtual bool Register(int id, uint32_t keysym) = 0;
    // Releases the key registered under `id`; an unknown id is ignored.
    virtual void Unregister(int id) = 0;
    virtual bool IsRegistered(int id) const = 0;

    // Called with the id when a registered key is pressed, and again for
    // each auto-repeated press while it is held and still registered.
    std::function<void(int id)> OnHotKey;
};

// Hot keys as passive key grabs on the root window of Qt's X connection.
// Null when the application does not run on X11.
std::unique_ptr<HotKeys> CreateX11HotKeys();

// Hot keys without a keyboard, for tests: Press() stands for a key press.
class FakeHotKeys final : public HotKeys {
public:
    bool Register(int id, uint32_t keysym) override;
    void Unregister(int id) override { FKeys.erase(id); }
    bool IsRegistered(int id) const override { return FKeys.count(id) != 0; }

    // Keys that another program holds: registering them fails.
    void SetTaken(uint32_t keysym) { FTaken = keysym; }
    // Presses `keysym`: reports every id it is registered under.
    void Press(uint32_t keysym);

private:
    std::map<int, uint32_t> FKeys;
    uint32_t FTaken = 0;
};

}  // namespace platform
