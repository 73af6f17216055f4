// quonlib: the maker's utility unit. Start-up and shutdown, the drawing
// routines bound at start-up, the fonts the windows ask for, the About
// window's information record, the desktop helpers and the hidden picture.
// It builds on quonbase (quonbase.h: build code, program folder, resource
// inflation), which needs no display; this header includes it, so the whole
// unit is one include.
//
// Everything here runs on the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

#include <QByteArray>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

#include "quonbase.h"

class QApplication;
class QIcon;
class QLabel;
class QPainter;
class QUrl;
class QWidget;

// ---------------------------------------------------------------------------
// Start-up and shutdown
//
// The unit's initialisation and finalisation are an explicit pair rather than
// static initialisers, because a static library's initialiser objects are
// dropped by the linker unless something references them. RunApplication
// runs a program between them, in this order:
//
//   QuonlibInitialize();              // before any window
//   QApplication App(argc, argv);
//   SetFullStopDecimalSeparator();    // QApplication ran setlocale(LC_ALL, "")
//   ... run the program ...
//   // the application object and all windows are gone
//   QuonlibFinalize();
//
// A nesting counter (0 at load) guards both: QuonlibInitialize works only when
// it takes the counter from 0 to -1, QuonlibFinalize only when it takes it back
// from -1 to 0. Neither raises.
//
// Fatal run-time errors: on Linux neither the C++ run-time (std::terminate,
// abort) nor Qt's qFatal shows a dialog; a fatal error ends the process with
// a diagnostic on standard error only. Start-up therefore has nothing to
// switch off for this.
// ---------------------------------------------------------------------------

// Gradient vertex: position and 16-bit colour components.
struct TRIVERTEX {
    int32_t x = 0;
    int32_t y = 0;
    uint16_t Red = 0;
    uint16_t Green = 0;
    uint16_t Blue = 0;
    uint16_t Alpha = 0;
};

// Rectangle mesh entry of a gradient: indices of two vertices.
struct GRADIENT_RECT {
    uint32_t UpperLeft = 0;
    uint32_t LowerRight = 0;
};

// Gradient modes (rectangle mesh only).
constexpr uint32_t GRADIENT_FILL_RECT_H = 0;
constexpr uint32_t GRADIENT_FILL_RECT_V = 1;

// Text-drawing format flags understood by the DrawText routines.
constexpr uint32_t DT_TOP = 0x0000;
constexpr uint32_t DT_LEFT = 0x0000;
constexpr uint32_t DT_CENTER = 0x0001;
constexpr uint32_t DT_RIGHT = 0x0002;
constexpr uint32_t DT_VCENTER = 0x0004;
constexpr uint32_t DT_BOTTOM = 0x0008;
constexpr uint32_t DT_WORDBREAK = 0x0010;
constexpr uint32_t DT_SINGLELINE = 0x0020;
constexpr uint32_t DT_NOCLIP = 0x0100;
constexpr uint32_t DT_CALCRECT = 0x0400;

// Gradient routine. DC draws on the target surface (its clip applies);
// Vertex points to NumVertex vertices, Mesh to NumMesh GRADIENT_RECT entries;
// Mode is GRADIENT_FILL_RECT_H or GRADIENT_FILL_RECT_V. True on success.
using TGradientFillProc = bool (*)(QPainter &DC, const TRIVERTEX *Vertex, uint32_t NumVertex,
                                   const void *Mesh, uint32_t NumMesh, uint32_t Mode);

// Text routine for wide (UTF-16) text. Text is zero-terminated; Count is the
// number of characters to draw, -1 for the whole text. Rect is the layout box
// (with DT_CALCRECT it receives the text's bounding box and nothing is drawn).
// Returns the height of the drawn text in pixels, 0 on failure.
using TDrawTextProc = int32_t (*)(QPainter &DC, const char16_t *Text, int32_t Count, QRect &Rect,
                                  uint32_t Format);

// Bound by QuonlibInitialize; null before it.
extern TGradientFillProc GradientFillProc;
extern TDrawTextProc DrawTextProc;

// The trigger code of the About window's hidden key sequence: five decimal
// digits between QuonlibInitialize and QuonlibFinalize, empty otherwise.
extern QByteArray EggCode;
// Number of characters of EggCode (5 after start-up).
extern uint8_t EggCodeLength;

