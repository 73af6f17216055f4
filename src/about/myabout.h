// myabout: the reusable About window. A program describes itself in a
// TAboutInfo record (quonlib.h) and calls ShowAbout.
//
// The window is borderless, stays on top and is centred on the screen. Its
// face is painted once into the picture of Image1, which fills the window;
// the navy pixels of that picture (clNavy, the colour key) are cut out of the
// window with a mask, so presses there reach the window beneath.
//
// The arithmetic lives in AboutLogic.h, the widget pieces in AboutControls.h;
// this unit holds the window and ShowAbout. Everything here runs on the GUI
// thread.
#pragma once

#include "AboutControls.h"
#include "AboutLogic.h"
#include "KeyPlaces.h"
#include "quonlib.h"

#include <QDialog>
#include <QImage>
#include <QRegion>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

class QListWidget;
class QPlainTextEdit;

// Scroll position of the credits, shared by every About window of the run:
// 0 at program start and never reset by a window. Between ticks it lies in
// 0..height of the credits picture.
extern int32_t CreditsScrollPos;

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

    // Replaces the keyboard's key places (platform::CreateKeyPlaces unless
    // replaced), which tell the digit keys of the main keyboard by their place.
    void SetKeyPlaces(std::unique_ptr<platform::KeyPlaces> KeyPlaces);

    static constexpr int ClientWidth = 434;
    static constexpr int ClientHeight = 331;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;

private:
    // The steps of creation, in this order.
    void SetUpForm();
    void CreateImages();
    void CreateLabels();
    void CreateMemo();
    void CreateOverlay();
    void FormCreate(const QString &ModuleFileName);
    void CentreOnScreen();

    // FormCreate's steps.
    void PaintBackground();
    void RenderCredits();
    void SetBuildLine(const QString &ModuleFileName);

    TAboutLabel *NewWebLink(const QString &Caption, int X, int Y);
    void PictureShow();
    void UpdateShape();

    int32_t FEggPos = 1;
    QImage FCredits;
    QString FURL;
    TRect FTitleRect;
    QRegion FCreditsClip;
    bool FHasCreditsClip = false;
    QImage FWindowCanvas;
    TWindowOverlay *FOverlay = nullptr;
    std::unique_ptr<platform::KeyPlaces> FKeyPlaces;
};

// Creates the About window, applies Info, shows the window modally (its event
// loop keeps the program's other timers running) and returns once the window
// has been closed; the window is destroyed before ShowAbout returns, also when
// a step raises.
void ShowAbout(const TAboutInfo &Info);
