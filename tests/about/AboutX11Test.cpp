// The About window on a real X server: its navy corners are cut out of the
// window, so presses there reach the window beneath, and it closes on a
// press on its face and on Esc typed on the keyboard.

#include "AboutX11.h"
#include "myabout.h"

#include <QApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QtTest/QTest>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A plain window that records where it was pressed, in screen coordinates.
class PressRecorder : public QWidget {
public:
    PressRecorder() : QWidget(nullptr, Qt::FramelessWindowHint)
    {
        setAutoFillBackground(true);
        QPalette Colours = palette();
        Colours.setColor(QPalette::Window, QColor(96, 112, 128));
        setPalette(Colours);
        setGeometry(0, 0, aboutx11::ScreenWidth, aboutx11::ScreenHeight);
    }
    std::vector<QPoint> Presses;

protected:
    void mousePressEvent(QMouseEvent *Event) override
    {
        Presses.push_back(Event->globalPosition().toPoint());
    }
};

TAboutInfo GlimraInfo(const QIcon *Icon)
{
    TAboutInfo Info;
    Info.AppName = QStringLiteral("Glimra");
    Info.Title = QStringLiteral("\"Glimra\"");
    Info.Description = QStringLiteral("Your magnifier for your screen.");
    Info.CopyrightText = QStringLiteral("Copyright (C) 2003-2024 Quon. All rights reserved.");
    Info.Icon = Icon;
    Info.URL = QStringLiteral("https://www.example.com/glimra/");
    return Info;
}

void Click(testsupport::XClient &X, QPoint At)
{
    X.MovePointer(At.x(), At.y());
    X.Button(1, true);
    X.Button(1, false);
    X.Sync();
}

TEST(AboutX11, SeeThroughCornersPassPressesToTheWindowBeneath)
{
    testsupport::XClient X;
    ASSERT_TRUE(X.Connected());
    PressRecorder Beneath;
    Beneath.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Beneath));

    const QIcon Icon(QStringLiteral(GLIMRA_ICON));
    TTMyAbout About(QStringLiteral(ABOUT_NOTE_PROBE));
    About.SetAboutInfo(GlimraInfo(&Icon));
    About.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&About));
    About.raise();
    QApplication::processEvents();
    const QPoint Origin = About.geometry().topLeft();
    ASSERT_EQ(Origin,
              QPoint((aboutx11::ScreenWidth - 434) / 2, (aboutx11::ScreenHeight - 331) / 2));

    // What a person sees: the window over the grey window beneath.
    const QImage Shot = About.screen()
                            ->grabWindow(0, Origin.x() - 12, Origin.y() - 12, 434 + 24, 331 + 24)
                            .toImage();
    if (const QByteArray File = qgetenv("GLIMRA_ABOUT_SHOT"); !File.isEmpty())
        Shot.save(QString::fromLocal8Bit(File));
    // The corner pixel shows the window beneath, the face the gradient's top row.
    EXPECT_EQ(QColor(Shot.pixel(12, 12)), QColor(96, 112, 128));
    EXPECT_EQ(QColor(Shot.pixel(12 + 217, 12)), QColor(255, 221, 187));

    for (const QPoint Corner : {QPoint(1, 1), QPoint(432, 1), QPoint(1, 329), QPoint(432, 329)}) {
        SCOPED_TRACE(Corner.x());
        SCOPED_TRACE(Corner.y());
        const size_t Before = Beneath.Presses.size();
        Click(X, Origin + Corner);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Beneath.Presses.size() > Before; }, 5000));
        EXPECT_EQ(Beneath.Presses.back(), Origin + Corner);
        EXPECT_TRUE(About.isVisible());
    }

    // A press on the face, away from the name box, closes the window and does
    // not reach the window beneath.
    const size_t Before = Beneath.Presses.size();
    Click(X, Origin + QPoint(300, 60));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !About.isVisible(); }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(Beneath.Presses.size(), Before);
}

TEST(AboutX11, EscapeOnTheKeyboardEndsShowAbout)
{
    testsupport::XClient X;
    ASSERT_TRUE(X.Connected());
    const uint8_t Escape = X.Keycode(XK_Escape);
    ASSERT_NE(Escape, 0);
    bool Typed = false;
    QTimer Watch;
    Watch.setInterval(20);
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        QWidget *Modal = QApplication::activeModalWidget();
        if (Typed || Modal == nullptr || !Modal->isActiveWindow())
            return;
        Typed = true;
        X.Key(Escape, true);
        X.Key(Escape, false);
        X.Sync();
    });
    Watch.start();
    ShowAbout(GlimraInfo(nullptr));
    Watch.stop();
    EXPECT_TRUE(Typed);
}

}  // namespace
