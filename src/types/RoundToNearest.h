#pragma once
// A scope in which floating-point results round to nearest, ties to even, as
// exact arithmetic against published figures assumes; a caller that changed
// the rounding mode gets it back when the scope ends.

#include <cfenv>

class TRoundToNearest {
public:
    TRoundToNearest() noexcept : FSaved(std::fegetround())
    {
        if (FSaved != FE_TONEAREST)
            std::fesetround(FE_TONEAREST);
    }
    ~TRoundToNearest()
    {
        if (FSaved != FE_TONEAREST)
            std::fesetround(FSaved);
    }
    TRoundToNearest(const TRoundToNearest &) = delete;
    TRoundToNearest &operator=(const TRoundToNearest &) = delete;

private:
    int FSaved;
};
