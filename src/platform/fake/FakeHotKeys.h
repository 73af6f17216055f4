#pragma once
// Hot keys in memory, for tests.

#include "FocusKeys.h"
#include "HotKeys.h"

#include <cstdint>
#include <map>
#include <memory>

namespace platform {

// Hot keys without a keyboard, for tests: Press() stands for a key press.
class FakeHotKeys final : public HotKeys {
public:
    FakeHotKeys();
    ~FakeHotKeys() override;

    bool Register(int id, uint32_t keysym, uint32_t modifiers) override;
    void Unregister(int id) override;
    bool IsRegistered(int id) const override { return FKeys.count(id) != 0; }

    // A combination that another program holds: registering it fails.
    void SetTaken(uint32_t keysym, uint32_t modifiers = NoModifier)
    {
        FTaken = {keysym, modifiers};
    }
    // Every combination is held by another program, as a second Glimra
    // finds the keys of the first: registering any fails.
    void SetHeldByAnother(bool on) { FHeldByAnother = on; }
    // A desktop without desktop-wide keys: registered keys work while this
    // program has the focus (FocusKeys), Press() reaches nothing, and the
    // first registration says so through OnNotice.
    void SetGlobal(bool on) { FGlobal = on; }
    // Presses `keysym` with `modifiers` held in another program: reports
    // every id that exact combination is registered under.
    void Press(uint32_t keysym, uint32_t modifiers = NoModifier);

private:
    std::map<int, KeyCombination> FKeys;
    KeyCombination FTaken;
    bool FGlobal = true;
    bool FHeldByAnother = false;
    bool FNoticeGiven = false;
    std::unique_ptr<FocusKeys> FFocusKeys;
};

}  // namespace platform
