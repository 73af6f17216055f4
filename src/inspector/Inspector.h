#pragma once
// The Inspector: a small always-on-top tool window beside the magnifier that
// shows the readout in every colour notation, a sample mean, the contrast
// with the reference point, the distance, the spacing around the pointer and
// the colours taken along.

#include "InspectorLogic.h"

#include <QPoint>
#include <QRect>
#include <QSizeF>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPainter;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace platform {
class ScreenDC;
}

// The rows that copy their text on a click.
enum class TInspectorRow {
    Hex,
    Rgb,
    Hsl,
    Hsv,
    Oklch,
    Lab,
    Reference,  // the colour at the reference point
    Contrast,   // the ratio with the pass marks
    Distance,
    Spacing,
    Count
};

class TInspector : public QWidget {
public:
    // The window shows `history`, which its owner keeps for the whole run.
    explicit TInspector(const TColourHistory &history, QWidget *parent = nullptr);

    // One readout: the pointer at `position` (device pixels) shows `colour`
    // (0x00BBGGRR, InvalidColour when unreadable); `refPoint` is the
    // reference point, (0, 0) for none. Reads what the rows need from
    // `dc`: within a running snapshot (a drawing tick) only what the
    // snapshot holds and the reference pixel, the rest in TickDrawn.
    void Follow(platform::ScreenDC &dc, QPoint position, uint32_t colour, QPoint refPoint);
    // The screen areas beyond the captured area that Follow and TickDrawn
    // will read for a readout at `position` with `refPoint` (the reference
    // pixel, the spacing's lines as far as SpacingLines reaches from the
    // pointer; further only for a span that reaches their ends, read after
    // the picture): a drawing tick reads them along with its
    // area, in the same wait on the screen. A sample reaching beyond the
    // captured area is read after the picture.
    std::vector<QRect> TickAreas(const platform::ScreenDC &dc, QPoint position,
                                 QPoint refPoint) const;
    // The pixels averaged for a readout at `position`.
    QRect SampleArea(const platform::ScreenDC &dc, QPoint position) const;
    // The drawing tick has drawn its picture: makes the reads Follow left
    // for afterwards (a sample off the snapshot, the spacing lines).
    void TickDrawn(platform::ScreenDC &dc);
    // The history changed: shows it again.
    void ShowHistory();

    // The spacing spans as marks over a picture of `pictureSize` device
    // pixels showing the screen area `captured`, on a desktop with `dpr`
    // device pixels to a logical one (lines that many pixels wide). None
    // with spacing off or no spans measured.
    TSpanMarks Marks(const QRect &captured, const QSize &pictureSize, qreal dpr) const;
    bool ShowsSpacing() const;

    // The text a row shows (and copies); empty where it has nothing.
    QString RowText(TInspectorRow row) const;
    QPushButton *Row(TInspectorRow row) const { return FRows[size_t(row)]; }
    const std::vector<QToolButton *> &Swatches() const { return FSwatches; }
    // The history swatches' side in pixels, their outline included.
    static constexpr int HistorySwatchSize = 14;
    const TSpacing &Spacing() const { return FSpacing; }

    QComboBox *SampleSize;
    QCheckBox *SpacingBox;
    QSpinBox *Tolerance;
    QPushButton *ExportButton;

    // Writes the history as a GIMP palette at `path`, through a temporary
    // file that replaces `path` only when complete. On failure `error` says
    // why.
    bool ExportPalette(const QString &path, QString &error) const;
    // Asks where to write the palette, then writes it there.
    void ExportPaletteDialog();

    // The monitors in device pixels; when set (not empty) they replace what
    // the window system reports, with the size of a pixel of each in
    // millimetres where `mmPerPixel` gives it (unknown elsewhere).
    void SetMonitors(std::vector<QRect> monitors,
                     std::vector<std::optional<QSizeF>> mmPerPixel = {})
    {
        FMonitors = std::move(monitors);
        FMonitorMmPerPixel = std::move(mmPerPixel);
    }

    // A row or a swatch was clicked: its text to copy, and the colour it
    // puts in the history, if any.
    std::function<void(const QString &text, std::optional<uint32_t> colour)> OnCopy;
    // What Marks gives changed, or the window was shown or hidden.
    std::function<void()> OnOverlayChanged;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct TMonitor {
        QRect rect;
        std::optional<QSizeF> mmPerPixel;
    };
    TMonitor MonitorFor(const platform::ScreenDC &dc, QPoint p) const;
    void ReadSample(platform::ScreenDC &dc);
    void ReadSpacing(platform::ScreenDC &dc);
    TSpacing ScanLines(platform::ScreenDC &dc, const TSpacingLines &lines);
    void ShowSpacing(const TSpacing &spacing);
    void ShowReading();
    void SetRow(TInspectorRow row, const QString &text);
    void Copy(TInspectorRow row);

    const TColourHistory &FHistory;
    std::array<QPushButton *, size_t(TInspectorRow::Count)> FRows{};
    std::array<QString, size_t(TInspectorRow::Count)> FTexts;
    QFrame *FSwatch;
    QFrame *FRefSwatch;
    std::vector<QToolButton *> FSwatches;
    std::vector<QRect> FMonitors;
    std::vector<std::optional<QSizeF>> FMonitorMmPerPixel;

    // The last readout and what was read for it.
    bool FValid = false;
    QPoint FPosition;
    uint32_t FColour = InvalidColour;
    QPoint FRefPoint;
    uint32_t FMean = InvalidColour;
    uint32_t FRefColour = InvalidColour;
    std::optional<QSizeF> FMmPerPixel;
    // The size of a pixel at the reference point, whose monitor may not be
    // the pointer's.
    std::optional<QSizeF> FRefMmPerPixel;
    TSpacing FSpacing;
    // The spacing's column, and its row where that could not be read, kept
    // from tick to tick.
    std::vector<uint32_t> FRowPixels, FColumnPixels;
    // How far either side of the pointer the spacing reads its lines first.
    int FRowReach = MinReach, FColumnReach = MinReach;
    // What the rows' texts were last made from.
    struct TShown {
        bool valid;
        uint32_t mean, refColour;
        QPoint position, refPoint;
        std::optional<QSizeF> mmPerPixel, refMmPerPixel;
        QPoint spacingAt;
        TRun spacingRow, spacingColumn;
        bool spacingOn;
        bool operator==(const TShown &) const = default;
    };
    std::optional<TShown> FShown;
    bool FSamplePending = false;
    bool FSpacingPending = false;
    // The folder of the last exported palette, for the next one.
    QString FExportFolder;
};
