#pragma once
// The Inspector: a small always-on-top tool window beside the magnifier that
// shows the readout in every colour notation, a sample mean, the contrast
// with the reference point, the distance, the spacing around the pointer and
// the colours taken along.

#include "InspectorLogic.h"
#include "PictureView.h"

#include <QPoint>
#include <QRect>
#include <QSizeF>
#include <QWidget>

#include <array>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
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
    Name,    // the colour's name and its description in plain words
    SeenAs,  // with the view's colours: the colour, and the contrast, as they show
    Count
};
// The notations' rows come first, in the notations' order: the row of
// notation n is TInspectorRow(int(n)).
static_assert(int(TInspectorRow::Hex) == int(TNotation::Hex) &&
              int(TInspectorRow::Rgb) == int(TNotation::Rgb) &&
              int(TInspectorRow::Hsl) == int(TNotation::Hsl) &&
              int(TInspectorRow::Hsv) == int(TNotation::Hsv) &&
              int(TInspectorRow::Oklch) == int(TNotation::Oklch) &&
              int(TInspectorRow::Lab) == int(TNotation::Lab));
static_assert(std::size(AllNotations) == size_t(TInspectorRow::Reference));

// What the Inspector reads for a readout at `position` with `refPoint`
// (the reference point, (0, 0) for none), worked out once for it: the
// pointer's monitor, the sample and the spacing's lines. A drawing tick
// reads `along` with its captured area, in the same wait on the screen,
// and asks the screen's change question of `watched`.
struct TInspectorPlan {
    QPoint position, refPoint;
    QRect monitor;
    // The monitor's size per device pixel, where known, and the size of
    // a pixel at the reference point, whose monitor may be another.
    std::optional<QSizeF> mmPerPixel, refMmPerPixel;
    QRect sample;
    // The spacing's lines as far as SpacingLines reaches from the
    // pointer; none with spacing off or the pointer off its monitor.
    std::optional<TSpacingLines> lines;
    // The reference pixel and the lines: read along with the captured
    // area. Further reads (a sample reaching beyond the captured area,
    // the whole of a line whose span reaches its end) follow the
    // picture.
    std::vector<QRect> along;
    // The captured area, `along` and the sample: everything the
    // Inspector shows for the readout depends on.
    std::vector<QRect> watched;
};

class TInspector : public QWidget {
public:
    // The window shows `history`, which its owner keeps for the whole run.
    explicit TInspector(const TColourHistory &history, QWidget *parent = nullptr);

    // Where a readout outside a drawing tick comes from: what the Inspector
    // reads for it, and when.
    enum class TReadout {
        // A pointer move while tracking, between ticks: the colour rows,
        // the contrast and the distance follow the pointer's pixel and
        // position at once; what needs a read of the screen (a sample of
        // more than one pixel, the spacing, the reference pixel unless the
        // reference point moved) waits for the tick that follows.
        Move,
        // Anything else (stopped, the window opened, a setting changed):
        // everything is read now.
        Alone,
    };

    // The plan of a drawing tick that captures `captured` (an empty
    // rectangle outside a tick).
    TInspectorPlan Plan(const platform::ScreenDC &dc, const QRect &captured, QPoint position,
                        QPoint refPoint) const;

    // One readout: the pointer at `position` (device pixels) shows `colour`
    // (0x00BBGGRR, CLR_INVALID when unreadable); `refPoint` is the
    // reference point, (0, 0) for none. Not for a tick (see below).
    void Follow(platform::ScreenDC &dc, QPoint position, uint32_t colour, QPoint refPoint,
                TReadout readout);
    // The readout of a drawing tick made with `plan`, once its picture is
    // drawn, with the snapshot of `plan.along` still running.
    void Follow(platform::ScreenDC &dc, const TInspectorPlan &plan, uint32_t colour);
    // Reads again at the last readout's place, with the settings as they
    // are now; nothing before the first readout.
    void ReadAgain(platform::ScreenDC &dc);
    // Whether the last readout was made (whether there is one to show).
    bool HasReading() const { return FValid; }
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

    // The View group: the same state as the magnifier's View menus.
    QGroupBox *ViewGroup;
    QCheckBox *GridBox;
    QCheckBox *MarkBox;
    QCheckBox *CrosshairBox;
    QComboBox *ColoursBox;
    QSpinBox *SeverityBox;
    // "Follow:" (FollowCaptions, in order) and "Follow every move".
    QComboBox *FollowBox;
    QCheckBox *EveryMoveBox;
    // Shows `view` in the View group (no OnViewChanged for it) and the
    // Seen-as row for its colours; the grid's box is greyed with `smooth`.
    void ShowView(const TPictureView &view, bool smooth);
    // Greys the entries of "Follow:" other than "Pointer", with `why` as
    // their tooltip; an empty `why` enables them.
    void ShowFollowUnavailable(const QString &why);
    // The user changed the View group: the state it now shows.
    std::function<void(const TPictureView &)> OnViewChanged;

    // Writes the history as a GIMP palette at `path`, whole or not at all
    // (WriteFileWhole). On failure `error` says why.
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
    // The sample size, the spacing's switch or its tolerance changed: the
    // owner calls ReadAgain with its screen.
    std::function<void()> OnSettingsChanged;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct TMonitor {
        QRect rect;
        std::optional<QSizeF> mmPerPixel;
    };
    TMonitor MonitorFor(const platform::ScreenDC &dc, QPoint p) const;
    // Reads what `plan` shows, from the running snapshot where it holds it.
    void Read(platform::ScreenDC &dc, const TInspectorPlan &plan, uint32_t colour);
    void ReadSample(platform::ScreenDC &dc, const QRect &sample);
    void ReadSpacing(platform::ScreenDC &dc, const TInspectorPlan &plan);
    TSpacing ScanLines(platform::ScreenDC &dc, const TSpacingLines &lines);
    void SettingsChanged();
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
    uint32_t FColour = CLR_INVALID;
    QPoint FRefPoint;
    uint32_t FMean = CLR_INVALID;
    uint32_t FRefColour = CLR_INVALID;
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
    // What the rows' texts were last made from, row by row.
    struct TShown {
        uint32_t colour;
        bool hasRef;
        uint32_t refColour;
        QPoint position, refPoint;
        std::optional<QSizeF> mmPerPixel, refMmPerPixel;
        TSpacing spacing;
        bool spacingOn;
        view::TColourView colours;
    };
    std::optional<TShown> FShown;
    // The view the group shows, and what its controls make of it.
    TPictureView FView;
    QWidget *FSeenCaption = nullptr;
    QWidget *FSeenHolder = nullptr;
    TPictureView ViewOfControls() const;
    // The folder of the last exported palette, for the next one.
    QString FExportFolder;
};
