#include "Inspector.h"
#include "quonlib.h"

#include "ScreenDC.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

const char *const RowCaptions[] = {"Hex", "RGB",       "HSL",      "HSV",      "OKLCH",
                                   "Lab", "Reference", "Contrast", "Distance", "Spacing"};

void PaintSwatch(QFrame *swatch, uint32_t colour)
{
    QPalette palette = swatch->palette();
    const QColor c =
        colour == InvalidColour
            ? swatch->parentWidget()->palette().color(QPalette::Window)
            : QColor(int(colour & 0xFF), int(colour >> 8 & 0xFF), int(colour >> 16 & 0xFF));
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
    painter.fillRect(pixmap.rect().adjusted(1, 1, -1, -1),
                     QColor(int(colour & 0xFF), int(colour >> 8 & 0xFF), int(colour >> 16 & 0xFF)));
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
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (int i = 0; i < int(TInspectorRow::Count); ++i) {
        const auto row = TInspectorRow(i);
        auto *caption = new QLabel(QString::fromLatin1(RowCaptions[i]), this);
        auto *button = new QPushButton(this);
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
        grid->addWidget(button, i, 2);
    }
    layout->addLayout(grid);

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

    connect(SampleSize, &QComboBox::currentIndexChanged, this, [this] {
        FMean = FColour;
        if (FValid && SampleSize->currentData().toInt() > 1)
            FSamplePending = true;  // read at the next readout
        ShowReading();
    });
    connect(SpacingBox, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            FSpacing = {};
        ShowReading();
        if (OnOverlayChanged)
            OnOverlayChanged();
    });
    connect(Tolerance, &QSpinBox::valueChanged, this, [this] {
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
          QStringLiteral("21.00:1  AA pass · AA large pass · AAA pass · AAA large pass")})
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
    // Only where the screen is read from the X server do the window
    // system's screens lie where the screen is read; elsewhere (a streamed
    // desktop, also with the window on XWayland, whose screens need not
    // match the stream's pixels; the in-memory screen) the read screen is
    // one monitor of unknown size.
    const std::string_view method = dc.ReadMethod();
    if (QGuiApplication::platformName() != QLatin1String("xcb") ||
        (method != "shm" && method != "getimage"))
        return {desktop, std::nullopt};
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        const qreal dpr = screen->devicePixelRatio();
        // The top left corner stays unscaled, as LogicalToDevice has it.
        const QRect device(logical.topLeft(), QSize(int(std::lround(logical.width() * dpr)),
                                                    int(std::lround(logical.height() * dpr))));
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

void TInspector::Follow(platform::ScreenDC &dc, QPoint position, uint32_t colour, QPoint refPoint)
{
    FValid = true;
    FPosition = position;
    FColour = colour;
    FRefPoint = refPoint;
    FMmPerPixel = MonitorFor(dc, position).mmPerPixel;
    FRefMmPerPixel = refPoint != QPoint(0, 0) ? MonitorFor(dc, refPoint).mmPerPixel : std::nullopt;
    // A drawing tick reads the captured area, which holds the pointer's
    // pixel, before its picture: reads beyond that area wait until the
    // picture is drawn, so that they do not cost the picture a second read.
    const bool inTick = dc.SnapshotView(QRect(position, QSize(1, 1))).bits != nullptr;

    const int size = SampleSize->currentData().toInt();
    const QRect sample = SampleRect(position, size, dc.Geometry());
    FSamplePending = false;
    if (size <= 1 || sample.isEmpty()) {
        FMean = size <= 1 ? colour : InvalidColour;
    } else if (const platform::PixelView view = dc.SnapshotView(sample); view.bits) {
        FMean = MeanColour(view.bits, view.stride, sample.size());
    } else if (inTick) {
        FSamplePending = true;
    } else {
        ReadSample(dc);
    }

    // One pixel, read live: the screen under the reference point may change.
    const bool hasRef = refPoint.x() != 0 || refPoint.y() != 0;
    FRefColour = hasRef ? dc.Pixel(refPoint.x(), refPoint.y()) : InvalidColour;

    FSpacingPending = false;
    if (SpacingBox->isChecked()) {
        if (inTick)
            FSpacingPending = true;
        else
            ReadSpacing(dc);
    }
    if (!FSamplePending && !FSpacingPending)
        ShowReading();
}

QRect TInspector::SampleArea(const platform::ScreenDC &dc, QPoint position) const
{
    return SampleRect(position, SampleSize->currentData().toInt(), dc.Geometry());
}

std::vector<QRect> TInspector::TickAreas(const platform::ScreenDC &dc, QPoint position,
                                         QPoint refPoint) const
{
    std::vector<QRect> areas;
    if (refPoint.x() != 0 || refPoint.y() != 0)
        areas.emplace_back(refPoint, QSize(1, 1));
    if (SpacingBox->isChecked()) {
        const QRect monitor = MonitorFor(dc, position).rect;
        if (monitor.contains(position)) {
            const TSpacingLines lines = SpacingLines(position, monitor, FRowReach, FColumnReach);
            areas.push_back(lines.column);
            areas.push_back(lines.row);
        }
    }
    return areas;
}

