// Where the picture shows a screen pixel.

#include "PictureMap.h"

#include <algorithm>
#include <cstdint>

namespace view {

std::pair<int, int> ShownBy(int from, int to, int start, int size, int picture)
{
    const auto firstShowing = [&](int i) {
        const int64_t index = std::clamp<int64_t>(int64_t(i) - start, 0, size);
        return int((index * picture + size - 1) / size);
    };
    return {firstShowing(from), firstShowing(to + 1)};
}

std::pair<int, int> SmoothShownBy(int from, int to, int start, int size, int picture)
{
    // d shows source pixel j when j - 1/2 <= d * (size - 1) / (picture - 1)
    // < j + 1/2: the first such d is ceil((2j - 1) (picture - 1) / (2 (size
    // - 1))), 0 for j = 0; the last picture pixel lies on the last source
    // pixel's centre.
    const auto firstShowing = [&](int i) {
        const int64_t j = std::clamp<int64_t>(int64_t(i) - start, 0, size);
        if (j == 0)
            return 0;
        if (j == size)
            return picture;
        const int64_t num = (2 * j - 1) * (int64_t(picture) - 1);
        const int64_t den = 2 * (int64_t(size) - 1);
        return int(std::min<int64_t>((num + den - 1) / den, picture));
    };
    return {firstShowing(from), firstShowing(to + 1)};
}

}  // namespace view
