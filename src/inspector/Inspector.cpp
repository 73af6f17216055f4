#include "Inspector.h"

#include "ColourName.h"
#include "WholeFile.h"
#include "quonlib.h"

#include "ScreenDC.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace {

const char *const RowCaptions[] = {"Hex",      "RGB",     "HSL",       "HSV",
                                   "OKLCH",    "Lab",     "Reference", "Contrast",
                                   "Distance", "Spacing", "Name",      "Seen as"};
static_assert(std::size(RowCaptions) == size_t(TInspectorRow::Count));

void PaintSwatch(QFrame *swatch, uint32_t colour)
{
    QPalette palette = swatch->palette();
    const QColor c = colour == CLR_INVALID
                         ? swatch->parentWidget()->palette().color(QPalette::Window)
                         : QColor(Rgb32Of(colour));
    if (palette.color(QPalette::Window) == c)
        return;
    palette.setColor(QPalette::Window, c);
    swatch->setPalette(palette);
}

// A history swatch: the colour inside a one-pixel outline in the text
// colour, so that a white swatch, or one of the window's own colour, shows.
QPixmap HistorySwatch(uint32_t colour, const QPalette &palette)
{
    QPixmap pixmap(TInspector::HistorySwatchSize, TInspector::HistorySwatchSize);
    pixmap.fill(palette.color(QPalette::WindowText));
    QPainter painter(&pixmap);
    painter.fillRect(pixmap.rect().adjusted(1, 1, -1, -1), QColor(Rgb32Of(colour)));
    return pixmap;
}

QFrame *NewSwatch(QWidget *parent)
{
    auto *swatch = new QFrame(parent);
    swatch->setFrameStyle(QFrame::Box | QFrame::Plain);
    swatch->setAutoFillBackground(true);
    swatch->setFixedSize(22, 22);
    return swatch;
}

// A row's button in a holder of its own, which it fills. A button's new text
// has its parent's layout worked out again, a pass over every row of the
// grid; the rows' texts change at every tick while the pointer moves, their
// size never. The holder has no layout, so the Inspector's stays as it is.
class TRowHolder : public QWidget {
public:
    TRowHolder(QPushButton *button, QWidget *parent) : QWidget(parent), FButton(button)
    {
        FButton->setParent(this);
        setSizePolicy(FButton->sizePolicy());
        setFocusProxy(FButton);
    }
    QSize sizeHint() const override { return FButton->sizeHint(); }
    QSize minimumSizeHint() const override { return FButton->minimumSizeHint(); }

protected:
    void resizeEvent(QResizeEvent *) override { FButton->setGeometry(rect()); }

private:
    QPushButton *FButton;
};

}  // namespace