// Fallback gradient routine: fills the rectangle with left/top from vertex 0
// and right/bottom (exclusive) from vertex 1 with plain white, whatever colours,
// mesh and mode were asked for. The caller passes at least two vertices.
// True when the fill was done (DC is active).
bool GradientFillWhite(QPainter &DC, const TRIVERTEX *Vertex, uint32_t NumVertex, const void *Mesh,
                       uint32_t NumMesh, uint32_t Mode);

// Fallback text routine: converts the whole wide text to 8-bit text in the
// locale's encoding and draws that, applying Count to the 8-bit characters.
int32_t DrawTextNarrow(QPainter &DC, const char16_t *Text, int32_t Count, QRect &Rect,
                       uint32_t Format);

// The platform's routines: the rectangle gradient drawn with Qt (colours stay
// with their vertices, rows or columns go linearly from one to the other) and
// wide text drawn with Qt.
bool GradientFill(QPainter &DC, const TRIVERTEX *Vertex, uint32_t NumVertex, const void *Mesh,
                  uint32_t NumMesh, uint32_t Mode);
int32_t DrawTextW(QPainter &DC, const char16_t *Text, int32_t Count, QRect &Rect, uint32_t Format);

// A module of drawing routines that may be missing at run time, looked up by
// name like a shared library's symbols. Start-up loads one and keeps it until
// shutdown.
class TDrawingModule {
public:
    virtual ~TDrawingModule() = default;
    // The gradient routine called Name, or nullptr when the module lacks it.
    virtual TGradientFillProc LookupGradient(const char *Name) const = 0;
};

// Loads the drawing module; nullptr when it is not available.
using TModuleLoader = std::function<std::unique_ptr<TDrawingModule>()>;

// The built-in module, which provides "GradientFill".
std::unique_ptr<TDrawingModule> LoadDrawingModule();

// Start-up: sets the full stop as the process's decimal separator, binds
// DrawTextProc (to DrawTextW) and GradientFillProc (to the loaded module's
// "GradientFill", or GradientFillWhite when Loader gives no module or the
// module lacks the routine), and prepares EggCode and EggCodeLength.
// Tests pass their own Loader.
void QuonlibInitialize(const TModuleLoader &Loader = LoadDrawingModule);

// Shutdown: releases the loaded module, if any, and empties EggCode.
void QuonlibFinalize();

// Makes the full stop the decimal separator of the C run-time for the whole
// process (setlocale(LC_NUMERIC, "C")). Call it right after creating the
// QApplication, whose constructor applies the user's locale.
void SetFullStopDecimalSeparator();

// Makes the application object; the default makes a QApplication.
using TApplicationMaker = std::function<std::unique_ptr<QApplication>(int &Argc, char **Argv)>;

// The start-up and shutdown of a program with windows, used by the program
// and by the test mains alike: QuonlibInitialize, the application object
// made by MakeApplication (Argc and Argv must outlive it),
// SetFullStopDecimalSeparator, then Program; the application object is
// destroyed before QuonlibFinalize, also when Program raises. Returns
// Program's result.
int RunApplication(int &Argc, char **Argv, const std::function<int()> &Program,
                   const TApplicationMaker &MakeApplication = {});

// ---------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------

// Pixel height of a font of Points points at 96 dots per inch, rounded to
// nearest (MulDiv(Points, 96, 72)).
int PointsToPixels(int Points);

// The faces the windows ask for by name, each followed by the
// metric-compatible face that fontconfig offers in its place (the designed
// faces are not there on Linux, and its default sans is too wide for the
// designed controls). Sizes are character heights in pixels or, for
// ArialFont, points at 96 dots per inch.
QFont SansSerifFont(int PixelHeight);
QFont ArialFont(int Points, bool Bold);
QFont ArialPixelFont(int PixelHeight);

// ---------------------------------------------------------------------------
// About window information
// ---------------------------------------------------------------------------

// Configures the About window; passed by value.
struct TAboutInfo {
    QString AppName;              // short name; caption and name box text
    QString Title;                // long title, drawn unchanged
    QString Description;          // caption of Label1
    QString CopyrightText;        // caption of Copyright
    const QIcon *Icon = nullptr;  // drawn at its own size; not owned, may be null
    QString BuildText;            // when not empty, replaces the whole build line
    bool ShowCredits = false;
    bool ShowExtraLink = false;
    QString URL;  // opened by a click on the name box; empty: no link
};

