// The View menu's entries, bound to the picture's view.

#include "ViewMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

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

    QMenu *colours = menu->addMenu(QStringLiteral("Colours:"));
    auto *colourGroup = new QActionGroup(colours);
    for (int i = 0; i < view::ColoursCount; ++i) {
        const auto entry = view::TColours(i);
        QAction *action = colours->addAction(view::ColoursCaption(entry));
        action->setCheckable(true);
        action->setChecked(state.colours.colours == entry);
        colourGroup->addAction(action);
        QObject::connect(action, &QAction::triggered, menu, [state, changed, entry] {
            TPictureView next = state;
            next.colours.colours = entry;
            changed(next);
        });
    }

    QMenu *severity = menu->addMenu(QStringLiteral("Severity:"));
    severity->setEnabled(view::HasSeverity(state.colours.colours));
    auto *severityGroup = new QActionGroup(severity);
    for (int percent = SeverityMin; percent <= SeverityMax; percent += SeverityStep) {
        QAction *action = severity->addAction(QStringLiteral("%1 %").arg(percent));
        action->setCheckable(true);
        action->setChecked(state.colours.severity == percent);
        severityGroup->addAction(action);
        QObject::connect(action, &QAction::triggered, menu, [state, changed, percent] {
            TPictureView next = state;
            next.colours.severity = percent;
            changed(next);
        });
    }

    QMenu *follow = menu->addMenu(QStringLiteral("Follow:"));
    follow->setToolTipsVisible(true);
    auto *followGroup = new QActionGroup(follow);
    const QStringList captions = FollowCaptions();
    for (int i = 0; i < captions.size(); ++i) {
        const auto entry = TFollow(i);
        QAction *action = follow->addAction(captions.at(i));
        action->setCheckable(true);
        action->setChecked(state.follow == entry);
        if (entry != TFollow::Pointer && !followUnavailable.isEmpty()) {
            action->setEnabled(false);
            action->setToolTip(followUnavailable);
        }
        followGroup->addAction(action);
        QObject::connect(action, &QAction::triggered, menu, [state, changed, entry] {
            TPictureView next = state;
            next.follow = entry;
            changed(next);
        });
    }
    check(QStringLiteral("Follow every move"), state.everyMove,
          [](TPictureView &v, bool on) { v.everyMove = on; });
}