TInspector::TInspector(const TColourHistory &history, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), FHistory(history)
{
    setWindowTitle(QStringLiteral("Glimra Inspector"));
    setAccessibleName(windowTitle());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    // The colour under the pointer (or the sample's mean) and the sample size.
    auto *top = new QHBoxLayout;
    FSwatch = NewSwatch(this);
    FSwatch->setAccessibleName(QStringLiteral("Colour under the pointer"));
    top->addWidget(FSwatch);
    auto *sampleLabel = new QLabel(QStringLiteral("&Sample:"), this);
    SampleSize = new QComboBox(this);
    for (int size : SampleSizes)
        SampleSize->addItem(QStringLiteral("%1 × %1").arg(size), size);
    sampleLabel->setBuddy(SampleSize);
    SampleSize->setAccessibleName(QStringLiteral("Sample size"));
    top->addStretch(1);
    top->addWidget(sampleLabel);
    top->addWidget(SampleSize);
    layout->addLayout(top);

    // The value rows: a caption, then the text that a click copies. The
    // reference row has its own swatch in front of the caption.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(2, 1);
    FRefSwatch = NewSwatch(this);
    FRefSwatch->setFixedSize(14, 14);
    FRefSwatch->setAccessibleName(QStringLiteral("Colour at the reference point"));
    // Rewritten at every tick while the pointer moves; their Latin text
    // needs no shaping, which is most of the cost of laying it out.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setStyleStrategy(QFont::PreferNoShaping);
    for (int i = 0; i < int(TInspectorRow::Count); ++i) {
        const auto row = TInspectorRow(i);
        auto *caption = new QLabel(QString::fromLatin1(RowCaptions[i]), this);
        auto *button = new QPushButton;
        button->setFlat(true);
        button->setFont(fixed);
        button->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding: 1px 3px; }"));
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        button->setCursor(Qt::PointingHandCursor);
        button->setAccessibleDescription(
            QStringLiteral("%1; click to copy").arg(QString::fromLatin1(RowCaptions[i])));
        button->setEnabled(false);
        connect(button, &QPushButton::clicked, this, [this, row] { Copy(row); });
        FRows[size_t(i)] = button;
        if (row == TInspectorRow::Reference)
            grid->addWidget(FRefSwatch, i, 0);
        grid->addWidget(caption, i, 1);
        auto *holder = new TRowHolder(button, this);
        grid->addWidget(holder, i, 2);
        // Seen as shows with a colours entry chosen only.
        if (row == TInspectorRow::SeenAs) {
            FSeenCaption = caption;
            FSeenHolder = holder;
            caption->hide();
            holder->hide();
        }
    }
    layout->addLayout(grid);

    // The view of the magnifier's picture.
    ViewGroup = new QGroupBox(QStringLiteral("View"), this);
    auto *viewLayout = new QGridLayout(ViewGroup);
    viewLayout->setContentsMargins(6, 2, 6, 4);
    viewLayout->setVerticalSpacing(2);
    GridBox = new QCheckBox(QStringLiteral("Grid"), ViewGroup);
    MarkBox = new QCheckBox(QStringLiteral("Mark the pixel"), ViewGroup);
    CrosshairBox = new QCheckBox(QStringLiteral("Crosshair"), ViewGroup);
    auto *marks = new QHBoxLayout;
    marks->addWidget(GridBox);
    marks->addWidget(MarkBox);
    marks->addWidget(CrosshairBox);
    marks->addStretch(1);
    viewLayout->addLayout(marks, 0, 0, 1, 4);
    auto *coloursLabel = new QLabel(QStringLiteral("Colours:"), ViewGroup);
    ColoursBox = new QComboBox(ViewGroup);
    for (int i = 0; i < view::ColoursCount; ++i)
        ColoursBox->addItem(view::ColoursCaption(view::TColours(i)));
    coloursLabel->setBuddy(ColoursBox);
    ColoursBox->setAccessibleName(QStringLiteral("Colours"));
    auto *severityLabel = new QLabel(QStringLiteral("Severity:"), ViewGroup);
    SeverityBox = new QSpinBox(ViewGroup);
    SeverityBox->setRange(SeverityMin, SeverityMax);
    SeverityBox->setSingleStep(SeverityStep);
    SeverityBox->setSuffix(QStringLiteral(" %"));
    SeverityBox->setValue(view::TColourView().severity);
    SeverityBox->setEnabled(false);
    severityLabel->setBuddy(SeverityBox);
    SeverityBox->setAccessibleName(QStringLiteral("Severity"));
    viewLayout->addWidget(coloursLabel, 1, 0);
    viewLayout->addWidget(ColoursBox, 1, 1);
    viewLayout->addWidget(severityLabel, 1, 2, Qt::AlignRight);
    viewLayout->addWidget(SeverityBox, 1, 3);
    auto *followLabel = new QLabel(QStringLiteral("Follow:"), ViewGroup);
    FollowBox = new QComboBox(ViewGroup);
    FollowBox->addItems(FollowCaptions());
    followLabel->setBuddy(FollowBox);
    FollowBox->setAccessibleName(QStringLiteral("Follow"));
    EveryMoveBox = new QCheckBox(QStringLiteral("Follow every move"), ViewGroup);
    viewLayout->addWidget(followLabel, 2, 0);
    viewLayout->addWidget(FollowBox, 2, 1);
    viewLayout->addWidget(EveryMoveBox, 2, 2, 1, 2);
    viewLayout->setColumnStretch(1, 1);
    layout->addWidget(ViewGroup);
    const auto viewChanged = [this] {
        SeverityBox->setEnabled(view::HasSeverity(view::TColours(ColoursBox->currentIndex())));
        if (OnViewChanged)
            OnViewChanged(ViewOfControls());
    };
    for (QCheckBox *box : {GridBox, MarkBox, CrosshairBox, EveryMoveBox})
        connect(box, &QCheckBox::toggled, this, viewChanged);
    connect(ColoursBox, &QComboBox::currentIndexChanged, this, viewChanged);
    connect(FollowBox, &QComboBox::currentIndexChanged, this, viewChanged);
    connect(SeverityBox, &QSpinBox::valueChanged, this, viewChanged);

    // The spacing's switch and tolerance.
    auto *spacing = new QHBoxLayout;
    SpacingBox = new QCheckBox(QStringLiteral("Show s&pacing"), this);
    SpacingBox->setChecked(true);
    auto *toleranceLabel = new QLabel(QStringLiteral("&Tolerance:"), this);
    Tolerance = new QSpinBox(this);
    Tolerance->setRange(0, 255);
    Tolerance->setValue(DefaultTolerance);
    Tolerance->setAccessibleName(QStringLiteral("Edge tolerance"));
    toleranceLabel->setBuddy(Tolerance);
    spacing->addWidget(SpacingBox);
    spacing->addStretch(1);
    spacing->addWidget(toleranceLabel);
    spacing->addWidget(Tolerance);
    layout->addLayout(spacing);

    // The history: one swatch a colour taken along, newest first.
    layout->addWidget(new QLabel(QStringLiteral("History (click a colour to copy it):"), this));
    auto *swatches = new QGridLayout;
    swatches->setSpacing(2);
    for (int i = 0; i < TColourHistory::Capacity; ++i) {
        auto *button = new QToolButton(this);
        button->setFixedSize(20, 20);
        button->setIconSize(QSize(HistorySwatchSize, HistorySwatchSize));
        button->setAutoRaise(true);
        button->hide();
        connect(button, &QToolButton::clicked, this, [this, i] {
            const std::vector<uint32_t> &colours = FHistory.Colours();
            if (size_t(i) < colours.size() && OnCopy)
                OnCopy(ColourNotation(colours[size_t(i)], TNotation::Hex), std::nullopt);
        });
        swatches->addWidget(button, i / 8, i % 8);
        FSwatches.push_back(button);
    }
    swatches->setColumnStretch(8, 1);
    layout->addLayout(swatches);
    ExportButton = new QPushButton(QStringLiteral("&Export palette…"), this);
    layout->addWidget(ExportButton, 0, Qt::AlignLeft);
    connect(ExportButton, &QPushButton::clicked, this, [this] { ExportPaletteDialog(); });

    connect(SampleSize, &QComboBox::currentIndexChanged, this, [this] { SettingsChanged(); });
    connect(SpacingBox, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            ShowSpacing({});
        SettingsChanged();
        if (OnOverlayChanged)
            OnOverlayChanged();
    });
    connect(Tolerance, &QSpinBox::valueChanged, this, [this] {
        SettingsChanged();
        if (OnOverlayChanged)
            OnOverlayChanged();
    });
    // Ctrl+I closes the window as it opens it in the magnifier.
    auto *close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    // Wide enough for the longest texts, so that the window keeps its size
    // from tick to tick.
    const QFontMetrics metrics(fixed);
    int valueWidth = 0;
    for (const QString &longest :
         {QStringLiteral("Dx=-1000; Dy=-1000; 1414.21 px at 315.5°; 999.99 mm"),
          QStringLiteral("Dx=-1000; Dy=-1000; 1414.21 px at 315.5°; no mm: pixel sizes differ"),
          QStringLiteral("21.00:1  AA pass · AA large pass · AAA pass · AAA large pass"),
          QStringLiteral("#FFFFFF with #FFFFFF  21.00:1  AA pass · AA large pass · AAA pass · AAA "
                         "large pass")})
        valueWidth = std::max(valueWidth, metrics.horizontalAdvance(longest));
    setMinimumWidth(valueWidth + 120);
    ShowReading();
    ShowHistory();
}

