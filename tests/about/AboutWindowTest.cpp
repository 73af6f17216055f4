// The About window on the offscreen platform: what it paints into Image1's
// surface, its controls after SetAboutInfo, and its reactions to presses,
// pointer moves, keys and the scroller timer.

#include "myabout.h"
#include "fake/FakeKeyPlaces.h"

#include <QApplication>
#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int W = TTMyAbout::ClientWidth;
constexpr int H = TTMyAbout::ClientHeight;
const QRgb Navy = qRgb(0, 0, 128);
const QRgb Silver = qRgb(192, 192, 192);
const QRgb Black = qRgb(0, 0, 0);
const QRgb Yellow = qRgb(255, 255, 0);
const QRgb Aqua = qRgb(0, 255, 255);

QRgb At(const QImage &Image, int X, int Y) { return (Image.pixel(X, Y) & RGB_MASK) | 0xFF000000u; }

std::string Hex(QRgb Colour)
{
    char Text[16];
    std::snprintf(Text, sizeof Text, "#%06x", Colour & RGB_MASK);
    return Text;
}

TAboutInfo GlimraInfo()
{
    TAboutInfo Info;
    Info.AppName = QStringLiteral("Glimra");
    Info.Title = QStringLiteral("\"Glimra\"");
    Info.Description = QStringLiteral("Your magnifier for your screen.");
    Info.CopyrightText = QStringLiteral("Copyright (C) 2003-2024 Quon");
    Info.URL = QStringLiteral("https://www.example.com/glimra/");
    return Info;
}

std::unique_ptr<TTMyAbout> MakeAbout(const TAboutInfo &Info, const QString &Module = QString())
{
    auto About = std::make_unique<TTMyAbout>(Module);
    About->SetAboutInfo(Info);
    return About;
}

int CountColour(const QImage &Image, const QRect &Area, QRgb Colour)
{
    int Count = 0;
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
        for (int X = Area.left(); X <= Area.right(); ++X)
            Count += At(Image, X, Y) == Colour;
    return Count;
}

// The name text's cell: from the left edge of FTitleRect, at row 85.
QRect NameCell(const TTMyAbout &About)
{
    const QFontMetrics Metrics(ArialFont(28, true), &About.Image1->Canvas());
    return {About.TitleRect().Left, 85, Metrics.horizontalAdvance(About.windowTitle()),
            Metrics.height()};
}

// Records what the desktop's opener is asked to open while it lives.
class OpenerSpy {
public:
    OpenerSpy()
    {
        FPrevious = SetDocumentOpener([this](const QUrl &Url) {
            Opened.push_back(Url);
            return true;
        });
    }
    ~OpenerSpy() { SetDocumentOpener(FPrevious); }
    std::vector<QUrl> Opened;

private:
    TDocumentOpener FPrevious;
};

// ---------------------------------------------------------------------------
// FormCreate: the face
// ---------------------------------------------------------------------------

TEST(AboutFace, GradientRowsAndNavyCorners)
{
    const TTMyAbout About;
    const QImage &Face = About.Image1->Canvas();
    ASSERT_EQ(Face.size(), QSize(W, H));

    EXPECT_EQ(Hex(At(Face, W / 2, 0)), Hex(qRgb(255, 221, 187))) << "top row of the face";
    const QRgb Bottom = At(Face, W / 2, H - 2);
    EXPECT_EQ(qRed(Bottom), 255);
    EXPECT_GE(qGreen(Bottom), 250);
    EXPECT_GE(qBlue(Bottom), 239);

    // Rows alike, and going down from the top colour toward cream.
    int LastGreen = 0;
    for (int Y = 0; Y < H - 1; Y += 7) {
        SCOPED_TRACE(Y);
        const QRgb Row = At(Face, W / 2, Y);
        for (int X = 20; X < W - 20; X += 31)
            ASSERT_EQ(At(Face, X, Y), Row) << X;
        EXPECT_GE(qGreen(Row), LastGreen);
        LastGreen = qGreen(Row);
    }

    // Outside the rounded face: navy.
    for (const QPoint P : {QPoint(0, 0), QPoint(2, 2), QPoint(W - 1, 0), QPoint(W - 3, 2),
                           QPoint(0, H - 1), QPoint(2, H - 3), QPoint(W - 1, H - 1)}) {
        SCOPED_TRACE(P.x());
        SCOPED_TRACE(P.y());
        EXPECT_EQ(Hex(At(Face, P.x(), P.y())), Hex(Navy));
    }
    // The dark rim along the right and bottom edges.
    EXPECT_EQ(Hex(At(Face, W - 1, H / 2)), Hex(Black));
    EXPECT_EQ(Hex(At(Face, W / 2, H - 1)), Hex(Black));
    EXPECT_NE(At(Face, W - 2, H / 2), Black);
    // The face's left and top edges reach the window's edge.
    EXPECT_EQ(At(Face, 0, H / 2), At(Face, W / 2, H / 2));
}

TEST(AboutFace, NavyPixelsAreCutOutOfTheWindow)
{
    const TTMyAbout About;
    const QRegion Shape = About.mask();
    ASSERT_FALSE(Shape.isEmpty());
    const QImage &Face = About.Image1->Canvas();
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            ASSERT_EQ(Shape.contains(QPoint(X, Y)), At(Face, X, Y) != Navy) << X << ", " << Y;
    EXPECT_FALSE(Shape.contains(QPoint(0, 0)));
    EXPECT_TRUE(Shape.contains(QPoint(W / 2, H / 2)));
}