void TInspector::TickDrawn(platform::ScreenDC &dc)
{
    if (!FSamplePending && !FSpacingPending)
        return;
    if (FSamplePending)
        ReadSample(dc);
    if (FSpacingPending)
        ReadSpacing(dc);
    FSamplePending = FSpacingPending = false;
    ShowReading();
}

void TInspector::ReadSample(platform::ScreenDC &dc)
{
    const QRect sample = SampleRect(FPosition, SampleSize->currentData().toInt(), dc.Geometry());
    if (sample.isEmpty()) {
        FMean = InvalidColour;
        return;
    }
    QImage pixels(sample.size(), QImage::Format_RGB32);
    dc.BitBlt(pixels, sample.x(), sample.y());
    FMean = MeanColour(pixels.constBits(), pixels.bytesPerLine(), sample.size());
}

void TInspector::ReadSpacing(platform::ScreenDC &dc)
{
    const QRect monitor = MonitorFor(dc, FPosition).rect;
    if (!monitor.contains(FPosition)) {
        ShowSpacing({});
        return;
    }
    // Around the pointer first, as far as the last spans reached and as
    // much again; the whole of a line only where its span reached the end
    // of what was read.
    const TSpacingLines near = SpacingLines(FPosition, monitor, FRowReach, FColumnReach);
    TSpacing spacing = ScanLines(dc, near);
    if (SpacingCut(spacing, near, monitor))
        spacing = ScanLines(dc, SpacingLines(FPosition, monitor, 1 << 24, 1 << 24));
    FRowReach = NextReach(spacing.row, FPosition.x());
    FColumnReach = NextReach(spacing.column, FPosition.y());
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
    button->setToolTip(text.isEmpty() ? QString() : QStringLiteral("Click to copy"));
    button->setAccessibleName(
        QStringLiteral("%1: %2").arg(QString::fromLatin1(RowCaptions[size_t(row)]),
                                     text.isEmpty() ? QStringLiteral("none") : text));
    button->setEnabled(!text.isEmpty());
}

void TInspector::ShowReading()
{
    const uint32_t shown = FValid ? FMean : InvalidColour;
    const bool hasRef = FValid && (FRefPoint.x() != 0 || FRefPoint.y() != 0);
    PaintSwatch(FSwatch, shown);
    PaintSwatch(FRefSwatch, hasRef ? FRefColour : InvalidColour);

    // The texts depend on nothing else: the same reading as the last one
    // shows the same texts, which are not written out again.
    const TShown reading{FValid,
                         FMean,
                         FRefColour,
                         FPosition,
                         FRefPoint,
                         FMmPerPixel,
                         FRefMmPerPixel,
                         FSpacing.at,
                         FSpacing.row,
                         FSpacing.column,
                         SpacingBox->isChecked()};
    if (FShown && *FShown == reading)
        return;
    FShown = reading;

    for (TNotation n : AllNotations)
        SetRow(TInspectorRow(int(n)), ColourNotation(shown, n));
    SetRow(TInspectorRow::Reference,
           hasRef ? ColourNotation(FRefColour, TNotation::Hex) : QString());
    QString contrast;
    if (hasRef && shown != InvalidColour && FRefColour != InvalidColour) {
        const double ratio = ContrastRatio(shown, FRefColour);
        contrast = QStringLiteral("%1  %2").arg(ContrastText(ratio),
                                                ContrastMarksText(ContrastMarks(ratio)));
    }
    SetRow(TInspectorRow::Contrast, contrast);
    SetRow(TInspectorRow::Distance,
           hasRef ? DistanceText(Distance(FPosition, FRefPoint, FMmPerPixel, FRefMmPerPixel))
                  : QString());
    SetRow(TInspectorRow::Spacing, SpacingBox->isChecked() ? SpacingText(FSpacing) : QString());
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
    const uint32_t colour = row == TInspectorRow::Reference ? FRefColour : FMean;
    OnCopy(copied, colour == InvalidColour ? std::nullopt : std::optional<uint32_t>(colour));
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

void TInspector::ExportPaletteDialog()
{
    QString folder = FExportFolder;
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();

    // The dialog keeps no state between runs: Glimra keeps no settings.
    KeepNoDialogState();
    QFileDialog dialog(this, QStringLiteral("Export palette"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("GIMP palettes (*.gpl)"));
    dialog.setDefaultSuffix(QStringLiteral("gpl"));
    dialog.setDirectory(folder);
    dialog.selectFile(QDir(folder).filePath(QStringLiteral("glimra.gpl")));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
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
