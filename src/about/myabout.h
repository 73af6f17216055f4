// myabout: the reusable About window. A program describes itself in a
// TAboutInfo record (quonlib.h) and calls ShowAbout.
//
// The window is borderless, stays on top and is centred on the screen. Its
// face is painted once into the picture of Image1, which fills the window;
// the navy pixels of that picture (clNavy, the colour key) are cut out of the
// window with a mask, so presses there reach the window beneath.
//
// Everything here runs on the GUI thread.
#pragma once

#include <QFont>

#include <cstdint>
#include <functional>

#include <QByteArray>
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QTimer>

#include "quonlib.h"

class QListWidget;
class QPainter;
class QPlainTextEdit;

// ---------------------------------------------------------------------------
// Pure parts: the hidden-sequence matcher, the title fitting and the
// scroller's arithmetic.
// ---------------------------------------------------------------------------

// Virtual-key codes the window reacts to. The digits of the main keyboard
// have the codes of the characters "0" to "9" (48 to 57); the digits of the
// numeric keypad have 96 to 105 and never match a digit character.
constexpr uint16_t VK_CONTROL = 17;
constexpr uint16_t VK_ESCAPE = 27;
constexpr uint16_t VK_NUMPAD0 = 96;
constexpr uint16_t VK_F1 = 112;
constexpr uint16_t VK_F3 = 114;

// The virtual-key code of a Qt key: letters and main-keyboard digits as their
// upper-case characters, keypad digits (Qt::KeypadModifier) as VK_NUMPAD0 + d,
// F1 to F24 from 112, Esc, Ctrl, Shift (16), Alt (18); 0 for anything else.
// A digit key of the main keyboard is known by its place, whatever the
// layout or Shift make it type: X keycodes 10 to 19 are the keys 1 to 9
// and 0 (NativeScanCode; 0 when the platform gives none).
uint16_t VirtualKeyOf(int QtKey, Qt::KeyboardModifiers Modifiers, uint32_t NativeScanCode = 0);

// One step of the hidden-sequence matcher. Code is the trigger code (EggCode),
// Pos the position, counted from 1, of the key expected next (1 to
// Code.size()), Key the virtual-key code pressed with Ctrl held.
struct TEggStep {
    int32_t NextPos = 1;     // the position expected after this key
    bool Completed = false;  // the key completed the sequence
};
// An empty Code never matches (NextPos 1); a Pos outside 1..Code.size() is
// treated as 1.
TEggStep FeedEggKey(const QByteArray &Code, int32_t Pos, uint16_t Key);

// The title fitting: starting at 25 points, lowers the size by one point and
// measures the title (WidthAt(size) in pixels) until the width is at most
// MaxWidth. The largest size returned is thus 24. The loop stops at
// MinTitleSize even when the title is still too wide there.
constexpr int MinTitleSize = 1;
int FitTitleSize(const std::function<int(int)> &WidthAt, int MaxWidth);

// The scroller's position after one tick: Pos - 1 while Pos > 0, else Height.
int32_t NextCreditsScrollPos(int32_t Pos, int32_t Height);
// The credits row shown in row Row (0 to 119) of the band when the scroll
// position is Pos: (Height - Pos + Row) mod Height.
int32_t CreditsRowAt(int32_t Height, int32_t Pos, int32_t Row);

// TRect: a rectangle with exclusive right and bottom edges.
#include "TRect.h"

// True when Left <= X < Right and Top <= Y < Bottom.
bool PtInRect(const TRect &Rect, int32_t X, int32_t Y);

// The pixels of the rounded rectangle X1, Y1, X2, Y2 with elliptic corners
// EllipseWidth wide and EllipseHeight high: the columns X1 to X2 - 1 and the
// rows Y1 to Y2 - 1, less the corners (a pixel belongs to it when its centre
// lies inside the shape).
QRegion RoundRectRegion(int X1, int Y1, int X2, int Y2, int EllipseWidth, int EllipseHeight);

// The pixels of Image whose colour is not Key (alpha ignored).
QRegion RegionNotOfColour(const QImage &Image, QColor Key);

// Pixel height of a font of Points points at 96 dots per inch, rounded to
// nearest (MulDiv(Points, 96, 72)).
int PointsToPixels(int Points);