void TInspector::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (OnOverlayChanged)
        OnOverlayChanged();
}

void TInspector::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (OnOverlayChanged)
        OnOverlayChanged();
}

bool TInspector::ShowsSpacing() const { return isVisible() && SpacingBox->isChecked(); }

TInspector::TMonitor TInspector::MonitorFor(const platform::ScreenDC &dc, QPoint p) const
{
    const QRect desktop = dc.Geometry();
    if (!FMonitors.empty()) {
        const QRect at = MonitorAt(FMonitors, p, desktop);
        const auto i =
            size_t(std::find(FMonitors.begin(), FMonitors.end(), at) - FMonitors.begin());
        return {at.intersected(desktop),
                i < FMonitorMmPerPixel.size() ? FMonitorMmPerPixel[i] : std::nullopt};
    }
    // Only where the window system's screens lie where the screen is read
    // (see ScreenDC::WindowsInPlace) are they the monitors; elsewhere the
    // read screen is one monitor of unknown size.
    if (!dc.WindowsInPlace())
        return {desktop, std::nullopt};
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect device =
            platform::LogicalToDevice(screen, screen->devicePixelRatio(), screen->geometry());
        if (!device.contains(p))
            continue;
        TMonitor monitor{device.intersected(desktop), std::nullopt};
        const QSizeF mm = screen->physicalSize();
        if (mm.width() > 0 && mm.height() > 0 && !device.isEmpty())
            monitor.mmPerPixel = QSizeF(mm.width() / device.width(), mm.height() / device.height());
        return monitor;
    }
    return {desktop, std::nullopt};
}

