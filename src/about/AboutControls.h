#pragma once
// The widget pieces of the About window: its picture control, labels and
// logo, the drawing surface its face is painted with, the block copy of the
// credits scroller and the shapes cut from the face.

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <functional>

// The named colours the window paints with (red, green, blue).
inline const QColor clNavy(0, 0, 128);
inline const QColor clCream(255, 251, 240);
inline const QColor clSilver(192, 192, 192);
inline const QColor clBlack(0, 0, 0);
inline const QColor clYellow(255, 255, 0);
inline const QColor clAqua(0, 255, 255);
inline const QColor clBlue(0, 0, 255);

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

// The window's own surface, drawn over all controls; it lets every press
// through to the controls below. Canvas must outlive the overlay.
class TWindowOverlay : public QWidget {
public:
    TWindowOverlay(const QImage &Canvas, QWidget *Parent);

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    const QImage &FCanvas;
};

// A drawing surface with the state the face is painted with: brush colour,
// font and font colour; the pen stays black and one pixel wide.
class TAboutCanvas {
public:
    explicit TAboutCanvas(QImage &Surface);

    QPainter &Painter() { return FPainter; }
    QColor BrushColor = clBlack;
    QColor FontColor = clBlack;

    void SetFont(const QFont &Font) { FPainter.setFont(Font); }

    // Fills the columns X1..X2-1 and rows Y1..Y2-1 with the brush, outlined by
    // the pen.
    void Rectangle(int X1, int Y1, int X2, int Y2);
    // The same with corners shaped as quarter ellipses W wide and H high.
    void RoundRect(int X1, int Y1, int X2, int Y2, int W, int H);

    // The width and height of the text's cell in the current font.
    QSize TextExtent(const QString &Text);

    // Puts the top left corner of the text's cell at (X, Y). An opaque cell is
    // filled with the brush colour behind the glyphs.
    void TextOut(int X, int Y, const QString &Text, bool Opaque);

private:
    QPainter FPainter;
};

// Copies the Width x Height block at (SourceX, SourceY) of Source to
// (DestX, DestY) unchanged; only the part that lies inside Source is copied,
// and the painter's clip and surface bound the destination.
void CopyBlock(QPainter &Dest, int DestX, int DestY, int Width, int Height, const QImage &Source,
               int SourceX, int SourceY);

// The pixels of the rounded rectangle X1, Y1, X2, Y2 with elliptic corners
// EllipseWidth wide and EllipseHeight high: the columns X1 to X2 - 1 and the
// rows Y1 to Y2 - 1, less the corners (a pixel belongs to it when its centre
// lies inside the shape).
QRegion RoundRectRegion(int X1, int Y1, int X2, int Y2, int EllipseWidth, int EllipseHeight);

// The pixels of Image whose colour is not Key (alpha ignored).
QRegion RegionNotOfColour(const QImage &Image, QColor Key);
