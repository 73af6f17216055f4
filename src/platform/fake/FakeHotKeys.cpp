#include "FakeHotKeys.h"

#include <vector>

namespace platform {

FakeHotKeys::FakeHotKeys() = default;
FakeHotKeys::~FakeHotKeys() = default;

bool FakeHotKeys::Register(int id, uint32_t keysym, uint32_t modifiers)
{
    const KeyCombination combination{keysym, modifiers};
    FLastFailure = Failure::Other;
    if (FKeys.count(id))
        return false;
    if (FHeldByAnother || combination == FTaken) {
        FLastFailure = Failure::HeldByAnother;
        return false;
    }
    FLastFailure = Failure::None;
    FKeys[id] = combination;
    if (!FGlobal) {
        if (!FFocusKeys)
            FFocusKeys = std::make_unique<FocusKeys>([this](int id) {
                if (OnHotKey)
                    OnHotKey(id);
            });
        FFocusKeys->Register(id, keysym, modifiers);
        if (!FNoticeGiven && OnNotice) {
            FNoticeGiven = true;
            OnNotice(FocusOnlyNotice());
        }
    }
    return true;
}

void FakeHotKeys::Unregister(int id)
{
    FKeys.erase(id);
    // Kept when empty: Esc unregisters every key from within its own report.
    if (FFocusKeys)
        FFocusKeys->Unregister(id);
}

void FakeHotKeys::Press(uint32_t keysym, uint32_t modifiers)
{
    if (!FGlobal)
        return;
    const KeyCombination pressed{keysym, modifiers};
    std::vector<int> ids;
    for (const auto &[id, key] : FKeys)
        if (key == pressed)
            ids.push_back(id);
    for (int id : ids)
        if (OnHotKey)
            OnHotKey(id);
}

}  // namespace platform