TInspectorPlan TInspector::Plan(const platform::ScreenDC &dc, const QRect &captured,
                                QPoint position, QPoint refPoint) const
{
    TInspectorPlan plan;
    plan.position = position;
    plan.refPoint = refPoint;
    const TMonitor monitor = MonitorFor(dc, position);
    plan.monitor = monitor.rect;
    plan.mmPerPixel = monitor.mmPerPixel;
    plan.sample = SampleRect(position, SampleSize->currentData().toInt(), dc.Geometry());
    if (SpacingBox->isChecked() && monitor.rect.contains(position))
        plan.lines = SpacingLines(position, monitor.rect, FRowReach, FColumnReach);

    if (HasRefPoint(refPoint)) {
        plan.refMmPerPixel = MonitorFor(dc, refPoint).mmPerPixel;
        plan.along.emplace_back(refPoint, QSize(1, 1));
    }
    if (plan.lines) {
        plan.along.push_back(plan.lines->column);
        plan.along.push_back(plan.lines->row);
    }
    if (!captured.isEmpty()) {
        plan.watched.reserve(plan.along.size() + 2);
        plan.watched.push_back(captured);
        plan.watched.insert(plan.watched.end(), plan.along.begin(), plan.along.end());
        plan.watched.push_back(plan.sample);
    }
    return plan;
}

void TInspector::Follow(platform::ScreenDC &dc, QPoint position, uint32_t colour, QPoint refPoint,
                        TReadout readout)
{
    if (readout == TReadout::Alone || !FValid) {
        Read(dc, Plan(dc, QRect(), position, refPoint), colour);
        return;
    }
    // Between ticks only what needs no read of the screen follows, and the
    // reference pixel when the reference point moved (a press sets it).
    if (refPoint != FRefPoint) {
        const bool hasRef = HasRefPoint(refPoint);
        FRefColour = hasRef ? dc.Pixel(refPoint.x(), refPoint.y()) : CLR_INVALID;
        FRefMmPerPixel = hasRef ? MonitorFor(dc, refPoint).mmPerPixel : std::nullopt;
    }
    FPosition = position;
    FColour = colour;
    FRefPoint = refPoint;
    if (SampleSize->currentData().toInt() <= 1)
        FMean = colour;
    ShowReading();
}

void TInspector::Follow(platform::ScreenDC &dc, const TInspectorPlan &plan, uint32_t colour)
{
    Read(dc, plan, colour);
}

void TInspector::ReadAgain(platform::ScreenDC &dc)
{
    if (FValid)
        Read(dc, Plan(dc, QRect(), FPosition, FRefPoint), FColour);
}

void TInspector::SettingsChanged()
{
    if (OnSettingsChanged)
        OnSettingsChanged();
    ShowReading();
}