// The faces the windows ask for by name, each followed by the
// metric-compatible face that fontconfig offers in its place (the designed
// faces are not there on Linux, and its default sans is too wide for the
// designed controls).
QFont SansSerifFont(int PixelHeight);
QFont ArialFont(int Points, bool Bold);

// ---------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------

// Scroll position of the credits, shared by every About window of the run:
// 0 at program start and never reset by a window. Between ticks it lies in
// 0..height of the credits picture.
extern int32_t CreditsScrollPos;

// The credits role names, in the order of ListBox1's items.
const QStringList &CreditsRoleNames();

// A picture control whose drawing surface is a bitmap of its own size that
// keeps whatever is drawn into it. It paints the bitmap at its top left corner.
class TAboutImage : public QWidget {
public:
    TAboutImage(QSize Size, QWidget *Parent);
    QImage &Canvas() { return FCanvas; }
    const QImage &Canvas() const { return FCanvas; }

    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, int, int)> OnMouseDown;
    std::function<void(Qt::KeyboardModifiers, int, int)> OnMouseMove;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;

private:
    QImage FCanvas;
};

// A transparent label that keeps the presses made on it (they never reach
// the window's face) and reports a click: a left-button press and release
// both on the label.
class TAboutLabel : public QLabel {
public:
    TAboutLabel(const QString &Caption, QWidget *Parent);
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
};

// The logo: a vector drawing scaled proportionally into the control, with a
// transparent background.
class TAboutLogo : public QWidget {
public:
    explicit TAboutLogo(QWidget *Parent);

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
};

class TTMyAbout : public QDialog {
public:
    // Creates the window and runs FormCreate. ModuleFileName is the file whose
    // version note gives the build line; empty means the running executable.
    explicit TTMyAbout(const QString &ModuleFileName = QString());
    ~TTMyAbout() override;

    // Applies a record to the freshly created window; called once, before the
    // window is shown.
    void SetAboutInfo(TAboutInfo Info);

    // Controls, in creation order.
    TAboutImage *Image1 = nullptr;
    TAboutLogo *Image2 = nullptr;
    QListWidget *ListBox1 = nullptr;
    QTimer Timer1;
    TAboutLabel *Label2 = nullptr;
    TAboutLabel *Label3 = nullptr;
    TAboutLabel *Label4 = nullptr;
    TAboutLabel *Label1 = nullptr;
    TAboutLabel *Copyright = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    TAboutLabel *Label6 = nullptr;
    TAboutLabel *Label5 = nullptr;

    // Event handlers. Coordinates are image coordinates.
    void Image1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void Image1MouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
    void Label3Click(TAboutLabel *Sender);
    void Label6Click();
    void FormKeyDown(uint16_t &Key, Qt::KeyboardModifiers Shift);
    void Timer1Timer();

    // True when (X, Y) is on the name box and the window has an address.
    bool IsOnLink(int X, int Y) const;

    // Read access to the window's state.
    int32_t EggPos() const { return FEggPos; }
    const QImage &Credits() const { return FCredits; }
    const QString &URL() const { return FURL; }
    const TRect &TitleRect() const { return FTitleRect; }
    const QRegion &CreditsClip() const { return FCreditsClip; }
    bool HasCreditsClip() const { return FHasCreditsClip; }
    // The window's own surface, drawn over all controls (the hidden picture).
    const QImage &WindowCanvas() const { return FWindowCanvas; }

    // The pause of the picture show, in milliseconds; QThread::msleep unless
    // replaced.
    std::function<void(unsigned long)> Pause;

    static constexpr int ClientWidth = 434;
    static constexpr int ClientHeight = 331;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;

private:
    void FormCreate(const QString &ModuleFileName);
    void RenderCredits();
    void PictureShow();
    void UpdateShape();

    class TWindowOverlay;

    int32_t FEggPos = 1;
    QImage FCredits;
    QString FURL;
    TRect FTitleRect;
    QRegion FCreditsClip;
    bool FHasCreditsClip = false;
    QImage FWindowCanvas;
    TWindowOverlay *FOverlay = nullptr;
};

// Creates the About window, applies Info, shows the window modally (its event
// loop keeps the program's other timers running) and returns once the window
// has been closed; the window is destroyed before ShowAbout returns, also when
// a step raises.
void ShowAbout(const TAboutInfo &Info);