// ---------------------------------------------------------------------------
// Desktop helpers
// ---------------------------------------------------------------------------

// Keeps Qt's file dialogs from storing their state. Qt's file dialog writes
// its folder history and view into the user's settings folder (organisation
// "QtProject") when it goes; a program that keeps no settings calls this
// before it opens one. From then on the process's user-wide settings point
// where no file can be made ("/dev/null" is no folder), so every such store
// fails without a trace.
void KeepNoDialogState();

// The save dialog of every file Glimra writes (the picture, the palette).
// Asks where to save, starting in Folder with Name offered; Filters are the
// dialog's "Files of type" choices, such as "JPEG pictures (*.jpg *.jpeg)",
// the first chosen at the start. A name typed without an ending (no "."
// in it) gets the ending of the first pattern of the type chosen when the
// dialog closes; a name that has one keeps it. Returns the absolute path,
// or an empty text when the user cancelled. The dialog keeps no state
// (KeepNoDialogState). Qt's own dialog, the one shown wherever the platform
// offers none of its own, never looks inside a file on this thread: its
// icons and type names come from the names alone, so that a file whose read
// waits (a pipe, a kernel interface such as /proc/kmsg) leaves it answering.
// Runs a nested event loop until the dialog closes.
QString AskSavePath(QWidget *Parent, const QString &Caption, const QString &Folder,
                    const QString &Name, const QStringList &Filters);

// The ending the first pattern of a filter such as "JPEG pictures (*.jpg
// *.jpeg)" gives a name: "jpg"; empty when it has no pattern "*.ending".
QString FilterEnding(const QString &Filter);

// The desktop's opener; true when it accepted the address.
using TDocumentOpener = std::function<bool(const QUrl &)>;

// Replaces the opener used by OpenDocument and OpenLinkLabel (the default is
// QDesktopServices::openUrl, which refuses a local file when the desktop has
// no opener program, xdg-open, or no application for the file's type, see
// DesktopHasApplicationFor) and returns the previous one. An empty Opener
// restores the default. Tests use it to keep the real desktop out.
TDocumentOpener SetDocumentOpener(TDocumentOpener Opener);

// Whether the desktop has an application for files of `MimeType` (for
// instance "text/html") that names the type itself, as the freedesktop
// association files and desktop entries list them: a default or added
// association in a mimeapps.list or defaults.list, an entry of a
// mimeinfo.cache, or a desktop entry in an applications folder whose
// MimeType lists it, searched in the XDG configuration and data folders.
// An application for a parent type (a text editor for text/plain) does not
// count. Reads a few small files; starts nothing.
bool DesktopHasApplicationFor(const QString &MimeType);

// The address OpenDocument hands to the opener: Target as a URL when it
// starts with a scheme of two or more characters ("https:", "mailto:",
// "file:"), otherwise Target as a local path made absolute.
QUrl DocumentUrl(const QString &Target);

// Hands Target (a local path or an address) to the desktop's opener, never to
// a shell command line. Owner is the window asking (may be null); the opener
// has no use for it. True when the opener accepted; false, without asking the
// opener, for a local path that does not exist. Shows nothing to the user.
bool OpenDocument(QWidget *Owner, const QString &Target);

// Colours the label's text red (palette WindowText), handles the pending
// events so that the red text is painted, opens the label's text as
// OpenDocument does, then colours the text purple whatever the outcome.
// True when the opener accepted. Pending events handled here may run other
// handlers, including ones that delete this label; the label is then left
// alone and the result is false.
bool OpenLinkLabel(QLabel *Label);

// ---------------------------------------------------------------------------
// Hidden picture
// ---------------------------------------------------------------------------

// Raised by DrawHiddenPicture when the picture resource is missing.
class EResourceNotFound : public std::runtime_error {
public:
    explicit EResourceNotFound(const QString &Name);
};

// Draws the picture resource ":/FILE/OEI" (a zlib stream of a JPEG picture)
// with its top left corner at (X, Y), at its natural size. A missing resource
// raises EResourceNotFound, data that does not inflate raises
// EDecompressionError (MyZLib.h), inflated data that is no JPEG picture
// raises EJpegError (jpegdecode.h); nothing is drawn then.
void DrawHiddenPicture(QPainter &Canvas, int32_t X, int32_t Y);
