// glimra-a11y-qt-window: a Qt Widgets window for the accessibility tests: a
// text field and buttons in a column, at a fixed place, the field focused.
// Between the second and the third button sits a button of no size, which
// takes the focus in its turn. Once the window is active it prints one line
// per control, "<name> x y width height", its box in the screen's device
// pixels, then "ready". Commands on standard input, a line each:
//   hang   moves the focus to the next control, then stops this process
//          (SIGSTOP) before it answers any question about it
//   quit   ends it
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

void Print(const char *name, QWidget *w)
{
    const qreal ratio = w->devicePixelRatioF();
    const QPoint p = w->mapToGlobal(QPoint(0, 0));
    std::printf("%s %d %d %d %d\n", name, qRound(p.x() * ratio), qRound(p.y() * ratio),
                qRound(w->width() * ratio), qRound(w->height() * ratio));
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("glimra-a11y-qt"));
    auto *column = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    field->setMinimumWidth(240);
    column->addWidget(field);
    QPushButton *buttons[3];
    for (int i = 0; i < 3; ++i) {
        buttons[i] = new QPushButton(QStringLiteral("Button %1").arg(i + 1), &window);
        column->addWidget(buttons[i]);
    }
    // Outside the layout, so it keeps no size; in the focus chain after the
    // second button.
    auto *nothing = new QPushButton(&window);
    nothing->setGeometry(5, 5, 0, 0);
    QWidget::setTabOrder(buttons[1], nothing);
    QWidget::setTabOrder(nothing, buttons[2]);
    window.move(600, 100);
    window.show();
    window.activateWindow();
    field->setFocus();

    QTimer report;
    report.setInterval(50);
    QObject::connect(&report, &QTimer::timeout, [&] {
        if (!window.isActiveWindow() || !field->hasFocus())
            return;
        report.stop();
        Print("field", field);
        for (int i = 0; i < 3; ++i)
            Print(qPrintable(QStringLiteral("button%1").arg(i + 1)), buttons[i]);
        Print("nothing", nothing);
        std::printf("ready\n");
        std::fflush(stdout);
    });
    report.start();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            const QByteArray line = pending.left(end).trimmed();
            if (line == "quit") {
                app.quit();
            } else if (line == "hang") {
                // The focus event leaves with the focus change; the pause lets
                // it out of the socket before the process stops, with every
                // question about the new control still unread.
                QApplication::focusWidget()->nextInFocusChain()->setFocus(Qt::TabFocusReason);
                QThread::msleep(100);
                raise(SIGSTOP);
            }
        }
    });
    return app.exec();
}
