#pragma once
// One table of what a screen learns of its changes and what it then answers
// when asked, for every screen that keeps a change ledger.

#include <QRect>

#include <ostream>
#include <vector>

namespace ledgercases {

// One thing that happens to a screen: a change it learns of, or a question.
struct Step {
    enum Kind {
        Note,     // `rect` changed
        NoteAll,  // anything may have changed
        Take,     // asks about `areas` and forgets: `answer` expected
        Peek,     // asks about `areas` and keeps: `answer` expected
    } kind;
    QRect rect;
    std::vector<QRect> areas;
    bool answer = false;
};

inline Step Changed(QRect r) { return {Step::Note, r, {}, false}; }
inline Step ChangedAll() { return {Step::NoteAll, {}, {}, false}; }
inline Step Taken(std::vector<QRect> areas, bool answer) { return {Step::Take, {}, areas, answer}; }
inline Step Peeked(std::vector<QRect> areas, bool answer)
{
    return {Step::Peek, {}, areas, answer};
}

// Many small changes along the diagonal, none of them at (25, 25).
inline std::vector<Step> Diagonal(int count)
{
    std::vector<Step> steps{Taken({}, true)};
    for (int i = 0; i < count; ++i)
        steps.push_back(Changed(QRect(i * 30, i * 30, 2, 2)));
    return steps;
}

inline std::vector<Step> Then(std::vector<Step> steps, const std::vector<Step> &more)
{
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

struct LedgerCase {
    const char *name;
    std::vector<Step> steps;
};

inline void PrintTo(const LedgerCase &c, std::ostream *os) { *os << c.name; }

inline const LedgerCase LedgerCases[] = {
    {"EverythingBeforeTheFirstAsk", {Taken({}, true), Taken({QRect(10, 10, 5, 5)}, false)}},
    {"EverythingBeforeTheFirstAskWhateverTheArea",
     {Taken({QRect(700, 500, 1, 1)}, true), Taken({QRect(700, 500, 1, 1)}, false)}},
    {"AChangeWithinTheAreaOnce",
     {Taken({}, true), Changed(QRect(20, 20, 4, 4)), Taken({QRect(18, 18, 4, 4)}, true),
      Taken({QRect(18, 18, 4, 4)}, false)}},
    {"AChangeElsewhere",
     {Taken({}, true), Changed(QRect(100, 100, 5, 5)), Taken({QRect(0, 0, 50, 50)}, false)}},
    {"AChangeBesideTheArea",
     {Taken({}, true), Changed(QRect(10, 10, 5, 5)), Taken({QRect(15, 10, 5, 5)}, false)}},
    {"AChangeWithinAnyOfTheAreas",
     {Taken({}, true), Changed(QRect(300, 300, 2, 2)),
      Taken({QRect(0, 0, 10, 10), QRect(299, 299, 3, 3)}, true)}},
    {"AChangeAskedWithNoAreasIsForgotten",
     {Taken({}, true), Changed(QRect(300, 300, 2, 2)), Taken({}, false),
      Taken({QRect(300, 300, 2, 2)}, false)}},
    {"TheWholeScreen",
     {Taken({}, true), ChangedAll(), Taken({QRect(5, 5, 1, 1)}, true),
      Taken({QRect(5, 5, 1, 1)}, false)}},
    {"PeekKeepsWhatTakeForgets",
     {Taken({}, true), Changed(QRect(40, 40, 2, 2)), Peeked({QRect(40, 40, 1, 1)}, true),
      Peeked({QRect(40, 40, 1, 1)}, true), Peeked({QRect(0, 0, 5, 5)}, false),
      Taken({QRect(40, 40, 1, 1)}, true), Peeked({QRect(40, 40, 1, 1)}, false)}},
    {"PeekBeforeTheFirstAsk", {Peeked({QRect(1, 1, 1, 1)}, true), Taken({}, true)}},
    {"SixteenChangesKeptApart", Then(Diagonal(16), {Taken({QRect(25, 25, 2, 2)}, false)})},
    // Past sixteen the ledger keeps their bounding box, which holds (25, 25).
    {"SeventeenChangesBecomeTheirBoundingBox",
     Then(Diagonal(17), {Taken({QRect(25, 25, 2, 2)}, true)})},
};

// Whether the case holds as well for a screen that reports the bounding box of
// all it learnt between two asks and can tell only whether it learnt anything
// (the X server's DAMAGE at its bounding-box level): no Peek, no NoteAll, and
// at most one change between two Takes.
inline bool OneChangeBetweenTakes(const LedgerCase &c)
{
    int changes = 0;
    for (const Step &step : c.steps) {
        if (step.kind == Step::Peek || step.kind == Step::NoteAll)
            return false;
        changes = step.kind == Step::Note ? changes + 1 : 0;
        if (changes > 1)
            return false;
    }
    return true;
}

}  // namespace ledgercases
