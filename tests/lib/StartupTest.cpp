// Start-up and shutdown of quonlib and the drawing routines it binds.
#include <clocale>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegion>

#include "quonlib.h"

namespace {

const QColor Background(10, 90, 30);

QImage Canvas(int Width = 300, int Height = 200)
{
    QImage Image(Width, Height, QImage::Format_RGB32);
    Image.fill(Background);
    return Image;
}

// Every pixel inside Inside is white, every other pixel still Background.
void ExpectWhiteExactly(const QImage &Image, const QRect &Inside)
{
    int Wrong = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X) {
            const QColor Expected = Inside.contains(X, Y) ? QColor(Qt::white) : Background;
            if (Image.pixelColor(X, Y) != Expected && ++Wrong <= 5)
                ADD_FAILURE() << "pixel (" << X << ", " << Y << ") is "
                              << Image.pixelColor(X, Y).name().toStdString();
        }
    EXPECT_EQ(Wrong, 0);
}

// A module that may or may not offer the gradient routine and reports its
// release.
class TFakeModule : public TDrawingModule {
public:
    TFakeModule(bool HasGradient, int &Released) : FHasGradient(HasGradient), FReleased(Released) {}
    ~TFakeModule() override { ++FReleased; }
    TGradientFillProc LookupGradient(const char *Name) const override
    {
        return FHasGradient && std::strcmp(Name, "GradientFill") == 0 ? &GradientFill : nullptr;
    }

private:
    bool FHasGradient;
    int &FReleased;
};

// Starts the library with Loader and shuts it down again at the end of the
// scope, so that every test leaves the process as it found it.
class TStarted {
public:
    explicit TStarted(const TModuleLoader &Loader) { QuonlibInitialize(Loader); }
    ~TStarted() { QuonlibFinalize(); }
};

std::unique_ptr<TDrawingModule> NoModule() { return nullptr; }

TRIVERTEX Vertex(int32_t X, int32_t Y, uint16_t R, uint16_t G, uint16_t B)
{
    TRIVERTEX V;
    V.x = X;
    V.y = Y;
    V.Red = R;
    V.Green = G;
    V.Blue = B;
    return V;
}

// With the module missing, or present without the routine, or failing to
// load, the gradient falls back to white: exactly the rectangle from vertex 0
// up to, not including, vertex 1, whatever colours and mode were asked for.
TEST(Startup, GradientFallsBackToWhiteWithoutPlatformRoutine)
{
    int Released = 0;
    struct TCase {
        const char *Name;
        TModuleLoader Loader;
    };
    const TCase Cases[] = {
        {"no module", NoModule},
        {"module without routine",
         [&Released] { return std::make_unique<TFakeModule>(false, Released); }},
        {"loader fails",
         []() -> std::unique_ptr<TDrawingModule> { throw std::runtime_error("load"); }},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TStarted Started(Case.Loader);
        ASSERT_EQ(GradientFillProc, &GradientFillWhite);
        QImage Image = Canvas();
        QPainter Painter(&Image);
        const TRIVERTEX Vertices[2] = {Vertex(0, 0, 0x1000, 0x2000, 0x3000),
                                       Vertex(200, 100, 0, 0xffff, 0)};
        const GRADIENT_RECT Mesh{1, 0};
        EXPECT_TRUE(GradientFillProc(Painter, Vertices, 2, &Mesh, 1, GRADIENT_FILL_RECT_V));
        Painter.end();
        ExpectWhiteExactly(Image, QRect(0, 0, 200, 100));
    }
}

TEST(Startup, BindsPlatformRoutinesWhenAvailable)
{
    {
        TStarted Started(LoadDrawingModule);
        EXPECT_EQ(GradientFillProc, &GradientFill);
        EXPECT_EQ(DrawTextProc, &DrawTextW);
    }
    int Released = 0;
    {
        TStarted Started([&Released] { return std::make_unique<TFakeModule>(true, Released); });
        EXPECT_EQ(GradientFillProc, &GradientFill);
        EXPECT_EQ(Released, 0) << "the module stays loaded while the library runs";
    }
    EXPECT_EQ(Released, 1);
}

