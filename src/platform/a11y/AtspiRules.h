#pragma once
// The accessibility bus's conventions (AT-SPI 2) and the rules the focus watch
// applies to what it hears, apart from any connection. Private to the
// platform layer.

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <set>

namespace platform::atspi {

inline const QString RegistryService = QStringLiteral("org.a11y.atspi.Registry");
inline const QString RegistryPath = QStringLiteral("/org/a11y/atspi/registry");
inline const QString RegistryInterface = QStringLiteral("org.a11y.atspi.Registry");
inline const QString ObjectEvents = QStringLiteral("org.a11y.atspi.Event.Object");
inline const QString WindowEvents = QStringLiteral("org.a11y.atspi.Event.Window");
inline const QString AccessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
inline const QString ComponentInterface = QStringLiteral("org.a11y.atspi.Component");
inline const QString TextInterface = QStringLiteral("org.a11y.atspi.Text");
inline const QString ApplicationInterface = QStringLiteral("org.a11y.atspi.Application");
// Every program keeps its application object here.
inline const QString RootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// Component.GetExtents and Text.GetCharacterExtents: coordinates on the screen
// (ATSPI_COORD_TYPE_SCREEN).
inline constexpr uint32_t CoordScreen = 0;

// AtspiRole numbers of the items whose selection stands for the focus: in a
// menu or a list the focus stays on the menu or list while its items are
// selected in turn.
enum Role : uint32_t {
    RoleCheckMenuItem = 8,
    RoleListItem = 32,
    RoleMenuItem = 35,
    RolePageTab = 37,
    RoleRadioMenuItem = 45,
    RoleTableCell = 56,
    RoleTreeItem = 91,
};
bool IsItemRole(uint32_t role);

// The events the watch registers with the registry; programs send only
// events someone registered.
QStringList WatchedEvents();

// How many arguments the registry's RegisterEvent takes, from the
// registry's introspection: 1 (event) in old releases, 3 (event,
// properties, app_bus_name) since 2.34; 3 when the text names neither.
int RegisterEventArity(const QString &introspection);

// What one event signal says.
struct TEvent {
    enum class Kind {
        Other,              // nothing the watch follows
        FocusGained,        // state-changed:focused, 1
        FocusLost,          // state-changed:focused, 0
        SelectedGained,     // state-changed:selected, 1
        CaretMoved,         // text-caret-moved; `offset` is the new caret offset
        WindowActivated,    // window:activate
        WindowDeactivated,  // window:deactivate
    };
    Kind kind = Kind::Other;
    int offset = 0;
};
// From the signal's interface, member, first argument (the detail) and
// second (detail1).
TEvent ParseEvent(const QString &interface, const QString &member, const QString &detail,
                  int detail1);

// An accessible object: the program's unique name on the bus and the path.
struct TObject {
    QString sender;
    QString path;
    bool operator==(const TObject &) const = default;
};

// Which control has the focus, as far as the events tell, and whose answers
// still count. Only the focused control of the active window counts: a
// program whose window was deactivated (and not activated since) is not
// followed, and a caret counts only in the focused control (before the first
// focus event, the control of the first caret is taken as the focused one).
// Without a window manager no window is ever activated; then every program
// counts.
class TFocusTracker {
public:
    enum class TAsk {
        Nothing,
        FocusBox,     // ask for the object's box
        SelectedBox,  // ask for the object's role, and its box if an item
        CaretBox,     // ask for the box of the character at TEvent::offset
    };

    TAsk Take(const TEvent &event, const TObject &object);

    // A number for a question asked now; an answer counts only if Fresh()
    // says so when it comes.
    uint64_t Asked() { return ++FLastAsked; }
    // Whether the answer to question `asked` still counts: nothing newer has
    // been answered and the focus has not moved since it was asked. Marks it
    // answered when it does.
    bool Fresh(uint64_t asked);

    const std::optional<TObject> &Focus() const { return FFocus; }

private:
    std::optional<TObject> FFocus;
    bool FFocusSeen = false;  // a focus event has come
    std::set<QString> FInactive;
    uint64_t FLastAsked = 0;
    uint64_t FLastAnswered = 0;
    uint64_t FFocusChangedAt = 0;  // the last question asked before the focus moved
};

// What a program's boxes need to be screen device pixels.
struct TAppTraits {
    double scale = 1.0;  // logical pixels of the program per device pixel
    // The program gives boxes relative to its window for screen boxes.
    bool windowRelative = false;
    bool operator==(const TAppTraits &) const = default;
};

// The traits of a program from its toolkit's name and version (the
// Application interface's ToolkitName and Version) and its environment (the
// NUL-separated text of /proc/<pid>/environ, empty when unknown).
//
// Scale: Qt honours QT_SCALE_FACTOR, GTK GDK_SCALE; both report boxes in
// their own logical pixels. (A scale a toolkit takes from the X resources,
// Qt from Xft.dpi, GTK from the XSETTINGS, is not seen here.)
// GTK 4 on X11 gives its boxes relative to the window, not the screen
// (reported upstream for GTK 4 up to 4.10; GTK 4 is not installed where this
// was written, so it is recognised by the version alone).
TAppTraits TraitsFor(const QString &toolkit, const QString &version, const QByteArray &environ);

// The value of `name` in a NUL-separated environment block; null when absent.
QByteArray EnvironmentValue(const QByteArray &environ, const QByteArray &name);

// A program's box in screen device pixels: empty boxes (a control of no
// size, a character past the end of the text), negative sizes and boxes of a
// program whose boxes cannot be placed on the screen give nothing.
std::optional<QRect> DeviceBox(const QRect &box, const TAppTraits &traits);

// The box a program's answer gives (x, y, width, height as it sent them),
// each number bounded far beyond any screen (X11 coordinates are 16-bit) so
// that no edge of it overflows; sizes of 0 and below stay as they are for
// the rules above to judge.
QRect AnsweredBox(int x, int y, int width, int height);

// The caret's box from the character box at the caret offset: that box; a
// box of no width but a height (GTK 3 past the end of the text) is where the
// caret line stands, one pixel wide. Nothing for a box of no size: past the
// end the box beside the last character stands for it (PastLastCharacter).
std::optional<QRect> CaretBox(const QRect &atOffset);
// The caret's box past the end of the text, where there is no character:
// the last character's box moved right by its own width.
QRect PastLastCharacter(const QRect &last);

}  // namespace platform::atspi