void TInspector::Read(platform::ScreenDC &dc, const TInspectorPlan &plan, uint32_t colour)
{
    FValid = true;
    FPosition = plan.position;
    FColour = colour;
    FRefPoint = plan.refPoint;
    FMmPerPixel = plan.mmPerPixel;
    FRefMmPerPixel = plan.refMmPerPixel;

    // One pixel, read live: the screen under the reference point may change.
    const bool hasRef = HasRefPoint(plan.refPoint);
    FRefColour = hasRef ? dc.Pixel(plan.refPoint.x(), plan.refPoint.y()) : CLR_INVALID;

    // The spacing before the sample: a sample beyond what the snapshot
    // holds is read on its own, which ends the snapshot the lines are in.
    if (plan.lines)
        ReadSpacing(dc, plan);
    else
        ShowSpacing({});

    const int size = SampleSize->currentData().toInt();
    if (size <= 1 || plan.sample.isEmpty())
        FMean = size <= 1 ? colour : CLR_INVALID;
    else if (const platform::PixelView view = dc.SnapshotView(plan.sample); view.bits)
        FMean = MeanColour(view.bits, view.stride, plan.sample.size());
    else
        ReadSample(dc, plan.sample);
    ShowReading();
}

void TInspector::ReadSample(platform::ScreenDC &dc, const QRect &sample)
{
    QImage pixels(sample.size(), QImage::Format_RGB32);
    dc.BitBlt(pixels, sample.x(), sample.y());
    FMean = MeanColour(pixels.constBits(), pixels.bytesPerLine(), sample.size());
}

void TInspector::ReadSpacing(platform::ScreenDC &dc, const TInspectorPlan &plan)
{
    // Around the pointer first, as far as the last spans reached and as
    // much again; the whole of a line only where its span reached the end
    // of what was read.
    const QRect &monitor = plan.monitor;
    TSpacing spacing = ScanLines(dc, *plan.lines);
    if (SpacingCut(spacing, *plan.lines, monitor))
        spacing = ScanLines(dc, SpacingLines(plan.position, monitor, 1 << 24, 1 << 24));
    FRowReach = NextReach(spacing.row, plan.position.x());
    FColumnReach = NextReach(spacing.column, plan.position.y());
    ShowSpacing(spacing);
}

TSpacing TInspector::ScanLines(platform::ScreenDC &dc, const TSpacingLines &lines)
{
    // A drawing tick has read both lines along with its area; otherwise
    // each is read now, straight from where the screen's read leaves it.
    // Both are scanned where they lie, except a column whose pixels are not
    // next to one another, or one that the row's read would take the
    // memory of: that is gathered aside first. A line that cannot be read
    // counts as black, as a copy of it would.
    const QRect &columnArea = lines.column, &rowArea = lines.row;
    const bool held = dc.SnapshotView(columnArea).bits && dc.SnapshotView(rowArea).bits;
    const platform::PixelView columnView = held ? dc.SnapshotView(columnArea) : dc.Read(columnArea);
    std::span<const uint32_t> column;
    if (held && columnView.stride == qsizetype(sizeof(uint32_t))) {
        column = std::span<const uint32_t>(reinterpret_cast<const uint32_t *>(columnView.bits),
                                           size_t(columnArea.height()));
    } else {
        FColumnPixels.resize(size_t(columnArea.height()));
        for (size_t y = 0; y < FColumnPixels.size(); ++y)
            FColumnPixels[y] = columnView.bits
                                   ? *reinterpret_cast<const uint32_t *>(
                                         columnView.bits + columnView.stride * qsizetype(y))
                                   : 0;
        column = FColumnPixels;
    }
    const platform::PixelView rowView = held ? dc.SnapshotView(rowArea) : dc.Read(rowArea);
    if (!rowView.bits)
        FRowPixels.assign(size_t(rowArea.width()), 0);
    const std::span<const uint32_t> row =
        rowView.bits ? std::span<const uint32_t>(reinterpret_cast<const uint32_t *>(rowView.bits),
                                                 size_t(rowArea.width()))
                     : std::span<const uint32_t>(FRowPixels);
    return SpacingWithin(FPosition, lines, row, column, Tolerance->value());
}

void TInspector::ShowSpacing(const TSpacing &spacing)
{
    // The picture is painted again only for spans that moved.
    if (spacing == FSpacing)
        return;
    FSpacing = spacing;
    if (OnOverlayChanged)
        OnOverlayChanged();
}