TEST(Startup, PreparesAndEmptiesEggCode)
{
    {
        TStarted Started(NoModule);
        EXPECT_EQ(EggCodeLength, 5);
        ASSERT_EQ(EggCode.size(), EggCodeLength);
        EXPECT_NE(EggCode[0], '0');
        for (char C : EggCode)
            EXPECT_TRUE(C >= '0' && C <= '9') << C;
    }
    // Shutdown with no module loaded releases nothing and still empties it.
    EXPECT_TRUE(EggCode.isEmpty());
}

// Only the outermost start-up and shutdown do any work.
TEST(Startup, NestingCounterGuardsBothSteps)
{
    int Loads = 0;
    int Released = 0;
    const TModuleLoader Loader = [&] {
        ++Loads;
        return std::make_unique<TFakeModule>(true, Released);
    };
    QuonlibInitialize(Loader);
    QuonlibInitialize(Loader);
    EXPECT_EQ(Loads, 1);
    QuonlibFinalize();
    EXPECT_EQ(Released, 0);
    EXPECT_EQ(EggCode.size(), 5);
    QuonlibFinalize();
    EXPECT_EQ(Released, 1);
    EXPECT_TRUE(EggCode.isEmpty());
    // A later start-up works again.
    QuonlibInitialize(Loader);
    EXPECT_EQ(Loads, 2);
    EXPECT_EQ(EggCode.size(), 5);
    QuonlibFinalize();
}

// Numbers are written with a full stop after start-up and after the
// application object has applied the user's locale.
TEST(Startup, DecimalSeparatorIsFullStop)
{
    std::setlocale(LC_NUMERIC, "C.utf8");
    {
        TStarted Started(NoModule);
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    }
    std::setlocale(LC_ALL, "C.utf8");
    SetFullStopDecimalSeparator();
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char Text[16];
    std::snprintf(Text, sizeof Text, "%.1f", 1.5);
    EXPECT_STREQ(Text, "1.5");
}

TEST(GradientFillWhite, FillsBetweenFirstTwoVertices)
{
    struct TCase {
        const char *Name;
        std::vector<TRIVERTEX> Vertices;
        QRect White;
    };
    const TCase Cases[] = {
        {"origin", {Vertex(0, 0, 0, 0, 0), Vertex(200, 100, 0, 0, 0)}, QRect(0, 0, 200, 100)},
        {"first gives left and top",
         {Vertex(10, 20, 0xffff, 0, 0), Vertex(110, 70, 0, 0, 0xffff)},
         QRect(10, 20, 100, 50)},
        {"further vertices draw nothing",
         {Vertex(5, 6, 0, 0, 0), Vertex(7, 9, 0, 0, 0), Vertex(250, 180, 0, 0, 0)},
         QRect(5, 6, 2, 3)},
        {"beyond the surface",
         {Vertex(-50, -40, 0, 0, 0), Vertex(1000, 30, 0, 0, 0)},
         QRect(0, 0, 300, 30)},
        {"inverted is empty", {Vertex(110, 70, 0, 0, 0), Vertex(10, 20, 0, 0, 0)}, QRect()},
        {"zero width", {Vertex(40, 20, 0, 0, 0), Vertex(40, 90, 0, 0, 0)}, QRect()},
        {"extreme coordinates",
         {Vertex(INT32_MIN, INT32_MIN, 0, 0, 0), Vertex(INT32_MAX, 1, 0, 0, 0)},
         QRect(0, 0, 300, 1)},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        QImage Image = Canvas();
        QPainter Painter(&Image);
        const GRADIENT_RECT Mesh[2] = {{0, 1}, {1, 2}};
        EXPECT_TRUE(GradientFillWhite(Painter, Case.Vertices.data(), uint32_t(Case.Vertices.size()),
                                      Mesh, 2, GRADIENT_FILL_RECT_H));
        Painter.end();
        ExpectWhiteExactly(Image, Case.White);
    }
}

