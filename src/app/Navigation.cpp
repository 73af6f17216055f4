#include "Navigation.h"

#include <algorithm>

namespace {

// The eighths of a degree of one notch of a common wheel.
constexpr int NotchDelta = 120;

QPoint ArrowDirection(int key)
{
    switch (key) {
    case Qt::Key_Left:
        return {-1, 0};
    case Qt::Key_Right:
        return {1, 0};
    case Qt::Key_Up:
        return {0, -1};
    case Qt::Key_Down:
        return {0, 1};
    default:
        return {};
    }
}

}  // namespace

TKeyAction WindowKeyAction(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;

    const QPoint direction = ArrowDirection(key);
    if (!direction.isNull()) {
        if (held == ctrl)
            return {TWindowCommand::Nudge, direction};
        if (held == ctrlShift)
            return {TWindowCommand::NudgeBlock, direction};
        return {};
    }
    if (key == Qt::Key_C) {
        if (held == ctrl)
            return {TWindowCommand::CopyColour, {}};
        if (held == ctrlShift)
            return {TWindowCommand::CopyStatusLine, {}};
        if (held == ctrlAlt)
            return {TWindowCommand::CopyPicture, {}};
    }
    if (key == Qt::Key_S && held == ctrl)
        return {TWindowCommand::SavePicture, {}};
    if (key == Qt::Key_I && held == ctrl)
        return {TWindowCommand::Inspector, {}};
    if (key == Qt::Key_G && held == ctrl)
        return {TWindowCommand::Grid, {}};
    if (key == Qt::Key_M && held == ctrl)
        return {TWindowCommand::MarkPixel, {}};
    return {};
}

int TWheelNotches::Add(int angleDelta)
{
    FRest += angleDelta;
    // Division truncates toward zero: the rest keeps the sign of the turn.
    const int notches = FRest / NotchDelta;
    FRest -= notches * NotchDelta;
    return notches;
}

int StepIndex(int index, int notches, int count)
{
    if (count <= 0)
        return index;
    // 64 bits: a flood of notches must not wrap around.
    const long long target = (long long)index + notches;
    return int(std::clamp<long long>(target, 0, count - 1));
}

QPoint NudgedPosition(QPoint from, QPoint direction, int stepSize, const QRect &screen)
{
    if (screen.isEmpty())
        return from;
    const long long x = (long long)from.x() + (long long)direction.x() * stepSize;
    const long long y = (long long)from.y() + (long long)direction.y() * stepSize;
    return QPoint(int(std::clamp<long long>(x, screen.left(), screen.right())),
                  int(std::clamp<long long>(y, screen.top(), screen.bottom())));
}