void TInspector::SetRow(TInspectorRow row, const QString &text)
{
    QString &shown = FTexts[size_t(row)];
    if (shown == text && FRows[size_t(row)]->isEnabled() == !text.isEmpty())
        return;
    shown = text;
    QPushButton *button = FRows[size_t(row)];
    const QString visible = text.isEmpty() ? QStringLiteral("–") : text;
    button->setText(visible);
    if (button->toolTip().isEmpty() != text.isEmpty())
        button->setToolTip(text.isEmpty() ? QString() : QStringLiteral("Click to copy"));
    button->setAccessibleName(
        QStringLiteral("%1: %2").arg(QString::fromLatin1(RowCaptions[size_t(row)]),
                                     text.isEmpty() ? QStringLiteral("none") : text));
    button->setEnabled(!text.isEmpty());
}

void TInspector::ShowReading()
{
    const uint32_t shown = FValid ? FMean : CLR_INVALID;
    const bool hasRef = FValid && HasRefPoint(FRefPoint);
    PaintSwatch(FSwatch, shown);
    PaintSwatch(FRefSwatch, hasRef ? FRefColour : CLR_INVALID);

    // Each row depends on nothing but its part of the reading: a row whose
    // part is as it was keeps its text, which is not made again (a move
    // across one colour makes no colour text, one without a reference point
    // no distance).
    const TShown reading{shown,
                         hasRef,
                         hasRef ? FRefColour : CLR_INVALID,
                         FPosition,
                         FRefPoint,
                         FMmPerPixel,
                         FRefMmPerPixel,
                         SpacingBox->isChecked() ? FSpacing : TSpacing{},
                         SpacingBox->isChecked(),
                         FView.colours};
    const std::optional<TShown> before = std::exchange(FShown, reading);
    const auto changed = [&](auto... parts) {
        return !before || (((*before).*parts != reading.*parts) || ...);
    };

    if (changed(&TShown::colour))
        for (TNotation n : AllNotations)
            SetRow(TInspectorRow(int(n)), ColourNotation(shown, n));
    if (changed(&TShown::hasRef, &TShown::refColour))
        SetRow(TInspectorRow::Reference,
               hasRef ? ColourNotation(FRefColour, TNotation::Hex) : QString());
    if (changed(&TShown::colour, &TShown::hasRef, &TShown::refColour)) {
        QString contrast;
        if (hasRef && shown != CLR_INVALID && FRefColour != CLR_INVALID) {
            const double ratio = ContrastRatio(shown, FRefColour);
            contrast = QStringLiteral("%1  %2").arg(ContrastText(ratio),
                                                    ContrastMarksText(ContrastMarks(ratio)));
        }
        SetRow(TInspectorRow::Contrast, contrast);
    }
    if (changed(&TShown::hasRef, &TShown::position, &TShown::refPoint, &TShown::mmPerPixel,
                &TShown::refMmPerPixel))
        SetRow(TInspectorRow::Distance,
               hasRef ? DistanceRowText(Distance(FPosition, FRefPoint, FMmPerPixel, FRefMmPerPixel))
                      : QString());
    if (changed(&TShown::spacingOn, &TShown::spacing))
        SetRow(TInspectorRow::Spacing, SpacingBox->isChecked() ? SpacingText(FSpacing) : QString());
    if (changed(&TShown::colour))
        SetRow(TInspectorRow::Name, ColourNameText(shown));
    if (changed(&TShown::colour, &TShown::hasRef, &TShown::refColour, &TShown::colours))
        SetRow(TInspectorRow::SeenAs,
               SeenAsText(FView.colours, shown, hasRef ? FRefColour : CLR_INVALID));
}

TPictureView TInspector::ViewOfControls() const
{
    TPictureView v;
    v.marks = {GridBox->isChecked(), MarkBox->isChecked(), CrosshairBox->isChecked()};
    v.colours = {view::TColours(ColoursBox->currentIndex()), SeverityBox->value()};
    v.follow = TFollow(std::max(0, FollowBox->currentIndex()));
    v.everyMove = EveryMoveBox->isChecked();
    return v;
}

