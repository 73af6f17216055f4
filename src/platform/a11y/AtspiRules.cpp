// The accessibility bus's answers, and which of them count.

#include "AtspiRules.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace platform::atspi {

bool IsItemRole(uint32_t role)
{
    switch (role) {
    case RoleCheckMenuItem:
    case RoleListItem:
    case RoleMenuItem:
    case RolePageTab:
    case RoleRadioMenuItem:
    case RoleTableCell:
    case RoleTreeItem:
        return true;
    default:
        return false;
    }
}

QStringList WatchedEvents()
{
    return {
        QStringLiteral("object:state-changed:focused"),
        QStringLiteral("object:state-changed:selected"),
        QStringLiteral("object:text-caret-moved"),
        QStringLiteral("window:activate"),
        QStringLiteral("window:deactivate"),
    };
}

int RegisterEventArity(const QString &introspection)
{
    QXmlStreamReader xml(introspection);
    bool inRegistry = false, inMethod = false;
    int arity = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            const auto attributes = xml.attributes();
            if (xml.name() == QLatin1String("interface"))
                inRegistry = attributes.value(QLatin1String("name")) == RegistryInterface;
            else if (inRegistry && xml.name() == QLatin1String("method"))
                inMethod =
                    attributes.value(QLatin1String("name")) == QLatin1String("RegisterEvent");
            else if (inMethod && xml.name() == QLatin1String("arg") &&
                     attributes.value(QLatin1String("direction")) != QLatin1String("out"))
                ++arity;
            break;
        }
        case QXmlStreamReader::EndElement:
            if (inMethod && xml.name() == QLatin1String("method"))
                return arity == 1 ? 1 : 3;
            if (xml.name() == QLatin1String("interface"))
                inRegistry = false;
            break;
        default:
            break;
        }
    }
    return 3;
}

TEvent ParseEvent(const QString &interface, const QString &member, const QString &detail,
                  int detail1)
{
    using Kind = TEvent::Kind;
    if (interface == ObjectEvents) {
        if (member == QLatin1String("StateChanged")) {
            if (detail == QLatin1String("focused"))
                return {detail1 ? Kind::FocusGained : Kind::FocusLost};
            if (detail == QLatin1String("selected") && detail1)
                return {Kind::SelectedGained};
        } else if (member == QLatin1String("TextCaretMoved") && detail1 >= 0) {
            return {Kind::CaretMoved, detail1};
        }
    } else if (interface == WindowEvents) {
        if (member == QLatin1String("Activate"))
            return {Kind::WindowActivated};
        if (member == QLatin1String("Deactivate"))
            return {Kind::WindowDeactivated};
    }
    return {};
}

TFocusTracker::TAsk TFocusTracker::Take(const TEvent &event, const TObject &object)
{
    using Kind = TEvent::Kind;
    const bool inactive = FInactive.count(object.sender) != 0;
    switch (event.kind) {
    case Kind::FocusGained:
        if (inactive)
            return TAsk::Nothing;
        FFocus = object;
        FFocusSeen = true;
        FFocusChangedAt = FLastAsked;
        return TAsk::FocusBox;
    case Kind::FocusLost:
        FFocusSeen = true;
        if (FFocus == object) {
            FFocus.reset();
            FFocusChangedAt = FLastAsked;
        }
        return TAsk::Nothing;
    case Kind::SelectedGained:
        return inactive ? TAsk::Nothing : TAsk::SelectedBox;
    case Kind::CaretMoved:
        // Before any focus event (the control had the focus when the watch
        // started) the caret's control is taken as the focused one: a caret
        // moves where the keyboard is.
        if (!FFocusSeen && !FFocus && !inactive)
            FFocus = object;
        return FFocus == object ? TAsk::CaretBox : TAsk::Nothing;
    case Kind::WindowActivated:
        FInactive.erase(object.sender);
        return TAsk::Nothing;
    case Kind::WindowDeactivated:
        FInactive.insert(object.sender);
        if (FFocus && FFocus->sender == object.sender) {
            FFocus.reset();
            FFocusChangedAt = FLastAsked;
        }
        return TAsk::Nothing;
    case Kind::Other:
        break;
    }
    return TAsk::Nothing;
}

bool TFocusTracker::Fresh(uint64_t asked)
{
    if (asked <= FLastAnswered || asked <= FFocusChangedAt || asked > FLastAsked)
        return false;
    FLastAnswered = asked;
    return true;
}

QByteArray EnvironmentValue(const QByteArray &environ, const QByteArray &name)
{
    qsizetype start = 0;
    while (start < environ.size()) {
        qsizetype end = environ.indexOf('\0', start);
        if (end < 0)
            end = environ.size();
        const QByteArrayView entry(environ.constData() + start, end - start);
        if (entry.size() > name.size() && entry.startsWith(name) && entry[name.size()] == '=')
            return entry.sliced(name.size() + 1).toByteArray();
        start = end + 1;
    }
    return {};
}

namespace {
// A scale factor as a toolkit reads it: a positive finite number; anything
// else leaves the toolkit at 1. The bound keeps absurd values from turning
// boxes into overflowing coordinates.
double ScaleValue(const QByteArray &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) && value > 0 && value <= 16 ? value : 1.0;
}
}  // namespace

TAppTraits TraitsFor(const QString &toolkit, const QString &version, const QByteArray &environ)
{
    TAppTraits traits;
    if (toolkit.compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0) {
        traits.scale = ScaleValue(EnvironmentValue(environ, "QT_SCALE_FACTOR"));
    } else if (toolkit.compare(QLatin1String("gtk"), Qt::CaseInsensitive) == 0) {
        // GTK takes whole numbers only.
        bool ok = false;
        const int scale = EnvironmentValue(environ, "GDK_SCALE").trimmed().toInt(&ok);
        traits.scale = ok && scale >= 1 && scale <= 16 ? scale : 1;
        traits.windowRelative = version.section(QLatin1Char('.'), 0, 0).toInt() >= 4;
    }
    return traits;
}

std::optional<QRect> DeviceBox(const QRect &box, const TAppTraits &traits)
{
    if (traits.windowRelative || box.width() <= 0 || box.height() <= 0)
        return std::nullopt;
    // Both edges are scaled, so neighbouring boxes stay neighbours. Outside
    // numbers are bounded far beyond any screen (X11 coordinates are 16-bit)
    // so that no sum or product overflows.
    constexpr double Limit = 1 << 20;
    const auto at = [&](double v) {
        return int(std::lround(std::clamp(v * traits.scale, -Limit, Limit)));
    };
    const double x = box.x(), y = box.y();
    const int left = at(x), top = at(y);
    const int right = at(x + box.width()), bottom = at(y + box.height());
    if (right <= left || bottom <= top)
        return std::nullopt;
    return QRect(left, top, right - left, bottom - top);
}

QRect AnsweredBox(int x, int y, int width, int height)
{
    static constexpr int Limit = 1 << 20;
    const auto bounded = [](int v) { return std::clamp(v, -Limit, Limit); };
    return QRect(bounded(x), bounded(y), bounded(width), bounded(height));
}

std::optional<QRect> CaretBox(const QRect &atOffset)
{
    if (!atOffset.isEmpty())
        return atOffset;
    if (atOffset.width() == 0 && atOffset.height() > 0)
        return QRect(atOffset.x(), atOffset.y(), 1, atOffset.height());
    return std::nullopt;
}

QRect PastLastCharacter(const QRect &last) { return last.translated(last.width(), 0); }

}  // namespace platform::atspi