TEST(AboutFace, FallbackGradientPaintsTheFaceWhite)
{
    const TGradientFillProc Bound = GradientFillProc;
    GradientFillProc = GradientFillWhite;
    const TTMyAbout About;
    GradientFillProc = Bound;
    const QImage &Face = About.Image1->Canvas();
    EXPECT_EQ(Hex(At(Face, W / 2, 0)), Hex(qRgb(255, 255, 255)));
    EXPECT_EQ(Hex(At(Face, W / 2, H - 2)), Hex(qRgb(255, 255, 255)));
    EXPECT_EQ(Hex(At(Face, 0, 0)), Hex(Navy));
}

TEST(AboutWindow, BorderlessOnTopCentredWithItsControls)
{
    const TTMyAbout About;
    EXPECT_TRUE(About.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(About.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(About.size(), QSize(W, H));
    EXPECT_EQ(About.windowTitle(), "About");
    const QRect Screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(About.pos(), QPoint(Screen.x() + (Screen.width() - W) / 2,
                                  Screen.y() + (Screen.height() - H) / 2));

    EXPECT_EQ(About.Image2->geometry(), QRect(16, 16, 137, 49));
    EXPECT_EQ(About.Memo1->geometry(), QRect(232, 176, 193, 129));
    EXPECT_TRUE(About.Memo1->isReadOnly());
    EXPECT_FALSE(About.Memo1->isEnabled());
    EXPECT_EQ(About.Memo1->document()->blockCount(), 9);
    EXPECT_TRUE(About.ListBox1->isHidden());
    ASSERT_EQ(About.ListBox1->count(), 143);
    for (int I = 0; I < 143; ++I)
        ASSERT_EQ(About.ListBox1->item(I)->text(), CreditsRoleNames()[I]) << I;
    EXPECT_TRUE(About.Label6->isHidden());
    EXPECT_EQ(About.Label6->text(), "Show Authors");
    EXPECT_EQ(About.Label6->pos(), QPoint(360, 152));
    EXPECT_TRUE(About.Label5->isHidden());
    EXPECT_EQ(About.Label3->pos(), QPoint(24, 256));
    EXPECT_TRUE(About.Label4->text().startsWith("mailto: "));
    EXPECT_EQ(About.Label1->geometry(), QRect(24, 192, 201, 57));
    EXPECT_EQ(About.Timer1.interval(), 55);
    EXPECT_FALSE(About.Timer1.isActive());
    EXPECT_EQ(About.EggPos(), 1);
}

TEST(AboutCredits, PictureHasOneRowOfThirtyPixelsPerRole)
{
    const TTMyAbout About;
    const QImage &Credits = About.Credits();
    ASSERT_EQ(Credits.size(), QSize(195, 4290));
    const QRgb Cream = qRgb(255, 251, 240);
    EXPECT_EQ(Hex(At(Credits, 0, 0)), Hex(Cream));
    EXPECT_EQ(Hex(At(Credits, 194, 4289)), Hex(Cream));

    // The leftmost ink column of a band of rows, -1 when the band is blank.
    const auto FirstInk = [&](int Top, int Bottom) {
        for (int X = 0; X < Credits.width(); ++X)
            for (int Y = Top; Y < Bottom; ++Y)
                if (qGray(At(Credits, X, Y)) < 128)
                    return X;
        return -1;
    };
    for (int Role : {0, 1, 71, 142}) {
        SCOPED_TRACE(Role);
        const int RoleInk = FirstInk(30 * Role, 30 * Role + 15);
        EXPECT_GE(RoleInk, 5);
        EXPECT_LE(RoleInk, 8);
        const int NameInk = FirstInk(30 * Role + 15, 30 * Role + 30);
        EXPECT_GE(NameInk, 30);
        EXPECT_LE(NameInk, 33);
    }
}

TEST(AboutCredits, RoleLineIsBoldRoleNameWithColon)
{
    const TTMyAbout About;
    // Role 2 ("Testing") drawn as the window draws it, on cream.
    QImage Expected(195, 30, QImage::Format_RGB32);
    Expected.fill(QColor(255, 251, 240));
    {
        QPainter Painter(&Expected);
        Painter.setFont(ArialFont(9, true));
        Painter.setPen(Qt::black);
        Painter.drawText(5, QFontMetrics(Painter.font()).ascent(), QStringLiteral("Testing:"));
    }
    const QImage Actual = About.Credits().copy(0, 60, 195, 15);
    EXPECT_EQ(Actual, Expected.copy(0, 0, 195, 15));
}

// ---------------------------------------------------------------------------
// Build line
// ---------------------------------------------------------------------------

TEST(AboutBuildLine, ReadFromTheModuleVersionNote)
{
    const struct {
        const char *Name;
        QString Module;
        QString Expected;
    } Rows[] = {
        {"file with the note", QStringLiteral(ABOUT_NOTE_PROBE), QStringLiteral("Build: 1.2.1.0")},
        {"file without the note", QStringLiteral(ABOUT_NO_NOTE_FILE),
         QStringLiteral("Build: 0.0.0.0")},
        {"missing file", QStringLiteral("/nonexistent/glimra"), QStringLiteral("Build: 0.0.0.0")},
        // The test program itself carries no note.
        {"running executable", QString(), QStringLiteral("Build: 0.0.0.0")},
    };
    for (const auto &Row : Rows) {
        SCOPED_TRACE(Row.Name);
        const auto About = MakeAbout(GlimraInfo(), Row.Module);
        EXPECT_EQ(About->Label2->text(), Row.Expected);
    }
}

TEST(AboutBuildLine, BuildTextReplacesTheWholeLine)
{
    TAboutInfo Info = GlimraInfo();
    Info.BuildText = QStringLiteral("Preview 7");
    const auto About = MakeAbout(Info, QStringLiteral(ABOUT_NOTE_PROBE));
    EXPECT_EQ(About->Label2->text(), "Preview 7");
}

// ---------------------------------------------------------------------------
// SetAboutInfo: name box, title, labels
// ---------------------------------------------------------------------------

TEST(AboutInfo, NameBoxFromTheTextExtent)
{
    const auto About = MakeAbout(GlimraInfo());
    const QImage &Face = About->Image1->Canvas();
    EXPECT_EQ(About->windowTitle(), " Glimra ");

    const QFontMetrics Metrics(ArialFont(28, true), &About->Image1->Canvas());
    const int Cx = Metrics.horizontalAdvance(QStringLiteral(" Glimra "));
    const int Cy = Metrics.height();
    const TRect Expected{(W - Cx) / 2, 82, (W + Cx) / 2, Cy + 88};
    EXPECT_EQ(About->TitleRect(), Expected);
    EXPECT_EQ(About->Label2->x(), (W - Cx) / 2);
    EXPECT_EQ(About->Label2->y(), 172);

    const int L = Expected.Left;
    const int Mid = 85 + Cy / 2;
    // Left side: black outline, two silver pixels, then the black cell.
    EXPECT_EQ(Hex(At(Face, L - 3, Mid)), Hex(Black));
    EXPECT_EQ(Hex(At(Face, L - 2, Mid)), Hex(Silver));
    EXPECT_EQ(Hex(At(Face, L - 1, Mid)), Hex(Silver));
    EXPECT_EQ(Hex(At(Face, L, Mid)), Hex(Black));
    EXPECT_NE(At(Face, L - 4, Mid), Black);
    // Top side.
    EXPECT_EQ(Hex(At(Face, W / 2, 82)), Hex(Black));
    EXPECT_EQ(Hex(At(Face, W / 2, 83)), Hex(Silver));
    EXPECT_EQ(Hex(At(Face, W / 2, 84)), Hex(Silver));
    EXPECT_NE(At(Face, W / 2, 81), Black);
    // Bottom side: the cell ends at row Cy + 84, the frame at Cy + 87.
    EXPECT_EQ(Hex(At(Face, L + 2, Cy + 84)), Hex(Black));
    EXPECT_EQ(Hex(At(Face, L + 2, Cy + 85)), Hex(Silver));
    EXPECT_EQ(Hex(At(Face, L + 2, Cy + 86)), Hex(Silver));
    EXPECT_EQ(Hex(At(Face, L + 2, Cy + 87)), Hex(Black));
    // Yellow glyphs on black.
    const QRect Cell = NameCell(*About);
    EXPECT_GT(CountColour(Face, Cell, Yellow), 50);
    EXPECT_GT(CountColour(Face, Cell, Black), 50);
    EXPECT_EQ(CountColour(Face, Cell, Aqua), 0);
}

TEST(AboutInfo, NameWiderThanTheWindowStartsLeftOfIt)
{
    TAboutInfo Info = GlimraInfo();
    Info.AppName = QStringLiteral("Glimra, the magnifier for your screen");
    const auto About = MakeAbout(Info);
    const QFontMetrics Metrics(ArialFont(28, true), &About->Image1->Canvas());
    const int Cx = Metrics.horizontalAdvance(" " + Info.AppName + " ");
    ASSERT_GT(Cx, W);
    // Halving toward zero: -(excess / 2), not the floor.
    const int Left = -((Cx - W) / 2);
    EXPECT_EQ(About->TitleRect().Left, Left);
    EXPECT_EQ(About->TitleRect().Right, (W + Cx) / 2);
    EXPECT_EQ(About->Label2->x(), Left);
}

// The surface with the title drawn at Points as the window draws it.
QImage WithTitle(const QImage &Untitled, const QString &Title, int Points)
{
    QImage Image = Untitled.copy();
    QPainter Painter(&Image);
    Painter.setFont(ArialFont(Points, false));
    Painter.setPen(Qt::black);
    const QFontMetrics Metrics = Painter.fontMetrics();
    Painter.drawText((W - Metrics.horizontalAdvance(Title)) / 2, 135 + Metrics.ascent(), Title);
    return Image;
}

TEST(AboutInfo, TitleIsDrawnAtTheFittedSize)
{
    TAboutInfo Untitled = GlimraInfo();
    Untitled.Title.clear();
    const QImage Base = MakeAbout(Untitled)->Image1->Canvas();

    const QString Short = QStringLiteral("\"Glimra\"");
    const QString Long =
        QStringLiteral("A long title that has to shrink before it fits into the window");
    QImage Probe(1, 1, QImage::Format_RGB32);
    const auto WidthAt = [&](const QString &Text, int Points) {
        return QFontMetrics(ArialFont(Points, false), &Probe).horizontalAdvance(Text);
    };
    int LongSize = 24;
    while (WidthAt(Long, LongSize) > W)
        --LongSize;
    ASSERT_LT(LongSize, 20);

    const struct {
        QString Title;
        int Points;
    } Rows[] = {{Short, 24}, {Long, LongSize}};
    for (const auto &Row : Rows) {
        SCOPED_TRACE(Row.Title.toStdString());
        TAboutInfo Info = GlimraInfo();
        Info.Title = Row.Title;
        const QImage Drawn = MakeAbout(Info)->Image1->Canvas();
        EXPECT_TRUE(Drawn == WithTitle(Base, Row.Title, Row.Points));
        // A size off by one would look different.
        EXPECT_FALSE(Drawn == WithTitle(Base, Row.Title, Row.Points + 1));
        EXPECT_FALSE(Drawn == Base);
    }
}

TEST(AboutInfo, EmptyTitleDrawsNothing)
{
    TAboutInfo Info = GlimraInfo();
    Info.Title.clear();
    const auto About = MakeAbout(Info);
    const QImage &Face = About->Image1->Canvas();
    // Rows of the title band are plain gradient rows.
    for (int Y = 135; Y < 172; ++Y)
        for (int X = 10; X < W - 10; ++X)
            ASSERT_EQ(At(Face, X, Y), At(Face, 5, Y)) << X << ", " << Y;
}

TEST(AboutInfo, LabelsAndIcon)
{
    QPixmap Picture(16, 16);
    Picture.fill(QColor(200, 30, 40));
    const QIcon Icon(Picture);
    for (const bool Extra : {false, true}) {
        SCOPED_TRACE(Extra);
        TAboutInfo Info = GlimraInfo();
        Info.Icon = &Icon;
        Info.ShowExtraLink = Extra;
        const auto About = MakeAbout(Info);
        EXPECT_EQ(About->Label1->text(), Info.Description);
        EXPECT_EQ(About->Copyright->text(), Info.CopyrightText);
        EXPECT_EQ(About->Copyright->pos(), QPoint(48, 312));
        EXPECT_EQ(About->URL(), Info.URL);
        EXPECT_EQ(About->Label5->isHidden(), !Extra);
        const QImage &Face = About->Image1->Canvas();
        // The icon at (W - 20 - 16, 20), its own size.
        EXPECT_EQ(Hex(At(Face, W - 36, 20)), Hex(qRgb(200, 30, 40)));
        EXPECT_EQ(Hex(At(Face, W - 21, 35)), Hex(qRgb(200, 30, 40)));
        EXPECT_NE(At(Face, W - 20, 35), qRgb(200, 30, 40));
        EXPECT_NE(At(Face, W - 37, 20), qRgb(200, 30, 40));
    }
}

TEST(AboutInfo, ShowCreditsStartsTheScrollerAndHidesTheWarning)
{
    for (const bool Credits : {false, true}) {
        SCOPED_TRACE(Credits);
        TAboutInfo Info = GlimraInfo();
        Info.ShowCredits = Credits;
        const auto About = MakeAbout(Info);
        EXPECT_EQ(About->Timer1.isActive(), Credits);
        EXPECT_EQ(About->Memo1->isHidden(), Credits);
        EXPECT_FALSE(About->HasCreditsClip());
    }
}

// ---------------------------------------------------------------------------
// Pointer
// ---------------------------------------------------------------------------

TEST(AboutPointer, HitTestAtTheNameBoxEdges)
{
    for (const bool HasUrl : {true, false}) {
        SCOPED_TRACE(HasUrl);
        TAboutInfo Info = GlimraInfo();
        if (!HasUrl)
            Info.URL.clear();
        const auto About = MakeAbout(Info);
        const TRect R = About->TitleRect();
        const struct {
            int X, Y;
            bool Inside;
        } Points[] = {
            {R.Left, R.Top, true},          {R.Right - 1, R.Bottom - 1, true},
            {R.Right, R.Top, false},        {R.Left, R.Bottom, false},
            {R.Left - 1, R.Top, false},     {R.Left, R.Top - 1, false},
            {R.Right - 1, R.Bottom, false}, {(R.Left + R.Right) / 2, 100, true},
        };
        for (const auto &P : Points) {
            SCOPED_TRACE(std::to_string(P.X) + ", " + std::to_string(P.Y));
            EXPECT_EQ(About->IsOnLink(P.X, P.Y), HasUrl && P.Inside);
        }
    }
}

TEST(AboutPointer, PressOnTheLinkOpensItAndElsewhereCloses)
{
    const struct {
        const char *Name;
        bool HasUrl;
        bool OnNameBox;
        Qt::MouseButton Button;
        bool Opens;
    } Rows[] = {
        {"link, left button", true, true, Qt::LeftButton, true},
        {"link, right button", true, true, Qt::RightButton, true},
        {"face, left button", true, false, Qt::LeftButton, false},
        {"face, right button", true, false, Qt::RightButton, false},
        {"name box without address", false, true, Qt::LeftButton, false},
    };
    for (const auto &Row : Rows) {
        SCOPED_TRACE(Row.Name);
        OpenerSpy Spy;
        TAboutInfo Info = GlimraInfo();
        if (!Row.HasUrl)
            Info.URL.clear();
        const auto About = MakeAbout(Info);
        About->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(About.get()));
        const QPoint Where =
            Row.OnNameBox ? QPoint(About->TitleRect().Left + 4, 100) : QPoint(300, 60);
        QTest::mousePress(About->Image1, Row.Button, Qt::NoModifier, Where);
        if (Row.Opens) {
            ASSERT_EQ(Spy.Opened.size(), 1u);
            EXPECT_EQ(Spy.Opened[0], QUrl(Info.URL));
            EXPECT_TRUE(About->isVisible());
        } else {
            EXPECT_TRUE(Spy.Opened.empty());
            EXPECT_FALSE(About->isVisible());
        }
    }
}

TEST(AboutPointer, PressOnALabelNeitherClosesNorOpens)
{
    OpenerSpy Spy;
    const auto About = MakeAbout(GlimraInfo());
    About->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(About.get()));
    for (QWidget *Label :
         {static_cast<QWidget *>(About->Label1), static_cast<QWidget *>(About->Label2),
          static_cast<QWidget *>(About->Copyright), static_cast<QWidget *>(About->Image2)}) {
        QTest::mousePress(Label, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        QTest::mouseRelease(Label, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    }
    EXPECT_TRUE(About->isVisible());
    EXPECT_TRUE(Spy.Opened.empty());
}

TEST(AboutPointer, LinkLabelsOpenTheirCaptions)
{
    OpenerSpy Spy;
    TAboutInfo Info = GlimraInfo();
    Info.ShowExtraLink = true;
    const auto About = MakeAbout(Info);
    About->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(About.get()));
    for (TAboutLabel *Label : {About->Label3, About->Label4, About->Label5}) {
        SCOPED_TRACE(Label->text().toStdString());
        Spy.Opened.clear();
        QTest::mouseClick(Label, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        ASSERT_EQ(Spy.Opened.size(), 1u);
        EXPECT_EQ(Spy.Opened[0], DocumentUrl(Label->text()));
        EXPECT_EQ(Label->palette().color(QPalette::WindowText), QColor(128, 0, 128));
        // The mail caption's blank after "mailto:" is no part of the address.
        if (Label == About->Label4) {
            EXPECT_EQ(Spy.Opened[0].toString().toStdString(), "mailto:glimra@example.com");
        }
    }
    EXPECT_TRUE(About->isVisible());
}

TEST(AboutPointer, NameTurnsAquaUnderThePointerOnlyWithAnAddress)
{
    const struct {
        const char *Name;
        bool HasUrl;
        bool OnNameBox;
        QRgb Colour;
        Qt::CursorShape Cursor;
    } Rows[] = {
        {"address, over the name box", true, true, Aqua, Qt::PointingHandCursor},
        {"address, elsewhere", true, false, Yellow, Qt::ArrowCursor},
        {"no address, over the name box", false, true, Yellow, Qt::ArrowCursor},
    };
    for (const auto &Row : Rows) {
        SCOPED_TRACE(Row.Name);
        TAboutInfo Info = GlimraInfo();
        if (!Row.HasUrl)
            Info.URL.clear();
        const auto About = MakeAbout(Info);
        const QPoint Where = Row.OnNameBox ? QPoint(W / 2, 100) : QPoint(300, 200);
        QMouseEvent Move(QEvent::MouseMove, Where, About->Image1->mapToGlobal(Where), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(About->Image1, &Move);
        const QImage &Face = About->Image1->Canvas();
        const QRect Cell = NameCell(*About);
        const QRgb Other = Row.Colour == Aqua ? Yellow : Aqua;
        EXPECT_GT(CountColour(Face, Cell, Row.Colour), 50);
        EXPECT_EQ(CountColour(Face, Cell, Other), 0);
        EXPECT_EQ(Hex(At(Face, Cell.left(), Cell.top())), Hex(Black));
        EXPECT_EQ(About->Image1->cursor().shape(), Row.Cursor);
    }
}

TEST(AboutPointer, LeavingTheNameBoxTurnsItYellowAgain)
{
    const auto About = MakeAbout(GlimraInfo());
    const QRect Cell = NameCell(*About);
    About->Image1MouseMove(Qt::NoModifier, W / 2, 100);
    ASSERT_GT(CountColour(About->Image1->Canvas(), Cell, Aqua), 50);
    About->Image1MouseMove(Qt::NoModifier, W / 2, 200);
    EXPECT_EQ(CountColour(About->Image1->Canvas(), Cell, Aqua), 0);
    EXPECT_GT(CountColour(About->Image1->Canvas(), Cell, Yellow), 50);
}

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------

TEST(AboutKeys, EscapeCloses)
{
    const auto About = MakeAbout(GlimraInfo());
    About->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(About.get()));
    QTest::keyClick(About.get(), Qt::Key_Escape);
    EXPECT_FALSE(About->isVisible());
}

TEST(AboutKeys, F3ShowsTheCreditsOnce)
{
    const auto About = MakeAbout(GlimraInfo());
    ASSERT_FALSE(About->Timer1.isActive());
    ASSERT_FALSE(About->Memo1->isHidden());
    QTest::keyClick(About.get(), Qt::Key_F3);
    EXPECT_TRUE(About->Timer1.isActive());
    EXPECT_TRUE(About->Memo1->isHidden());
    EXPECT_TRUE(About->Label6->isHidden());
    ASSERT_TRUE(About->HasCreditsClip());
    const QRegion Clip = About->CreditsClip();
    EXPECT_EQ(Clip.boundingRect(), QRect(QPoint(232, 176), QPoint(424, 304)));
    EXPECT_FALSE(Clip.contains(QPoint(232, 176)));

    QTest::keyClick(About.get(), Qt::Key_F3);
    EXPECT_TRUE(About->Timer1.isActive());
    EXPECT_TRUE(About->Memo1->isHidden());
    EXPECT_TRUE(About->Label6->isHidden());
    EXPECT_EQ(About->CreditsClip(), Clip);
}

TEST(AboutKeys, F3WhileCreditsRunFromTheStartAddsTheClip)
{
    TAboutInfo Info = GlimraInfo();
    Info.ShowCredits = true;
    const auto About = MakeAbout(Info);
    ASSERT_FALSE(About->HasCreditsClip());
    QTest::keyClick(About.get(), Qt::Key_F3);
    EXPECT_TRUE(About->HasCreditsClip());
    EXPECT_TRUE(About->Timer1.isActive());
}

// A key as the window receives it: Qt key, and whether Ctrl is held.
struct Press {
    Qt::Key Key;
    bool Ctrl;
};

// The Qt key of a digit character.
Qt::Key DigitKey(char Digit) { return Qt::Key(Qt::Key_0 + (Digit - '0')); }

// Sends one key press as the platform delivers it (QTest would add a press of
// the Ctrl key itself before every key typed with Ctrl).
void SendKey(TTMyAbout &About, Qt::Key Key, Qt::KeyboardModifiers Modifiers)
{
    QKeyEvent Event(QEvent::KeyPress, Key, Modifiers);
    QApplication::sendEvent(&About, &Event);
}

void Type(TTMyAbout &About, const std::vector<Press> &Keys)
{
    for (const Press &P : Keys)
        SendKey(About, P.Key, P.Ctrl ? Qt::ControlModifier : Qt::NoModifier);
}

std::vector<Press> CodeWithCtrl(int From, int To)
{
    std::vector<Press> Keys;
    for (int I = From; I < To; ++I)
        Keys.push_back({DigitKey(EggCode[I]), true});
    return Keys;
}

TEST(AboutKeys, HiddenSequenceThroughTheWindow)
{
    const char First = EggCode[0];
    // A digit that is neither the code's first nor its third character.
    char Wrong = '0';
    while (Wrong == First || Wrong == EggCode[2])
        ++Wrong;
    const auto Concat = [](std::vector<Press> A, const std::vector<Press> &B) {
        A.insert(A.end(), B.begin(), B.end());
        return A;
    };
    const struct {
        const char *Name;
        std::vector<Press> Keys;
        int32_t EggPos;
        bool Timer;
    } Rows[] = {
        {"two digits with Ctrl", CodeWithCtrl(0, 2), 3, false},
        {"keys without Ctrl are ignored",
         Concat(Concat(CodeWithCtrl(0, 2), {{DigitKey(Wrong), false}, {Qt::Key_A, false}}),
                CodeWithCtrl(2, 3)),
         4, false},
        {"Ctrl pressed again restarts", Concat(CodeWithCtrl(0, 2), {{Qt::Key_Control, false}}), 1,
         false},
        {"wrong digit restarts at 1", Concat(CodeWithCtrl(0, 2), {{DigitKey(Wrong), true}}), 1,
         false},
        {"first digit restarts at 2", Concat(CodeWithCtrl(0, 2), {{DigitKey(First), true}}),
         EggCode[2] == First ? 4 : 2, false},
        {"Ctrl+F3 restarts and shows the credits", Concat(CodeWithCtrl(0, 3), {{Qt::Key_F3, true}}),
         1, true},
        {"first digit starts the sequence", {{DigitKey(First), true}}, 2, false},
    };
    for (const auto &Row : Rows) {
        SCOPED_TRACE(Row.Name);
        const auto About = MakeAbout(GlimraInfo());
        int Pauses = 0;
        About->Pause = [&](unsigned long) { ++Pauses; };
        Type(*About, Row.Keys);
        EXPECT_EQ(About->EggPos(), Row.EggPos);
        EXPECT_EQ(About->Timer1.isActive(), Row.Timer);
        EXPECT_EQ(Pauses, 0);
    }

    // A keypad digit, even the code's first, matches nothing.
    const auto About = MakeAbout(GlimraInfo());
    SendKey(*About, DigitKey(First), Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(About->EggPos(), 1);
}

// The digit keys of the main keyboard count by their place, whatever the
// layout makes them type: here the top row of a French layout, which gives
// "&" for the key 1 and "à" for the key 0.
TEST(AboutKeys, DigitKeysCountByTheirPlace)
{
    const Qt::Key FrenchTopRow[10] = {Qt::Key_Agrave,   Qt::Key_Ampersand,  Qt::Key_Eacute,
                                      Qt::Key_QuoteDbl, Qt::Key_Apostrophe, Qt::Key_ParenLeft,
                                      Qt::Key_Minus,    Qt::Key_Egrave,     Qt::Key_Underscore,
                                      Qt::Key_Ccedilla};
    // Scan code of the key with the digit D: 10 for 1 ... 18 for 9, 19 for 0.
    const auto ScanCodeOf = [](char D) { return uint32_t(D == '0' ? 19 : 9 + (D - '0')); };
    auto Places = std::make_unique<platform::FakeKeyPlaces>();
    for (char D = '0'; D <= '9'; ++D)
        Places->SetDigitKey(ScanCodeOf(D), D);

    const auto About = MakeAbout(GlimraInfo());
    About->SetKeyPlaces(std::move(Places));
    int Pauses = 0;
    About->Pause = [&](unsigned long) { ++Pauses; };
    for (int I = 0; I < EggCode.size(); ++I) {
        const char D = EggCode[I];
        QKeyEvent Event(QEvent::KeyPress, FrenchTopRow[D - '0'], Qt::ControlModifier, ScanCodeOf(D),
                        0, 0);
        QApplication::sendEvent(About.get(), &Event);
        if (I + 1 < EggCode.size()) {
            ASSERT_EQ(About->EggPos(), I + 2) << "after digit " << I;
        }
    }
    EXPECT_EQ(Pauses, 1);
    EXPECT_EQ(About->EggPos(), 1);

    // A key the places do not know keeps its own code, which is no digit.
    QKeyEvent First(QEvent::KeyPress, FrenchTopRow[EggCode[0] - '0'], Qt::ControlModifier,
                    ScanCodeOf(EggCode[0]), 0, 0);
    QApplication::sendEvent(About.get(), &First);
    ASSERT_EQ(About->EggPos(), 2);
    QKeyEvent Unknown(QEvent::KeyPress, FrenchTopRow[EggCode[1] - '0'], Qt::ControlModifier, 0, 0,
                      0);
    QApplication::sendEvent(About.get(), &Unknown);
    EXPECT_EQ(About->EggPos(), 1);
}

TEST(AboutKeys, StartUpCodeIsFiveDigits)
{
    ASSERT_EQ(EggCode.size(), 5);
    EXPECT_EQ(EggCodeLength, 5);
    for (const char C : EggCode)
        EXPECT_TRUE(C >= '0' && C <= '9') << C;
}

TEST(AboutKeys, CompletedSequenceShowsThePictureForTwoSeconds)
{
    const auto About = MakeAbout(GlimraInfo());
    About->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(About.get()));
    const QImage SurfaceBefore = About->Image1->Canvas().copy();

    // The hidden picture as it is drawn at (10, 13) on a clear surface.
    QImage Expected(W, H, QImage::Format_ARGB32_Premultiplied);
    Expected.fill(Qt::transparent);
    {
        QPainter Painter(&Expected);
        DrawHiddenPicture(Painter, 10, 13);
    }
    const QRect PictureArea(10, 13, 100, 51);

    std::vector<unsigned long> Pauses;
    About->Pause = [&](unsigned long Milliseconds) {
        Pauses.push_back(Milliseconds);
        EXPECT_TRUE(About->Image2->isHidden());
        EXPECT_EQ(About->EggPos(), 1);
        EXPECT_TRUE(About->WindowCanvas() == Expected);
        // On the window, over Image1 and the logo's place.
        const QImage Shown = About->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage Picture = Expected.convertToFormat(QImage::Format_RGB32);
        for (int Y = PictureArea.top(); Y <= PictureArea.bottom(); Y += 5)
            for (int X = PictureArea.left(); X <= PictureArea.right(); X += 5)
                ASSERT_EQ(Hex(At(Shown, X, Y)), Hex(At(Picture, X, Y))) << X << ", " << Y;
    };

    for (int Round = 1; Round <= 2; ++Round) {
        SCOPED_TRACE(Round);
        Type(*About, CodeWithCtrl(0, EggCodeLength - 1));
        EXPECT_TRUE(Pauses.size() == size_t(Round - 1));
        Type(*About, CodeWithCtrl(EggCodeLength - 1, EggCodeLength));
        ASSERT_EQ(Pauses.size(), size_t(Round));
        EXPECT_EQ(Pauses.back(), 2000u);
        EXPECT_FALSE(About->Image2->isHidden());
        EXPECT_EQ(About->EggPos(), 1);
    }
    // Never stored in Image1's surface, and gone from the window's own surface.
    EXPECT_TRUE(About->Image1->Canvas() == SurfaceBefore);
    for (int Y = 0; Y < H; Y += 3)
        for (int X = 0; X < W; X += 3)
            ASSERT_EQ(qAlpha(About->WindowCanvas().pixel(X, Y)), 0);
}

// ---------------------------------------------------------------------------
// Scroller
// ---------------------------------------------------------------------------

// Row Row of the 195 x 120 band at (232, 176) equals credits row CreditsRow.
::testing::AssertionResult BandRowIs(const TTMyAbout &About, int Row, int CreditsRow,
                                     int Columns = 195)
{
    const QImage &Face = About.Image1->Canvas();
    const QImage &Credits = About.Credits();
    for (int X = 0; X < Columns; ++X)
        if (At(Face, 232 + X, 176 + Row) != At(Credits, X, CreditsRow))
            return ::testing::AssertionFailure()
                   << "band row " << Row << " column " << X << " is not credits row " << CreditsRow;
    return ::testing::AssertionSuccess();
}

// The credits row that band row Row shows at scroll position Pos (0 to
// Height).
int ExpectedCreditsRow(int32_t Height, int32_t Pos, int Row)
{
    return (Height - Pos + Row) % Height;
}

::testing::AssertionResult BandShows(const TTMyAbout &About, int32_t Pos)
{
    const int32_t Height = About.Credits().height();
    for (int Row = 0; Row < 120; ++Row)
        if (auto Result = BandRowIs(About, Row, ExpectedCreditsRow(Height, Pos, Row)); !Result)
            return Result;
    return ::testing::AssertionSuccess();
}

// The turn itself is arithmetic (AboutLogicTest); the window shows what it
// says at the first tick, at the positions of a turn that show the band
// whole, split and at its seam, and where the turn wraps.
TEST(AboutScroller, FirstTickShowsTheTopAndTheBandFollowsThePosition)
{
    TAboutInfo Info = GlimraInfo();
    Info.ShowCredits = true;
    const auto About = MakeAbout(Info);
    CreditsScrollPos = 0;  // as at program start
    const int32_t Height = About->Credits().height();

    About->Timer1Timer();
    ASSERT_EQ(CreditsScrollPos, Height);
    for (int Row = 0; Row < 120; ++Row)
        ASSERT_TRUE(BandRowIs(*About, Row, Row));

    for (const int32_t Pos : {Height - 1, 2000, 119, 10, 1, 0}) {
        SCOPED_TRACE(Pos);
        CreditsScrollPos = Pos + 1;
        About->Timer1Timer();
        ASSERT_EQ(CreditsScrollPos, Pos);
        EXPECT_TRUE(BandShows(*About, Pos));
    }
    // p = 0 shows the top again, and the tick after that (p = h) too.
    for (int Row = 0; Row < 120; ++Row)
        ASSERT_TRUE(BandRowIs(*About, Row, Row));
    About->Timer1Timer();
    EXPECT_EQ(CreditsScrollPos, Height);
    EXPECT_TRUE(BandShows(*About, Height));
}

TEST(AboutScroller, WithoutTheClipTheBandMayCoverTheSeeThroughCorner)
{
    TAboutInfo Info = GlimraInfo();
    Info.ShowCredits = true;
    const auto About = MakeAbout(Info);
    const QPoint Corner(426, 330);
    ASSERT_EQ(Hex(At(About->Image1->Canvas(), Corner.x(), Corner.y())), Hex(Navy));
    ASSERT_FALSE(About->mask().contains(Corner));
    // p = 100: the second copy's rows 100..219 of the band reach the bottom edge.
    CreditsScrollPos = 101;
    About->Timer1Timer();
    ASSERT_EQ(CreditsScrollPos, 100);
    EXPECT_NE(At(About->Image1->Canvas(), Corner.x(), Corner.y()), Navy);
    EXPECT_TRUE(About->mask().contains(Corner));
}

TEST(AboutScroller, AfterF3TheCopiesStayInsideTheRoundedClip)
{
    const auto About = MakeAbout(GlimraInfo());
    const QImage Before = About->Image1->Canvas().copy();
    QTest::keyClick(About.get(), Qt::Key_F3);
    CreditsScrollPos = 0;
    About->Timer1Timer();
    const QImage &Face = About->Image1->Canvas();
    // 193 of the 195 columns; rounded top corners.
    for (int Row = 5; Row < 120; ++Row)
        ASSERT_TRUE(BandRowIs(*About, Row, Row, 193)) << Row;
    for (int Row = 0; Row < 120; ++Row) {
        ASSERT_EQ(At(Face, 425, 176 + Row), At(Before, 425, 176 + Row)) << Row;
        ASSERT_EQ(At(Face, 426, 176 + Row), At(Before, 426, 176 + Row)) << Row;
    }
    EXPECT_EQ(At(Face, 232, 176), At(Before, 232, 176));
    EXPECT_EQ(At(Face, 424, 176), At(Before, 424, 176));
    // p = 50: the second copy starts at band row 50 and runs on below the
    // band, through the clip's last 9 rows (296..304) and no further.
    CreditsScrollPos = 51;
    About->Timer1Timer();
    ASSERT_EQ(CreditsScrollPos, 50);
    for (int Row = 5; Row < 120; ++Row)
        ASSERT_TRUE(
            BandRowIs(*About, Row, ExpectedCreditsRow(About->Credits().height(), 50, Row), 193))
            << Row;
    for (int Y = 296; Y <= 304; ++Y)
        for (int X = 240; X < 415; ++X)
            ASSERT_EQ(At(Face, X, Y), At(About->Credits(), X - 232, Y - 226)) << X << ", " << Y;
    for (int Y = 305; Y < H; ++Y)
        ASSERT_EQ(At(Face, 300, Y), At(Before, 300, Y)) << Y;
}

TEST(AboutScroller, PositionIsSharedByEveryWindowOfTheRun)
{
    TAboutInfo Info = GlimraInfo();
    Info.ShowCredits = true;
    CreditsScrollPos = 0;
    {
        const auto First = MakeAbout(Info);
        for (int Tick = 0; Tick < 5; ++Tick)
            First->Timer1Timer();
    }
    ASSERT_EQ(CreditsScrollPos, 4290 - 4);
    const auto Second = MakeAbout(Info);
    EXPECT_EQ(CreditsScrollPos, 4290 - 4) << "a new window does not reset the position";
    Second->Timer1Timer();
    EXPECT_EQ(CreditsScrollPos, 4290 - 5);
    EXPECT_TRUE(BandShows(*Second, 4290 - 5));
}

// ---------------------------------------------------------------------------
// ShowAbout
// ---------------------------------------------------------------------------

TEST(AboutShow, ModalUntilClosedWhileOtherTimersRun)
{
    int OtherTicks = 0;
    QString Caption;
    bool WasModal = false;
    QTimer Other;
    Other.setInterval(0);
    QObject::connect(&Other, &QTimer::timeout, [&] {
        // A timer of another window keeps ticking while the About window is open.
        if (++OtherTicks == 3) {
            QWidget *Modal = QApplication::activeModalWidget();
            ASSERT_NE(Modal, nullptr);
            Caption = Modal->windowTitle();
            WasModal = Modal->isModal();
            QTest::keyClick(Modal, Qt::Key_Escape);
        }
    });
    Other.start();
    ShowAbout(GlimraInfo());
    Other.stop();
    EXPECT_GE(OtherTicks, 3);
    EXPECT_EQ(Caption, " Glimra ");
    EXPECT_TRUE(WasModal);
    for (QWidget *Window : QApplication::topLevelWidgets())
        EXPECT_EQ(dynamic_cast<TTMyAbout *>(Window), nullptr)
            << "the window is destroyed on return";
}

}  // namespace
