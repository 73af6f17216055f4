#include "Controls.h"

#include "ViewMarks.h"

#include <QButtonGroup>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRadioButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <span>

TImage::TImage(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    // paintEvent covers every pixel: nothing needs painting underneath.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void TImage::ClearPicture()
{
    FSpare = std::move(FPicture);
    FPicture = QImage();
}

QSize TImage::DeviceSize() const
{
    const qreal dpr = devicePixelRatioF();
    return QSize(int(std::lround(width() * dpr)), int(std::lround(height() * dpr)));
}

QImage &TImage::CanvasForOverwrite()
{
    if (FPicture.isNull()) {
        const QSize size = DeviceSize();
        // A spare still shared with someone else would be copied on the
        // first write: not worth reusing then.
        if (FSpare.size() == size && FSpare.isDetached())
            FPicture = std::move(FSpare);
        else
            FPicture = QImage(size, QImage::Format_RGB32);
        FSpare = QImage();
        FPicture.setDevicePixelRatio(devicePixelRatioF());
    }
    return FPicture;
}

QImage &TImage::Canvas()
{
    const bool fresh = FPicture.isNull();
    QImage &picture = CanvasForOverwrite();
    if (fresh)
        picture.fill(Qt::white);
    return picture;
}

void TImage::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // An empty picture, or the room a smaller one leaves, shows the window's
    // own colour.
    const QRegion uncovered =
        QRegion(event->rect()) - QRect(QPoint(0, 0), FPicture.deviceIndependentSize().toSize());
    for (const QRect &r : uncovered)
        painter.fillRect(r, palette().window());
    if (FPicture.isNull())
        return;
    // The marks go into the picture for the one draw and come out of it
    // again at once: the painter blends nothing, and a thin mark across a
    // tall picture costs no more than its own pixels.
    const bool marked = OnMarks && Mark(OnMarks(FPicture.size()));
    painter.drawImage(QPoint(0, 0), FPicture);
    if (marked)
        Unmark();
}

namespace {

// Calls `f` on each pixel of `r` in a 32-bit picture, in an order that
// depends on nothing but `r`: along the longer side in the inner loop. The
// marks are thin lines, and for a rectangle a few pixels wide a loop per
// row costs more than its pixels.
template <typename F>
void EachPixel(uchar *bits, qsizetype stride, const QRect &r, F &&f)
{
    uint32_t *const origin = reinterpret_cast<uint32_t *>(bits + stride * r.top()) + r.left();
    const qsizetype step = stride / qsizetype(sizeof(uint32_t));
    if (r.width() >= r.height()) {
        for (int y = 0; y < r.height(); ++y)
            for (uint32_t *p = origin + step * y, *end = p + r.width(); p < end; ++p)
                f(*p);
    } else {
        for (int x = 0; x < r.width(); ++x)
            for (uint32_t *p = origin + x, *end = p + step * r.height(); p < end; p += step)
                f(*p);
    }
}

}  // namespace

