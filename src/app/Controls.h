#pragma once
// Small widgets with the behaviour the magnifier window relies on.

#include <QGroupBox>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QButtonGroup;
class QPainter;
class QRadioButton;

// A picture control. It holds one picture (or none) and paints it at its top
// left corner, unscaled. The picture works in device pixels: on a scaled
// desktop one picture pixel is one screen pixel.
class TImage : public QWidget {
public:
    explicit TImage(QWidget *parent = nullptr);

    // Assigns an empty picture; its bitmap is freed.
    void ClearPicture();
    // The picture's bitmap. Asked while the picture is empty, it becomes a new
    // bitmap of the control's current size, filled white.
    QImage &Canvas();
    // As Canvas, for a caller that writes every pixel of a new bitmap: a new
    // bitmap is not filled first.
    QImage &CanvasForOverwrite();

    bool HasPicture() const { return !FPicture.isNull(); }
    const QImage &Picture() const { return FPicture; }
    // The control's size in device pixels: the size a new bitmap gets.
    QSize DeviceSize() const;

    // The pointer's position over the control, in its client coordinates
    // (logical pixels, fractional on a scaled desktop).
    std::function<void(QPointF)> OnMouseMove;
    // A wheel turned over the control: its vertical angle delta in eighths
    // of a degree (120 a notch of a common wheel), positive away from the
    // user.
    std::function<void(int)> OnMouseWheel;
    // Marks shown over the picture on the screen, never part of the picture
    // that is saved or copied: rectangles of picture pixels shaded (each
    // pixel once, however many rectangles cover it), the grid's pixels
    // turned to what shows on them (see view::GridShade, each from the pixel
    // as it was), then `lines` in `lineColour` over them.
    struct TMarks {
        std::vector<QRect> shade, lines;
        QRgb lineColour = 0;
        std::vector<QRect> grid;
    };
    // A shaded pixel: a quarter and an eighth of each channel, each rounded
    // down (three eighths, less at most one), as under black of five eighths
    // opacity.
    static constexpr uint32_t Shaded(uint32_t c)
    {
        return 0xFF000000u | ((c >> 2 & 0x3F3F3Fu) + (c >> 3 & 0x1F1F1Fu));
    }
    // Asked at each paint for the marks over the picture of the given size.
    std::function<TMarks(QSize)> OnMarks;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // Puts the marks into the picture's pixels, keeping what they cover in
    // FUnmarked (FMarked's rectangles, pixel by pixel); Unmark puts that
    // back. FUnmarked only grows, so that a paint allocates nothing.
    bool Mark(const TMarks &marks);
    void Unmark();

    QImage FPicture;
    std::vector<QRect> FMarked;
    std::vector<uint32_t> FUnmarked;
    // The last bitmap given up, kept for a new one of the same size: a
    // capture tick then writes into memory that is already mapped.
    QImage FSpare;
};

// A group of radio buttons with one selected index. Every change of the
// selection runs OnClick, whether made with the mouse, the keyboard or
// SetItemIndex; assigning the index already selected runs nothing, and
// neither does the selection made before OnClick is set.
class TRadioGroup : public QGroupBox {
public:
    TRadioGroup(const QString &caption, const QStringList &items, int itemIndex,
                QWidget *parent = nullptr);

    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int index);
    const QStringList &Items() const { return FItems; }
    QRadioButton *Button(int index) const;

    std::function<void()> OnClick;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Changed(int index);
    void UpdateTabStop();

    QStringList FItems;
    QButtonGroup *FGroup;
    int FItemIndex;
};
