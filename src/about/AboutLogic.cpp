/*
 * Makes the About window's decisions that need no widget: translating Qt keys to Windows
 * virtual-key codes, matching a typed key sequence, fitting a title, stepping the credits scroller
 * and hit-testing. These functions keep no progress between calls; the caller holds the sequence
 * and scroll positions and passes them back in. VirtualKeyOf yields codes of the kind FeedEggKey
 * compares, and CreditsCopies turns a scroll position into two offset pairs.
 */
#include "AboutLogic.h"

// The first matching test wins, so their order matters. Letters come back as capitals whatever the
// Shift state, so a code to be matched against them has to hold capitals.
uint16_t VirtualKeyOf(int QtKey, Qt::KeyboardModifiers Modifiers, char PlaceDigit)
{
    const bool Keypad = Modifiers.testFlag(Qt::KeypadModifier);
    // A digit in PlaceDigit outranks QtKey: a key that Qt reports as Key_Ampersand still yields
    // '1' (49) when PlaceDigit is '1'. Any other character leaves the decision to QtKey. Keypad
    // keys skip this test to keep their own codes.
    if (!Keypad && PlaceDigit >= '0' && PlaceDigit <= '9')
        return static_cast<uint16_t>(PlaceDigit);
    if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) {
        // Keypad digits differ from the main row: Key_5 gives VK_NUMPAD0 + 5 with the keypad
        // modifier and '5' (53) without it.
        if (Keypad)
            return static_cast<uint16_t>(VK_NUMPAD0 + (QtKey - Qt::Key_0));
        return static_cast<uint16_t>('0' + (QtKey - Qt::Key_0));
    }
    if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z)
        return static_cast<uint16_t>('A' + (QtKey - Qt::Key_A));
    if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24)
        return static_cast<uint16_t>(VK_F1 + (QtKey - Qt::Key_F1));
    switch (QtKey) {
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Alt:
        return VK_MENU;
    default:
        // Zero stands for an unmapped key. FeedEggKey treats it like any other value, so unless
        // Code contains a zero byte it sends the position back to 1.
        return 0;
    }
}

// Takes one step through Code and returns the 1-based position to pass in next, with a flag that
// is true only for the completing key. With the code ABC, the keys A, B, C from position 1 give
// {2, false}, {3, false} and {1, true}.
TEggStep FeedEggKey(const QByteArray &Code, int32_t Pos, uint16_t Key)
{
    const int32_t Length = static_cast<int32_t>(Code.size());
    // An empty Code never completes; returning here also keeps CodeAt(1) from reading past its
    // end.
    if (Length == 0)
        return {1, false};
    // A position outside the code, such as 0 or one kept from a longer code, starts over at the
    // first key.
    if (Pos < 1 || Pos > Length)
        Pos = 1;
    // The unsigned cast matters where char is signed: byte 0xA0 would become -96 and never equal a
    // key.
    const auto CodeAt = [&Code](int32_t P) { return static_cast<uint8_t>(Code[P - 1]); };
    if (Key == CodeAt(Pos)) {
        if (Pos == Length)
            return {1, true};
        return {Pos + 1, false};
    }
    // A wrong key may begin a new attempt: with ABC at position 3, A leads to 2 and X to 1. A
    // one-byte Code never gets 2 here, because its only key has just failed to match.
    return {Key == CodeAt(1) ? 2 : 1, false};
}

// Tries 24 and then each smaller size, returning the first that fits. If the width were ten times
// the size and MaxWidth 205, the result would be 20, given a minimum no larger than that.
int FitTitleSize(const std::function<int(int)> &WidthAt, int MaxWidth)
{
    // The lower bound ends the loop: MinTitleSize is returned even when the title is still too
    // wide there, so a fit is not guaranteed.
    for (int Size = 24;; --Size)
        if (WidthAt(Size) <= MaxWidth || Size <= MinTitleSize)
            return Size;
}

// Counts down and wraps from 0 to Height, visiting both ends: Height 3 gives 3, 2, 1, 0, 3, a
// cycle of Height + 1 steps. A negative Pos also goes to Height.
int32_t NextCreditsScrollPos(int32_t Pos, int32_t Height) { return Pos > 0 ? Pos - 1 : Height; }

std::array<TCreditsCopy, 2> CreditsCopies(int32_t Pos, int32_t Height)
{
    // The offsets Height - Pos and Pos add up to Height: with Height 100, Pos 30 gives {70, 0} and
    // {0, 30}, Pos 0 gives {100, 0} and {0, 0}. Outside 0 to Height one of them turns negative.
    return {TCreditsCopy{Height - Pos, 0}, TCreditsCopy{0, Pos}};
}

