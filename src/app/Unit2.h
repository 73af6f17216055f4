#pragma once
// The magnifier window.

#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>

class QCheckBox;
class QPushButton;
class QStatusBar;
class TImage;
class TRadioGroup;

namespace platform {
class ScreenDC;
}

class TMagniForm;

// The one magnifier window; set when it is created.
extern TMagniForm *MagniForm;
// The magnification factor: 1, 2, 3, 4, 8, 16, 32 or 64. Written only by
// RadioGroup1Click.
extern uint8_t MagFactor;
// The reference point of the distance readout; (0, 0) means none.
extern QPoint RefPoint;

class TMagniForm : public QWidget {
public:
    // The window reads the screen through `screenDC`, which it owns from
    // FormCreate to FormDestroy.
    explicit TMagniForm(std::unique_ptr<platform::ScreenDC> screenDC, QWidget *parent = nullptr);
    ~TMagniForm() override;

    TImage *Image1;
    QPushButton *BitBtn1;
    QStatusBar *StatusBar1;
    QTimer *Timer1;
    TRadioGroup *RadioGroup1;
    QCheckBox *CheckBox1;
    QPushButton *Button1;
    QPushButton *Button2;

    void BitBtn1Click();
    void Timer1Timer();
    void RadioGroup1Click();
    void Image1MouseMove(QPoint pos);
    void FormKeyPress(char &key);
    void FormKeyDown(int key);
    void FormResize();

    // Reads the screen pixel at P and replaces the whole status text.
    void UpdatePixelInfo(const QPoint &P);

    // The text of the status line.
    QString StatusText() const;
    platform::ScreenDC *ScreenDC() const { return FScreenDC.get(); }

    // The designed client size and the smallest one.
    static constexpr QSize DesignedClientSize{273, 250};
    static constexpr QSize MinimumClientSize{262, 246};
    static constexpr QPoint DesignedPosition{319, 140};

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate(std::unique_ptr<platform::ScreenDC> screenDC);
    void FormDestroy();
    void SmoothMagnify(const QPoint &origin);
    void LayoutControls();

    std::unique_ptr<platform::ScreenDC> FScreenDC;
};

// A point in the picture's client coordinates as a point of the screen in
// device pixels.
QPoint ClientToScreen(const QWidget *widget, QPoint client);
