#include "Controls.h"

#include <QButtonGroup>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRadioButton>
#include <QWheelEvent>

#include <cmath>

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
    if (!FPicture.isNull())
        painter.drawImage(QPoint(0, 0), FPicture);
    if (OnPaintOverlay)
        OnPaintOverlay(painter);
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
