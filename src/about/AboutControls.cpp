/*
 * Paints the parts of the About window and turns their mouse events into callbacks. The picture
 * control shows a bitmap it owns and the overlay one it only refers to; both copy it to the screen
 * in paintEvent, so a change to the bitmap shows at the next repaint. TAboutCanvas draws into an
 * image and keeps its pen black between calls. Both region functions build a mask of one byte per
 * pixel, which RegionOfRows turns into a region.
 */
#include "AboutControls.h"

#include "quonlib.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainterPath>

#include <algorithm>

namespace {

// The set pixels of Mask as one rectangle per run of a row, in the Y-X order
// QRegion::setRects asks for.
QRegion RegionOfRows(const QImage &Mask)
{
    QList<QRect> Runs;
    // Each row is scanned by skipping zeros and then measuring the run of set pixels: 0 1 1 0 1
    // gives a rectangle at x 1, width 2, and one at x 4, width 1. Going down the rows and left to
    // right keeps the runs sorted and apart.
    for (int Y = 0; Y < Mask.height(); ++Y) {
        const uchar *Line = Mask.constScanLine(Y);
        int X = 0;
        while (X < Mask.width()) {
            while (X < Mask.width() && Line[X] == 0)
                ++X;
            const int Start = X;
            while (X < Mask.width() && Line[X] != 0)
                ++X;
            if (X > Start)
                Runs.append(QRect(Start, Y, X - Start, 1));
        }
    }
    QRegion Region;
    Region.setRects(Runs.constData(), int(Runs.size()));
    return Region;
}

}  // namespace

TAboutImage::TAboutImage(QSize Size, QWidget *Parent)
    : QWidget(Parent), FCanvas(Size, QImage::Format_RGB32)
{
    // A new QImage has undefined pixels, so it is filled before the first paint.
    FCanvas.fill(Qt::white);
    resize(Size);
    // Without tracking, Qt sends move events only while a button is held down.
    setMouseTracking(true);
}

void TAboutImage::paintEvent(QPaintEvent *)
{
    QPainter Painter(this);
    Painter.drawImage(0, 0, FCanvas);
}

void TAboutImage::mousePressEvent(QMouseEvent *Event)
{
    const QPoint At = Event->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(Event->button(), Event->modifiers(), At.x(), At.y());
}

void TAboutImage::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint At = Event->position().toPoint();
    if (OnMouseMove)
        OnMouseMove(Event->modifiers(), At.x(), At.y());
}

TAboutLabel::TAboutLabel(const QString &Caption, QWidget *Parent) : QLabel(Caption, Parent)
{
    setTextFormat(Qt::PlainText);
}

void TAboutLabel::mousePressEvent(QMouseEvent *Event) { Event->accept(); }

void TAboutLabel::mouseReleaseEvent(QMouseEvent *Event)
{
    Event->accept();
    // The accepted press makes this label the mouse grabber, so the release arrives here even when
    // the pointer has left it; the rectangle test drops that case.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) &&
        OnClick)
        OnClick();
}

TAboutLogo::TAboutLogo(QWidget *Parent) : QWidget(Parent) {}

void TAboutLogo::paintEvent(QPaintEvent *)
{
    // Drawn on a 140 x 50 design grid, scaled by the same factor both ways and
    // centred in the control.
    constexpr double DesignWidth = 140, DesignHeight = 50;
    // The smaller ratio makes the whole grid fit: a 280 x 80 control gives min(2, 1.6) = 1.6, a
    // drawing 224 wide and a left margin of 28.
    const double Scale = std::min(width() / DesignWidth, height() / DesignHeight);
    QPainter Painter(this);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.translate((width() - DesignWidth * Scale) / 2, (height() - DesignHeight * Scale) / 2);
    Painter.scale(Scale, Scale);

    const QColor Ink(24, 64, 160);
    // A lens with its handle.
    Painter.setPen(QPen(Ink, 5));
    Painter.setBrush(QColor(180, 220, 255, 140));
    Painter.drawEllipse(QPointF(22, 21), 15, 15);
    Painter.setPen(QPen(Ink, 7, Qt::SolidLine, Qt::RoundCap));
    Painter.drawLine(QPointF(33, 32), QPointF(43, 43));

    QFont Font = ArialPixelFont(34);
    Font.setBold(true);
    Font.setItalic(true);
    Painter.setFont(Font);
    Painter.setPen(Ink);
    Painter.drawText(QRectF(52, 0, 88, 46), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Quon"));
}

// Presses on the logo stay with it.
void TAboutLogo::mousePressEvent(QMouseEvent *Event) { Event->accept(); }

TWindowOverlay::TWindowOverlay(const QImage &Canvas, QWidget *Parent)
    : QWidget(Parent), FCanvas(Canvas)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TWindowOverlay::paintEvent(QPaintEvent *)
{
    QPainter Painter(this);
    Painter.drawImage(0, 0, FCanvas);
}

TAboutCanvas::TAboutCanvas(QImage &Surface) : FPainter(&Surface)
{
    FPainter.setPen(QPen(clBlack, 0));
}

void TAboutCanvas::Rectangle(int X1, int Y1, int X2, int Y2)
{
    FPainter.setBrush(BrushColor);
    FPainter.setPen(QPen(clBlack, 0));
    // A QRect outlined with a one-pixel pen covers one pixel more than its width and height, hence
    // the - 1: X1 0 and X2 10 paint columns 0 to 9.
    FPainter.drawRect(QRect(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1));
}

void TAboutCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int W, int H)
{
    FPainter.setBrush(BrushColor);
    FPainter.setPen(QPen(clBlack, 0));
    FPainter.drawRoundedRect(QRect(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1), W / 2.0, H / 2.0);
}