bool PtInRect(const TRect &Rect, int32_t X, int32_t Y)
{
    // The left and top edges belong to the rectangle, the right and bottom ones do not: Left 10
    // and Right 20 accept x 10 to 19. Neighbours sharing an edge never both match, and an empty
    // rectangle matches nothing.
    return Rect.Left <= X && X < Rect.Right && Rect.Top <= Y && Y < Rect.Bottom;
}

const QStringList &CreditsRoleNames()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid and later calls build nothing.
    static const QStringList Names = {"Requirement Engineering",
                                      "Quality Engineering",
                                      "Testing",
                                      "Release Engineering",
                                      "Localization",
                                      "Installation",
                                      "Advanced Technology",
                                      "Product Maintenance",
                                      "Quality Management",
                                      "Release Management",
                                      "Administration",
                                      "Legal Care",
                                      "Beta Coordination",
                                      "Marketing",
                                      "Advertising",
                                      "Public Relations",
                                      "Sales",
                                      "Trade",
                                      "User Interface",
                                      "Visual Design",
                                      "Graphics",
                                      "Multimedia",
                                      "Resources",
                                      "System Development",
                                      "Application Development",
                                      "Library Development",
                                      "Server Development",
                                      "Font Engineering",
                                      "Developer Technologies",
                                      "Developer Support",
                                      "Technical Support",
                                      "Customer Support",
                                      "Teaching Material",
                                      "Packaging and Manufacturing",
                                      "Documentation",
                                      "Specifications",
                                      "Configuration Management",
                                      "Project Management",
                                      "Online Help",
                                      "Licensing Issues",
                                      "Archiving",
                                      "Version Management",
                                      "Backend Architecture",
                                      "Frontend Architecture",
                                      "Customer Service",
                                      "Accounting",
                                      "Calculation",
                                      "Controlling",
                                      "Procurement",
                                      "Customer Contact",
                                      "License Management",
                                      "Education and Training",
                                      "Internet Webmaster",
                                      "Employee's Care",
                                      "Business Management",
                                      "Merchantising",
                                      "Validation",
                                      "Verification",
                                      "Human Resources",
                                      "Tool Development",
                                      "Tool Management",
                                      "Prototypes",
                                      "Environment",
                                      "Infrastructure",
                                      "Community",
                                      "Knowledge Base",
                                      "Scripting",
                                      "Batches",
                                      "Core Technology",
                                      "Interface Design",
                                      "Project Coordination",
                                      "Factotum",
                                      "System Analyst",
                                      "Consulting",
                                      "Project Responsible",
                                      ".NETworking",
                                      "Security",
                                      "Supplier Management",
                                      "Database Development",
                                      "Database Administration",
                                      "Code Review",
                                      "Auditing",
                                      "Test Environments",
                                      "Certification",
                                      "Information Management",
                                      "Compilations and Builds",
                                      "Source Management",
                                      "Components",
                                      "Binaries",
                                      "Technical Reference",
                                      "Internationalization",
                                      "Native Language Support",
                                      "Multi-monitoring",
                                      "Software Patterns",
                                      "Best Practice",
                                      "Unit Tests",
                                      "Debugging",
                                      "Deployment",
                                      "Roaming Issues",
                                      "Messaging and Collaboration",
                                      "eMail Contact",
                                      "Real-time Features",
                                      "Performance Optimization",
                                      "Repository Responsible",
                                      "Assemblance",
                                      "Secretariat",
                                      "Mitigation Management",
                                      "Communication Management",
                                      "Protocols",
                                      "Cryptography",
                                      "Rights Management",
                                      "Content Management",
                                      "Scheduling",
                                      "Concept Management",
                                      "Diagnostics and Fixing",
                                      "Memory Optimization",
                                      "Chief Executive Officer",
                                      "Protection",
                                      "Data Access",
                                      "Consistency Check",
                                      "Setups",
                                      "Policies",
                                      "File System Interface",
                                      "Graphic Devices",
                                      "Ergonomy and Accessibility",
                                      "Services and Drivers",
                                      "Framework",
                                      "Shell and Console Programming",
                                      "Compatibility",
                                      "Style Guides",
                                      "Coding Guidelines",
                                      "OS Migration",
                                      "Error Handling",
                                      "Upgrading",
                                      "Service Packs",
                                      "Patches",
                                      "Processes and Threads",
                                      "I/O Monitoring",
                                      "Customization",
                                      "Interoperability",
                                      "Registrations Processing",
                                      "Presentations",
                                      "Newsletter"};
    return Names;
}