TEST(GradientFillWhite, KeepsToClipAndReportsInactivePainter)
{
    QImage Image = Canvas();
    QPainter Painter(&Image);
    Painter.setClipRect(QRect(50, 50, 20, 10));
    const TRIVERTEX Vertices[2] = {Vertex(0, 0, 0, 0, 0), Vertex(300, 200, 0, 0, 0)};
    EXPECT_TRUE(GradientFillWhite(Painter, Vertices, 2, nullptr, 0, GRADIENT_FILL_RECT_V));
    Painter.end();
    ExpectWhiteExactly(Image, QRect(50, 50, 20, 10));

    QPainter Inactive;
    EXPECT_FALSE(GradientFillWhite(Inactive, Vertices, 2, nullptr, 0, GRADIENT_FILL_RECT_V));

    // One vertex names no rectangle: nothing is read past it or drawn.
    QImage Untouched = Canvas();
    QPainter OneVertex(&Untouched);
    EXPECT_FALSE(GradientFillWhite(OneVertex, Vertices, 1, nullptr, 0, GRADIENT_FILL_RECT_V));
    OneVertex.end();
    EXPECT_EQ(Untouched, Canvas());
}

// The About window's face: top colour at row 0, bottom colour reached at row
// H, every row uniform, and the colours stay with their vertices although the
// mesh names vertex 1 as the upper left one.
TEST(GradientFill, VerticalRowsGoFromVertexToVertex)
{
    const int W = 434;
    const int H = 331;
    QImage Image = Canvas(W, H);
    QPainter Painter(&Image);
    const TRIVERTEX Vertices[2] = {Vertex(0, 0, 0xffff, 0xdddd, 0xbbbb),
                                   Vertex(W, H, 0xffff, 0xfbfb, 0xf0f0)};
    const GRADIENT_RECT Mesh{1, 0};
    ASSERT_TRUE(GradientFill(Painter, Vertices, 2, &Mesh, 1, GRADIENT_FILL_RECT_V));
    Painter.end();
    EXPECT_EQ(Image.pixelColor(0, 0), QColor(255, 221, 187));
    QColor Previous = Image.pixelColor(0, 0);
    for (int Y = 0; Y < H; ++Y) {
        const QColor Row = Image.pixelColor(0, Y);
        for (int X = 1; X < W; ++X)
            ASSERT_EQ(Image.pixelColor(X, Y), Row) << "row " << Y << " column " << X;
        ASSERT_EQ(Row.red(), 255);
        ASSERT_GE(Row.green(), Previous.green()) << "row " << Y;
        ASSERT_GE(Row.blue(), Previous.blue()) << "row " << Y;
        Previous = Row;
    }
    // Row H - 1 is one step short of the bottom colour (251, 240).
    EXPECT_NEAR(Previous.green(), 251, 1);
    EXPECT_NEAR(Previous.blue(), 240, 1);
    // Half way down: half way between the colours.
    EXPECT_NEAR(Image.pixelColor(0, H / 2).green(), (221 + 251) / 2, 1);
    EXPECT_NEAR(Image.pixelColor(0, H / 2).blue(), (187 + 240) / 2, 1);
}

