#pragma once
// Keys pressed in this program's own windows, standing in for desktop-wide
// keys where the desktop has none.

#include "HotKeys.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace platform {

// Stands in for desktop-wide keys where the desktop has none: the registered
// keys, pressed with their modifiers in one of this program's windows, are
// reported and go no further, as a desktop-wide key would not reach the
// window either. Keys pressed in other programs are not seen.
class FocusKeys {
public:
    explicit FocusKeys(std::function<void(int id)> report);
    ~FocusKeys();
    FocusKeys(const FocusKeys &) = delete;
    FocusKeys &operator=(const FocusKeys &) = delete;

    void Register(int id, uint32_t keysym, uint32_t modifiers = NoModifier)
    {
        FKeys[id] = {keysym, modifiers};
    }
    void Unregister(int id) { FKeys.erase(id); }

private:
    class Filter;
    std::unique_ptr<Filter> FFilter;
    std::map<int, KeyCombination> FKeys;
    std::function<void(int id)> FReport;
};

}  // namespace platform