QSize TAboutCanvas::TextExtent(const QString &Text)
{
    const QFontMetrics Metrics = FPainter.fontMetrics();
    return {Metrics.horizontalAdvance(Text), Metrics.height()};
}

void TAboutCanvas::TextOut(int X, int Y, const QString &Text, bool Opaque)
{
    const QFontMetrics Metrics = FPainter.fontMetrics();
    if (Opaque)
        FPainter.fillRect(QRect(X, Y, Metrics.horizontalAdvance(Text), Metrics.height()),
                          BrushColor);
    FPainter.setPen(FontColor);
    // drawText takes the baseline, which lies one ascent below the top of the cell.
    FPainter.drawText(X, Y + Metrics.ascent(), Text);
    FPainter.setPen(QPen(clBlack, 0));
}

void CopyBlock(QPainter &Dest, int DestX, int DestY, int Width, int Height, const QImage &Source,
               int SourceX, int SourceY)
{
    const QRect Wanted(SourceX, SourceY, Width, Height);
    const QRect Inside = Wanted & Source.rect();
    if (Inside.isEmpty())
        return;
    // Source mode replaces the destination pixels, alpha included, instead of blending; it stays
    // set on Dest after the return.
    Dest.setCompositionMode(QPainter::CompositionMode_Source);
    // Cutting the block at the edge of Source moves the destination by the same amount: SourceX -5
    // and DestX 10 start at source column 0 and destination column 15.
    Dest.drawImage(QPoint(DestX + Inside.x() - SourceX, DestY + Inside.y() - SourceY), Source,
                   Inside);
}

QRegion RoundRectRegion(int X1, int Y1, int X2, int Y2, int EllipseWidth, int EllipseHeight)
{
    if (X2 <= X1 || Y2 <= Y1)
        return {};
    // Rasterised without anti-aliasing: a pixel is painted when its centre is
    // inside the path.
    QImage Mask(X2 - X1, Y2 - Y1, QImage::Format_Grayscale8);
    Mask.fill(0);
    {
        // The inner block ends the painter before the mask's pixels are read.
        QPainter Painter(&Mask);
        QPainterPath Path;
        Path.addRoundedRect(QRectF(0, 0, X2 - X1, Y2 - Y1), EllipseWidth / 2.0,
                            EllipseHeight / 2.0);
        Painter.fillPath(Path, Qt::white);
    }
    return RegionOfRows(Mask).translated(X1, Y1);
}

QRegion RegionNotOfColour(const QImage &Image, QColor Key)
{
    const QImage Pixels = Image.convertToFormat(QImage::Format_RGB32);
    QImage Mask(Pixels.size(), QImage::Format_Grayscale8);
    const QRgb KeyRgb = Key.rgb() & RGB_MASK;
    for (int Y = 0; Y < Pixels.height(); ++Y) {
        const auto *Source = reinterpret_cast<const QRgb *>(Pixels.constScanLine(Y));
        uchar *Dest = Mask.scanLine(Y);
        for (int X = 0; X < Pixels.width(); ++X)
            Dest[X] = (Source[X] & RGB_MASK) == KeyRgb ? 0 : 1;
    }
    return RegionOfRows(Mask);
}
