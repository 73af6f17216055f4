#include "FocusKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <vector>

namespace platform {

namespace {

// The Qt key of a keysym the program registers; 0 for others.
int QtKey(uint32_t keysym)
{
    if (keysym == KeyEscape)
        return Qt::Key_Escape;
    // F1 to F35 follow each other in both numberings.
    if (keysym >= 0xFFBE && keysym <= 0xFFE0)
        return Qt::Key_F1 + int(keysym - 0xFFBE);
    // The printable ASCII keysyms are Qt's key codes too.
    if (keysym == KeyEqual || keysym == KeyMinus)
        return int(keysym);
    return 0;
}

// The Qt modifiers of KeyModifier flags.
Qt::KeyboardModifiers QtModifiers(uint32_t modifiers)
{
    Qt::KeyboardModifiers result;
    if (modifiers & ShiftModifier)
        result |= Qt::ShiftModifier;
    if (modifiers & ControlModifier)
        result |= Qt::ControlModifier;
    if (modifiers & AltModifier)
        result |= Qt::AltModifier;
    if (modifiers & SuperModifier)
        result |= Qt::MetaModifier;
    return result;
}

}  // namespace

QString FocusOnlyNotice()
{
    return QStringLiteral("Esc, F10, F11, Shift+F11 and the zoom keys work only while Glimra has "
                          "the focus: this desktop offers no global shortcuts.");
}

class FocusKeys::Filter : public QObject {
public:
    explicit Filter(FocusKeys &owner) : FOwner(owner)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~Filter() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A key reaches the window first, then the widget with the focus:
        // the window's copy is the one that counts.
        if (event->type() != QEvent::KeyPress || !watched->isWindowType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Lock keys and the keypad flag do not count as modifiers.
        const auto held = key->modifiers() & ~Qt::KeypadModifier;
        std::vector<int> ids;
        for (const auto &[id, combination] : FOwner.FKeys)
            if (QtKey(combination.keysym) == key->key() &&
                QtModifiers(combination.modifiers) == held)
                ids.push_back(id);
        for (int id : ids)
            FOwner.FReport(id);
        return !ids.empty();
    }

private:
    FocusKeys &FOwner;
};

FocusKeys::FocusKeys(std::function<void(int id)> report) : FReport(std::move(report))
{
    FFilter = std::make_unique<Filter>(*this);
}

FocusKeys::~FocusKeys() = default;

}  // namespace platform
