#include "Controls.h"

#include <QButtonGroup>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>

#include <cmath>

TImage::TImage(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TImage::ClearPicture() { FPicture = QImage(); }

QSize TImage::DeviceSize() const
{
    const qreal dpr = devicePixelRatioF();
    return QSize(int(std::lround(width() * dpr)), int(std::lround(height() * dpr)));
}

QImage &TImage::CanvasForOverwrite()
{
    if (FPicture.isNull()) {
        FPicture = QImage(DeviceSize(), QImage::Format_RGB32);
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

void TImage::paintEvent(QPaintEvent *)
{
    if (FPicture.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), FPicture);
}

void TImage::mouseMoveEvent(QMouseEvent *event)
{
    if (OnMouseMove)
        OnMouseMove(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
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