TEST(GradientFill, HorizontalColumnsAndRefusals)
{
    QImage Image = Canvas(100, 10);
    QPainter Painter(&Image);
    const TRIVERTEX Vertices[2] = {Vertex(100, 10, 0, 0, 0), Vertex(0, 0, 0xffff, 0, 0)};
    const GRADIENT_RECT Mesh{0, 1};
    ASSERT_TRUE(GradientFill(Painter, Vertices, 2, &Mesh, 1, GRADIENT_FILL_RECT_H));
    EXPECT_EQ(Image.pixelColor(0, 5), QColor(255, 0, 0)) << "column 0 belongs to the vertex at x 0";
    EXPECT_LT(Image.pixelColor(99, 5).red(), 5);
    EXPECT_EQ(Image.pixelColor(50, 0), Image.pixelColor(50, 9));

    const QImage Before = Image;
    const GRADIENT_RECT BadIndex{0, 2};
    EXPECT_FALSE(GradientFill(Painter, Vertices, 2, &BadIndex, 1, GRADIENT_FILL_RECT_V));
    EXPECT_FALSE(GradientFill(Painter, Vertices, 2, &Mesh, 1, 2)) << "triangle mode is not offered";
    Painter.end();
    EXPECT_EQ(Image, Before);
}

TEST(GradientFill, KeepsToRoundedClip)
{
    QImage Image = Canvas(120, 80);
    QPainter Painter(&Image);
    const QRegion Clip(QRect(0, 0, 119, 79), QRegion::Ellipse);
    Painter.setClipRegion(Clip);
    const TRIVERTEX Vertices[2] = {Vertex(0, 0, 0xffff, 0, 0), Vertex(120, 80, 0, 0, 0xffff)};
    const GRADIENT_RECT Mesh{0, 1};
    ASSERT_TRUE(GradientFill(Painter, Vertices, 2, &Mesh, 1, GRADIENT_FILL_RECT_V));
    Painter.end();
    for (int Y = 0; Y < 80; ++Y)
        for (int X = 0; X < 120; ++X)
            ASSERT_EQ(Image.pixelColor(X, Y) == Background, !Clip.contains(QPoint(X, Y)))
                << X << "," << Y;
}

// Draws Text with a text routine on a white canvas.
template <typename TRoutine>
QImage TextImage(TRoutine Routine, const std::u16string &Text, int32_t Count)
{
    QImage Image(200, 40, QImage::Format_RGB32);
    Image.fill(Qt::white);
    QPainter Painter(&Image);
    Painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    QRect Rect(4, 4, 190, 30);
    Routine(Painter, Text.c_str(), Count, Rect, DT_LEFT | DT_SINGLELINE);
    return Image;
}

TEST(DrawTextNarrow, DrawsCountedEightBitCharacters)
{
    const QImage Whole = TextImage(DrawTextNarrow, u"Glimra", -1);
    QImage Blank(200, 40, QImage::Format_RGB32);
    Blank.fill(Qt::white);
    ASSERT_NE(Whole, Blank) << "no text drawn";
    EXPECT_EQ(Whole, TextImage(DrawTextW, u"Glimra", -1));
    const QImage Three = TextImage(DrawTextNarrow, u"Glimra", 3);
    EXPECT_EQ(Three, TextImage(DrawTextW, u"Gli", -1));
    EXPECT_NE(Three, Whole);
    // A count beyond the converted text draws the whole text and reads no further.
    EXPECT_EQ(TextImage(DrawTextNarrow, u"Glimra", 50), Whole);
    EXPECT_EQ(TextImage(DrawTextNarrow, u"", -1), Blank);
}

TEST(DrawTextW, CalcRectMeasuresWithoutDrawing)
{
    QImage Image(200, 40, QImage::Format_RGB32);
    Image.fill(Qt::white);
    const QImage Before = Image;
    QPainter Painter(&Image);
    QRect Rect(4, 4, 190, 30);
    const int32_t Height = DrawTextW(Painter, u"Glimra", -1, Rect, DT_CALCRECT | DT_SINGLELINE);
    Painter.end();
    EXPECT_EQ(Image, Before);
    EXPECT_GT(Height, 0);
    EXPECT_EQ(Rect.height(), Height);
    EXPECT_EQ(Rect.topLeft(), QPoint(4, 4));
    EXPECT_GT(Rect.width(), 0);
    EXPECT_LT(Rect.width(), 190);
}

}  // namespace
