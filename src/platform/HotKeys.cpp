/*
 * Keeps hot keys in a map and simulates presses through OnHotKey.
 */
#include "HotKeys.h"

#include <vector>

namespace platform {

bool FakeHotKeys::Register(int id, uint32_t keysym)
{
    if (keysym == FTaken || FKeys.count(id))
        return false;
    FKeys[id] = keysym;
    return true;
}

void FakeHotKeys::Press(uint32_t keysym)
{
    // Ids are copied first because a handler may register or unregister keys, changing FKeys
    // mid-loop.
    std::vector<int> ids;
    for (const auto &[id, key] : FKeys)
        if (key == keysym)
            ids.push_back(id);
    for (int id : ids)
        if (OnHotKey)
            OnHotKey(id);
}

}  // namespace platform
