// The View menu's entries, bound to the picture's view.

#include "ViewMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <utility>
#include <vector>

void FillViewMenu(QMenu *menu, const TPictureView &state, bool smooth,
                  std::function<void(const TPictureView &)> changed,
                  const QString &followUnavailable)
{
    menu->setToolTipsVisible(true);
    const auto check = [&](const QString &caption, bool on, auto apply) {
        QAction *action = menu->addAction(caption);
        action->setCheckable(true);
        action->setChecked(on);
        QObject::connect(action, &QAction::triggered, menu, [state, changed, apply](bool checked) {
            TPictureView next = state;
            apply(next, checked);
            changed(next);
        });
        return action;
    };
    QAction *grid = check(QStringLiteral("Grid\tCtrl+G"), state.marks.grid,
                          [](TPictureView &v, bool on) { v.marks.grid = on; });
    if (smooth) {
        grid->setEnabled(false);
        grid->setToolTip(QString::fromLatin1(GridUnavailableText));
    }
    check(QStringLiteral("Mark the pixel\tCtrl+M"), state.marks.mark,
          [](TPictureView &v, bool on) { v.marks.mark = on; });
    check(QStringLiteral("Crosshair"), state.marks.crosshair,
          [](TPictureView &v, bool on) { v.marks.crosshair = on; });

    // A submenu of exclusive entries; choosing one applies its index.
    const auto choice = [&](const QString &caption, const QStringList &entries, int current,
                            auto apply) {
        QMenu *sub = menu->addMenu(caption);
        sub->setToolTipsVisible(true);
        auto *group = new QActionGroup(sub);
        std::vector<QAction *> actions;
        for (int i = 0; i < entries.size(); ++i) {
            QAction *action = sub->addAction(entries.at(i));
            action->setCheckable(true);
            action->setChecked(i == current);
            group->addAction(action);
            QObject::connect(action, &QAction::triggered, menu, [state, changed, apply, i] {
                TPictureView next = state;
                apply(next, i);
                changed(next);
            });
            actions.push_back(action);
        }
        return std::pair{sub, actions};
    };

    QStringList colourCaptions;
    for (int i = 0; i < view::ColoursCount; ++i)
        colourCaptions << view::ColoursCaption(view::TColours(i));
    choice(QStringLiteral("Colours:"), colourCaptions, int(state.colours.colours),
           [](TPictureView &v, int i) { v.colours.colours = view::TColours(i); });

    QStringList severities;
    for (int percent = SeverityMin; percent <= SeverityMax; percent += SeverityStep)
        severities << QStringLiteral("%1 %").arg(percent);
    const auto [severity, severityEntries] =
        choice(QStringLiteral("Severity:"), severities,
               (state.colours.severity - SeverityMin) % SeverityStep == 0
                   ? (state.colours.severity - SeverityMin) / SeverityStep
                   : -1,
               [](TPictureView &v, int i) { v.colours.severity = SeverityMin + i * SeverityStep; });
    severity->setEnabled(view::HasSeverity(state.colours.colours));

    const auto [follow, followEntries] =
        choice(QStringLiteral("Follow:"), FollowCaptions(), int(state.follow),
               [](TPictureView &v, int i) { v.follow = TFollow(i); });
    if (!followUnavailable.isEmpty())
        for (size_t i = 0; i < followEntries.size(); ++i)
            if (TFollow(i) != TFollow::Pointer) {
                followEntries[i]->setEnabled(false);
                followEntries[i]->setToolTip(followUnavailable);
            }
    check(QStringLiteral("Follow every move"), state.everyMove,
          [](TPictureView &v, bool on) { v.everyMove = on; });
}