void TInspector::ShowView(const TPictureView &view, bool smooth)
{
    FView = view;
    const QSignalBlocker blocks[] = {QSignalBlocker(GridBox),      QSignalBlocker(MarkBox),
                                     QSignalBlocker(CrosshairBox), QSignalBlocker(ColoursBox),
                                     QSignalBlocker(SeverityBox),  QSignalBlocker(FollowBox),
                                     QSignalBlocker(EveryMoveBox)};
    GridBox->setChecked(view.marks.grid);
    MarkBox->setChecked(view.marks.mark);
    CrosshairBox->setChecked(view.marks.crosshair);
    ColoursBox->setCurrentIndex(int(view.colours.colours));
    SeverityBox->setValue(view.colours.severity);
    SeverityBox->setEnabled(view::HasSeverity(view.colours.colours));
    FollowBox->setCurrentIndex(int(view.follow));
    EveryMoveBox->setChecked(view.everyMove);
    GridBox->setEnabled(!smooth);
    GridBox->setToolTip(smooth ? QString::fromLatin1(GridUnavailableText) : QString());
    const bool seen = view.colours.Active();
    FSeenCaption->setVisible(seen);
    FSeenHolder->setVisible(seen);
    ShowReading();
}

void TInspector::ShowFollowUnavailable(const QString &why)
{
    auto *model = qobject_cast<QStandardItemModel *>(FollowBox->model());
    for (int i = 0; model && i < model->rowCount(); ++i) {
        if (TFollow(i) == TFollow::Pointer)
            continue;
        QStandardItem *item = model->item(i);
        item->setEnabled(why.isEmpty());
        item->setToolTip(why);
    }
}

QString TInspector::RowText(TInspectorRow row) const { return FTexts[size_t(row)]; }

void TInspector::Copy(TInspectorRow row)
{
    const QString text = RowText(row);
    if (text.isEmpty() || !OnCopy)
        return;
    // The contrast row copies its ratio; the pass marks are there to read.
    QString copied = text;
    if (row == TInspectorRow::Contrast)
        copied = ContrastText(ContrastRatio(FMean, FRefColour));
    // The colour as another reader sees it is no colour of the screen: it
    // copies its own first colour and goes into no history.
    if (row == TInspectorRow::SeenAs) {
        OnCopy(text.section(QLatin1Char(' '), 0, 0), std::nullopt);
        return;
    }
    const uint32_t colour = row == TInspectorRow::Reference ? FRefColour : FMean;
    OnCopy(copied, colour == CLR_INVALID ? std::nullopt : std::optional<uint32_t>(colour));
}

void TInspector::ShowHistory()
{
    const std::vector<uint32_t> &colours = FHistory.Colours();
    for (size_t i = 0; i < FSwatches.size(); ++i) {
        QToolButton *button = FSwatches[i];
        if (i >= colours.size()) {
            button->hide();
            continue;
        }
        const uint32_t c = colours[i];
        button->setIcon(QIcon(HistorySwatch(c, palette())));
        const QString hex = ColourNotation(c, TNotation::Hex);
        button->setToolTip(hex);
        button->setAccessibleName(hex);
        button->show();
    }
    ExportButton->setEnabled(!colours.empty());
}

bool TInspector::ExportPalette(const QString &path, QString &error) const
{
    const QByteArray text = GimpPaletteText(FHistory.Colours(), QStringLiteral("Glimra")).toUtf8();
    TWriteError failure;
    if (WriteFileWhole(path, text, failure))
        return true;
    error = failure.text;
    return false;
}

void TInspector::ExportPaletteDialog()
{
    QString folder = FExportFolder;
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();

    const QString path =
        AskSavePath(this, QStringLiteral("Export palette"), folder, QStringLiteral("glimra.gpl"),
                    {QStringLiteral("GIMP palettes (*.gpl)")});
    if (path.isEmpty())
        return;
    FExportFolder = QFileInfo(path).absolutePath();
    QString error;
    if (ExportPalette(path, error))
        return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Glimra"),
                    QStringLiteral("The palette could not be written to\n%1\n\n%2")
                        .arg(QDir::toNativeSeparators(path), error),
                    QMessageBox::Ok, this);
    box.exec();
}

TSpanMarks TInspector::Marks(const QRect &captured, const QSize &pictureSize, qreal dpr) const
{
    if (!ShowsSpacing())
        return {};
    return SpanMarks(FSpacing, captured, pictureSize, std::max(1, int(std::lround(dpr))));
}