bool TImage::Mark(const TMarks &marks)
{
    FMarked.clear();
    if (FPicture.format() != QImage::Format_RGB32 &&
        FPicture.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    // What is kept and put back: the shade (the first `shaded` of
    // FMarked), and any line that does not lie within it.
    const QRect bounds = FPicture.rect();
    // `shade` stays valid
    FMarked.reserve(marks.shade.size() + marks.grid.size() + marks.lines.size());
    for (const QRect &r : marks.shade)
        if (const QRect inside = r & bounds; !inside.isEmpty())
            FMarked.push_back(inside);
    const size_t shaded = FMarked.size();
    for (const QRect &r : marks.grid)
        if (const QRect inside = r & bounds; !inside.isEmpty())
            FMarked.push_back(inside);
    const size_t gridded = FMarked.size();
    const auto shade = std::span(FMarked).first(gridded);
    for (const QRect &r : marks.lines) {
        const QRect line = r & bounds;
        if (!line.isEmpty() && std::none_of(shade.begin(), shade.end(),
                                            [&line](const QRect &s) { return s.contains(line); }))
            FMarked.push_back(line);
    }
    if (FMarked.empty())
        return false;  // nothing on the picture

    // Every covered pixel as it was, before any is changed: a shaded pixel
    // is worked out from that, so rectangles that overlap shade it once.
    uchar *const bits = FPicture.bits();  // a picture shared with a copy is detached here
    const qsizetype stride = FPicture.bytesPerLine();
    size_t count = 0;
    for (const QRect &r : FMarked)
        count += size_t(r.width()) * size_t(r.height());
    if (FUnmarked.size() < count)
        FUnmarked.resize(count);  // kept for the next paint: filled before it is read
    uint32_t *keep = FUnmarked.data();
    for (const QRect &r : FMarked)
        EachPixel(bits, stride, r, [&keep](uint32_t &p) { *keep++ = p; });
    const uint32_t *was = FUnmarked.data();
    for (size_t i = 0; i < shaded; ++i)
        EachPixel(bits, stride, FMarked[i], [&was](uint32_t &p) { p = Shaded(*was++); });
    for (size_t i = shaded; i < gridded; ++i)
        EachPixel(bits, stride, FMarked[i], [&was](uint32_t &p) { p = view::GridShade(*was++); });
    const uint32_t colour = 0xFF000000u | marks.lineColour;
    for (const QRect &r : marks.lines)
        if (const QRect line = r & bounds; !line.isEmpty())
            EachPixel(bits, stride, line, [colour](uint32_t &p) { p = colour; });
    return true;
}

void TImage::Unmark()
{
    uchar *const bits = FPicture.bits();
    const qsizetype stride = FPicture.bytesPerLine();
    const uint32_t *was = FUnmarked.data();
    for (const QRect &r : FMarked)
        EachPixel(bits, stride, r, [&was](uint32_t &p) { p = *was++; });
    FMarked.clear();
}

void TImage::mouseMoveEvent(QMouseEvent *event)
{
    if (OnMouseMove)
        OnMouseMove(event->position());
    QWidget::mouseMoveEvent(event);
}

void TImage::wheelEvent(QWheelEvent *event)
{
    if (!OnMouseWheel || event->angleDelta().y() == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    OnMouseWheel(event->angleDelta().y());
    event->accept();
}

TRadioGroup::TRadioGroup(const QString &caption, const QStringList &items, int itemIndex,
                         QWidget *parent)
    : QGroupBox(caption, parent), FItems(items), FGroup(new QButtonGroup(this)),
      FItemIndex(itemIndex)
{
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], this);
        button->setChecked(i == itemIndex);
        FGroup->addButton(button, i);
    }
    connect(FGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            Changed(id);
    });
    UpdateTabStop();
}

void TRadioGroup::UpdateTabStop()
{
    // Tab reaches the group at its selected item; the arrow keys move
    // between the items.
    for (int i = 0; i < FItems.size(); ++i)
        Button(i)->setFocusPolicy(i == FItemIndex ? Qt::StrongFocus : Qt::ClickFocus);
}

QRadioButton *TRadioGroup::Button(int index) const
{
    return static_cast<QRadioButton *>(FGroup->button(index));
}

void TRadioGroup::SetItemIndex(int index)
{
    if (index == FItemIndex || index < 0 || index >= FItems.size())
        return;
    Button(index)->setChecked(true);  // runs Changed through idToggled
}

void TRadioGroup::Changed(int index)
{
    if (index == FItemIndex)
        return;
    FItemIndex = index;
    UpdateTabStop();
    if (OnClick)
        OnClick();
}

void TRadioGroup::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
    // The items share the room below the caption in equal rows, as a column.
    const QRect r = contentsRect().adjusted(6, 0, -2, -2);
    const int n = int(FItems.size());
    if (n == 0)
        return;
    const int rowHeight = r.height() / n;
    for (int i = 0; i < n; ++i)
        Button(i)->setGeometry(r.left(), r.top() + i * rowHeight, r.width(), rowHeight);
}
