#include "myabout.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <utility>

int32_t CreditsScrollPos = 0;

namespace {

const QColor clNavy(0, 0, 128);
const QColor clCream(255, 251, 240);
const QColor clSilver(192, 192, 192);
const QColor clBlack(0, 0, 0);
const QColor clYellow(255, 255, 0);
const QColor clAqua(0, 255, 255);
const QColor clBlue(0, 0, 255);

// The texts left to the maker: author line of every credits row, link
// addresses and the legal warning.
const QString AuthorName = QStringLiteral("The Glimra team");
const QString MakerSite = QStringLiteral("https://www.example.com/quon/");
const QString MakerMail = QStringLiteral("mailto: glimra@example.com");
const QString PartnerSite = QStringLiteral("https://www.example.org/");
const QString LegalWarning = QStringLiteral("Warning: this program is protected\n"
                                            "by copyright law and international\n"
                                            "treaties. Unauthorised copying or\n"
                                            "distribution of this program, or of\n"
                                            "any part of it, may result in severe\n"
                                            "civil and criminal penalties, and\n"
                                            "will be prosecuted to the maximum\n"
                                            "extent possible under the law.\n"
                                            "All rights reserved.");

// A drawing surface with the state the face is painted with: brush colour,
// font and font colour; the pen stays black and one pixel wide.
class TCanvas {
public:
    explicit TCanvas(QImage &Surface) : FPainter(&Surface) { FPainter.setPen(QPen(clBlack, 0)); }

    QPainter &Painter() { return FPainter; }
    QColor BrushColor = clBlack;
    QColor FontColor = clBlack;

    void SetFont(const QFont &Font) { FPainter.setFont(Font); }

    // Fills the columns X1..X2-1 and rows Y1..Y2-1 with the brush, outlined by
    // the pen.
    void Rectangle(int X1, int Y1, int X2, int Y2)
    {
        FPainter.setBrush(BrushColor);
        FPainter.setPen(QPen(clBlack, 0));
        FPainter.drawRect(QRect(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1));
    }

    void RoundRect(int X1, int Y1, int X2, int Y2, int W, int H)
    {
        FPainter.setBrush(BrushColor);
        FPainter.setPen(QPen(clBlack, 0));
        FPainter.drawRoundedRect(QRect(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1), W / 2.0, H / 2.0);
    }

    QSize TextExtent(const QString &Text)
    {
        const QFontMetrics Metrics = FPainter.fontMetrics();
        return {Metrics.horizontalAdvance(Text), Metrics.height()};
    }

    // Puts the top left corner of the text's cell at (X, Y). An opaque cell is
    // filled with the brush colour behind the glyphs.
    void TextOut(int X, int Y, const QString &Text, bool Opaque)
    {
        const QFontMetrics Metrics = FPainter.fontMetrics();
        if (Opaque)
            FPainter.fillRect(QRect(X, Y, Metrics.horizontalAdvance(Text), Metrics.height()),
                              BrushColor);
        FPainter.setPen(FontColor);
        FPainter.drawText(X, Y + Metrics.ascent(), Text);
        FPainter.setPen(QPen(clBlack, 0));
    }

private:
    QPainter FPainter;
};

// Copies the Width x Height block at (SourceX, SourceY) of Source to
// (DestX, DestY) unchanged; only the part that lies inside Source is copied,
// and the painter's clip and surface bound the destination.
void BitBlt(QPainter &Dest, int DestX, int DestY, int Width, int Height, const QImage &Source,
            int SourceX, int SourceY)
{
    const QRect Wanted(SourceX, SourceY, Width, Height);
    const QRect Inside = Wanted & Source.rect();
    if (Inside.isEmpty())
        return;
    Dest.setCompositionMode(QPainter::CompositionMode_Source);
    Dest.drawImage(QPoint(DestX + Inside.x() - SourceX, DestY + Inside.y() - SourceY), Source,
                   Inside);
}

// The set pixels of Mask as one rectangle per run of a row, in the Y-X order
// QRegion::setRects asks for.
QRegion RegionOfRows(const QImage &Mask)
{
    QList<QRect> Runs;
    for (int Y = 0; Y < Mask.height(); ++Y) {
        const uchar *Line = Mask.constScanLine(Y);
        int X = 0;
        while (X < Mask.width()) {
            while (X < Mask.width() && Line[X] == 0)
                ++X;
            const int Start = X;
            while (X < Mask.width() && Line[X] != 0)
                ++X;
            if (X > Start)
                Runs.append(QRect(Start, Y, X - Start, 1));
        }
    }
    QRegion Region;
    Region.setRects(Runs.constData(), int(Runs.size()));
    return Region;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pure parts
// ---------------------------------------------------------------------------

uint16_t VirtualKeyOf(int QtKey, Qt::KeyboardModifiers Modifiers, uint32_t NativeScanCode)
{
    constexpr uint32_t FirstDigitKey = 10, LastDigitKey = 19;  // keys 1 ... 9, 0
    if (!Modifiers.testFlag(Qt::KeypadModifier) && NativeScanCode >= FirstDigitKey &&
        NativeScanCode <= LastDigitKey)
        return static_cast<uint16_t>('0' + (NativeScanCode - FirstDigitKey + 1) % 10);
    if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) {
        if (Modifiers.testFlag(Qt::KeypadModifier))
            return static_cast<uint16_t>(VK_NUMPAD0 + (QtKey - Qt::Key_0));
        return static_cast<uint16_t>('0' + (QtKey - Qt::Key_0));
    }
    if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z)
        return static_cast<uint16_t>('A' + (QtKey - Qt::Key_A));
    if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24)
        return static_cast<uint16_t>(VK_F1 + (QtKey - Qt::Key_F1));
    switch (QtKey) {
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Alt:
        return 18;
    default:
        return 0;
    }
}

TEggStep FeedEggKey(const QByteArray &Code, int32_t Pos, uint16_t Key)
{
    const int32_t Length = static_cast<int32_t>(Code.size());
    if (Length == 0)
        return {1, false};
    if (Pos < 1 || Pos > Length)
        Pos = 1;
    const auto CodeAt = [&Code](int32_t P) { return static_cast<uint8_t>(Code[P - 1]); };
    if (Key == CodeAt(Pos)) {
        if (Pos == Length)
            return {1, true};
        return {Pos + 1, false};
    }
    return {Key == CodeAt(1) ? 2 : 1, false};
}

int FitTitleSize(const std::function<int(int)> &WidthAt, int MaxWidth)
{
    // The size returned is always the one measured last.
    for (int Size = 24;; --Size)
        if (WidthAt(Size) <= MaxWidth || Size <= MinTitleSize)
            return Size;
}

int32_t NextCreditsScrollPos(int32_t Pos, int32_t Height) { return Pos > 0 ? Pos - 1 : Height; }

int32_t CreditsRowAt(int32_t Height, int32_t Pos, int32_t Row)
{
    if (Height <= 0)
        return 0;
    const int64_t Value = (int64_t(Height) - Pos + Row) % Height;
    return static_cast<int32_t>(Value < 0 ? Value + Height : Value);
}

int PointsToPixels(int Points) { return (Points * 96 + 36) / 72; }

QFont SansSerifFont(int PixelHeight)
{
    QFont Font;
    Font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    Font.setPixelSize(PixelHeight);
    return Font;
}

QFont ArialFont(int Points, bool Bold)
{
    QFont Font;
    Font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    Font.setPixelSize(PointsToPixels(Points));
    Font.setBold(Bold);
    return Font;
}

bool PtInRect(const TRect &Rect, int32_t X, int32_t Y)
{
    return Rect.Left <= X && X < Rect.Right && Rect.Top <= Y && Y < Rect.Bottom;
}

QRegion RoundRectRegion(int X1, int Y1, int X2, int Y2, int EllipseWidth, int EllipseHeight)
{
    if (X2 <= X1 || Y2 <= Y1)
        return {};
    // Rasterised without anti-aliasing: a pixel is painted when its centre is
    // inside the path.
    QImage Mask(X2 - X1, Y2 - Y1, QImage::Format_Grayscale8);
    Mask.fill(0);
    {
        QPainter Painter(&Mask);
        QPainterPath Path;
        Path.addRoundedRect(QRectF(0, 0, X2 - X1, Y2 - Y1), EllipseWidth / 2.0,
                            EllipseHeight / 2.0);
        Painter.fillPath(Path, Qt::white);
    }
    return RegionOfRows(Mask).translated(X1, Y1);
}

QRegion RegionNotOfColour(const QImage &Image, QColor Key)
{
    const QImage Pixels = Image.convertToFormat(QImage::Format_RGB32);
    QImage Mask(Pixels.size(), QImage::Format_Grayscale8);
    const QRgb KeyRgb = Key.rgb() & RGB_MASK;
    for (int Y = 0; Y < Pixels.height(); ++Y) {
        const auto *Source = reinterpret_cast<const QRgb *>(Pixels.constScanLine(Y));
        uchar *Dest = Mask.scanLine(Y);
        for (int X = 0; X < Pixels.width(); ++X)
            Dest[X] = (Source[X] & RGB_MASK) == KeyRgb ? 0 : 1;
    }
    return RegionOfRows(Mask);
}

const QStringList &CreditsRoleNames()
{
    static const QStringList Names = {"Requirement Engineering",
                                      "Quality Engineering",
                                      "Testing",
                                      "Release Engineering",
                                      "Localization",
                                      "Installation",
                                      "Advanced Technology",
                                      "Product Maintenance",
                                      "Quality Management",
                                      "Release Management",
                                      "Administration",
                                      "Legal Care",
                                      "Beta Coordination",
                                      "Marketing",
                                      "Advertising",
                                      "Public Relations",
                                      "Sales",
                                      "Trade",
                                      "User Interface",
                                      "Visual Design",
                                      "Graphics",
                                      "Multimedia",
                                      "Resources",
                                      "System Development",
                                      "Application Development",
                                      "Library Development",
                                      "Server Development",
                                      "Font Engineering",
                                      "Developer Technologies",
                                      "Developer Support",
                                      "Technical Support",
                                      "Customer Support",
                                      "Teaching Material",
                                      "Packaging and Manufacturing",
                                      "Documentation",
                                      "Specifications",
                                      "Configuration Management",
                                      "Project Management",
                                      "Online Help",
                                      "Licensing Issues",
                                      "Archiving",
                                      "Version Management",
                                      "Backend Architecture",
                                      "Frontend Architecture",
                                      "Customer Service",
                                      "Accounting",
                                      "Calculation",
                                      "Controlling",
                                      "Procurement",
                                      "Customer Contact",
                                      "License Management",
                                      "Education and Training",
                                      "Internet Webmaster",
                                      "Employee's Care",
                                      "Business Management",
                                      "Merchantising",
                                      "Validation",
                                      "Verification",
                                      "Human Resources",
                                      "Tool Development",
                                      "Tool Management",
                                      "Prototypes",
                                      "Environment",
                                      "Infrastructure",
                                      "Community",
                                      "Knowledge Base",
                                      "Scripting",
                                      "Batches",
                                      "Core Technology",
                                      "Interface Design",
                                      "Project Coordination",
                                      "Factotum",
                                      "System Analyst",
                                      "Consulting",
                                      "Project Responsible",
                                      ".NETworking",
                                      "Security",
                                      "Supplier Management",
                                      "Database Development",
                                      "Database Administration",
                                      "Code Review",
                                      "Auditing",
                                      "Test Environments",
                                      "Certification",
                                      "Information Management",
                                      "Compilations and Builds",
                                      "Source Management",
                                      "Components",
                                      "Binaries",
                                      "Technical Reference",
                                      "Internationalization",
                                      "Native Language Support",
                                      "Multi-monitoring",
                                      "Software Patterns",
                                      "Best Practice",
                                      "Unit Tests",
                                      "Debugging",
                                      "Deployment",
                                      "Roaming Issues",
                                      "Messaging and Collaboration",
                                      "eMail Contact",
                                      "Real-time Features",
                                      "Performance Optimization",
                                      "Repository Responsible",
                                      "Assemblance",
                                      "Secretariat",
                                      "Mitigation Management",
                                      "Communication Management",
                                      "Protocols",
                                      "Cryptography",
                                      "Rights Management",
                                      "Content Management",
                                      "Scheduling",
                                      "Concept Management",
                                      "Diagnostics and Fixing",
                                      "Memory Optimization",
                                      "Chief Executive Officer",
                                      "Protection",
                                      "Data Access",
                                      "Consistency Check",
                                      "Setups",
                                      "Policies",
                                      "File System Interface",
                                      "Graphic Devices",
                                      "Ergonomy and Accessibility",
                                      "Services and Drivers",
                                      "Framework",
                                      "Shell and Console Programming",
                                      "Compatibility",
                                      "Style Guides",
                                      "Coding Guidelines",
                                      "OS Migration",
                                      "Error Handling",
                                      "Upgrading",
                                      "Service Packs",
                                      "Patches",
                                      "Processes and Threads",
                                      "I/O Monitoring",
                                      "Customization",
                                      "Interoperability",
                                      "Registrations Processing",
                                      "Presentations",
                                      "Newsletter"};
    return Names;
}

// ---------------------------------------------------------------------------
// Controls
// ---------------------------------------------------------------------------

TAboutImage::TAboutImage(QSize Size, QWidget *Parent)
    : QWidget(Parent), FCanvas(Size, QImage::Format_RGB32)
{
    FCanvas.fill(Qt::white);
    resize(Size);
    setMouseTracking(true);
}

void TAboutImage::paintEvent(QPaintEvent *)
{
    QPainter Painter(this);
    Painter.drawImage(0, 0, FCanvas);
}

void TAboutImage::mousePressEvent(QMouseEvent *Event)
{
    const QPoint At = Event->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(Event->button(), Event->modifiers(), At.x(), At.y());
}

void TAboutImage::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint At = Event->position().toPoint();
    if (OnMouseMove)
        OnMouseMove(Event->modifiers(), At.x(), At.y());
}

TAboutLabel::TAboutLabel(const QString &Caption, QWidget *Parent) : QLabel(Caption, Parent)
{
    setTextFormat(Qt::PlainText);
}

void TAboutLabel::mousePressEvent(QMouseEvent *Event) { Event->accept(); }

void TAboutLabel::mouseReleaseEvent(QMouseEvent *Event)
{
    Event->accept();
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) &&
        OnClick)
        OnClick();
}

TAboutLogo::TAboutLogo(QWidget *Parent) : QWidget(Parent) {}

void TAboutLogo::paintEvent(QPaintEvent *)
{
    // Drawn on a 140 x 50 design grid, scaled by the same factor both ways and
    // centred in the control.
    constexpr double DesignWidth = 140, DesignHeight = 50;
    const double Scale = std::min(width() / DesignWidth, height() / DesignHeight);
    QPainter Painter(this);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.translate((width() - DesignWidth * Scale) / 2, (height() - DesignHeight * Scale) / 2);
    Painter.scale(Scale, Scale);

    const QColor Ink(24, 64, 160);
    // A lens with its handle.
    Painter.setPen(QPen(Ink, 5));
    Painter.setBrush(QColor(180, 220, 255, 140));
    Painter.drawEllipse(QPointF(22, 21), 15, 15);
    Painter.setPen(QPen(Ink, 7, Qt::SolidLine, Qt::RoundCap));
    Painter.drawLine(QPointF(33, 32), QPointF(43, 43));

    QFont Font;
    Font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    Font.setPixelSize(34);
    Font.setBold(true);
    Font.setItalic(true);
    Painter.setFont(Font);
    Painter.setPen(Ink);
    Painter.drawText(QRectF(52, 0, 88, 46), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Quon"));
}

// Presses on the logo stay with it.
void TAboutLogo::mousePressEvent(QMouseEvent *Event) { Event->accept(); }

// The window's own surface, drawn over all controls; it lets every press
// through to the controls below.
class TTMyAbout::TWindowOverlay : public QWidget {
public:
    TWindowOverlay(const QImage &Canvas, QWidget *Parent) : QWidget(Parent), FCanvas(Canvas)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter Painter(this);
        Painter.drawImage(0, 0, FCanvas);
    }

private:
    const QImage &FCanvas;
};

// ---------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------

TTMyAbout::TTMyAbout(const QString &ModuleFileName)
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      Pause([](unsigned long Milliseconds) { QThread::msleep(Milliseconds); })
{
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(ClientWidth, ClientHeight);
    setFont(SansSerifFont(11));
    QPalette Colours = palette();
    Colours.setColor(QPalette::Window, clNavy);
    setPalette(Colours);
    setFocusPolicy(Qt::StrongFocus);

    Image1 = new TAboutImage(QSize(ClientWidth, ClientHeight), this);
    Image1->move(0, 0);
    Image1->OnMouseDown = [this](Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                 int Y) { Image1MouseDown(Button, Shift, X, Y); };
    Image1->OnMouseMove = [this](Qt::KeyboardModifiers Shift, int X, int Y) {
        Image1MouseMove(Shift, X, Y);
    };

    Image2 = new TAboutLogo(this);
    Image2->setGeometry(16, 16, 137, 49);

    ListBox1 = new QListWidget(this);
    ListBox1->setGeometry(144, 208, 121, 97);
    ListBox1->addItems(CreditsRoleNames());
    ListBox1->hide();

    Timer1.setInterval(55);
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    const auto LinkLabel = [this](const QString &Caption, int X, int Y) {
        auto *Label = new TAboutLabel(Caption, this);
        QFont Font = SansSerifFont(13);
        Font.setUnderline(true);
        Label->setFont(Font);
        QPalette LabelColours = Label->palette();
        LabelColours.setColor(QPalette::WindowText, clBlue);
        Label->setPalette(LabelColours);
        Label->setCursor(Qt::PointingHandCursor);
        Label->move(X, Y);
        Label->adjustSize();
        Label->OnClick = [this, Label] { Label3Click(Label); };
        return Label;
    };

    Label2 = new TAboutLabel(QStringLiteral("Build: "), this);
    Label2->move(136, 172);
    Label2->adjustSize();

    Label3 = LinkLabel(MakerSite, 24, 256);
    Label4 = LinkLabel(MakerMail, 24, 280);

    Label1 = new TAboutLabel(QStringLiteral("Description"), this);
    Label1->setFont(SansSerifFont(13));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setGeometry(24, 192, 201, 57);

    Copyright = new TAboutLabel(QStringLiteral("Copyright"), this);
    Copyright->setFont(SansSerifFont(12));
    Copyright->move(48, 312);
    Copyright->adjustSize();

    Label6 = new TAboutLabel(QStringLiteral("Show Authors"), this);
    {
        QFont Font = SansSerifFont(11);
        Font.setUnderline(true);
        Label6->setFont(Font);
        QPalette LabelColours = Label6->palette();
        LabelColours.setColor(QPalette::WindowText, clBlue);
        Label6->setPalette(LabelColours);
    }
    Label6->move(360, 152);
    Label6->adjustSize();
    Label6->OnClick = [this] { Label6Click(); };
    Label6->hide();

    Label5 = LinkLabel(PartnerSite, 24, 232);
    Label5->hide();

    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(232, 176, 193, 129);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setReadOnly(true);
    Memo1->setEnabled(false);
    {
        QFont Font;
        Font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
        Font.setPixelSize(11);
        Memo1->setFont(Font);
        QPalette MemoColours = Memo1->palette();
        for (const auto Group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            MemoColours.setColor(Group, QPalette::Base, clCream);
            MemoColours.setColor(Group, QPalette::Text, clBlack);
        }
        Memo1->setPalette(MemoColours);
        Memo1->document()->setDocumentMargin(2);
    }
    Memo1->setPlainText(LegalWarning);

    FWindowCanvas = QImage(ClientWidth, ClientHeight, QImage::Format_ARGB32_Premultiplied);
    FWindowCanvas.fill(Qt::transparent);
    FOverlay = new TWindowOverlay(FWindowCanvas, this);
    FOverlay->setGeometry(0, 0, ClientWidth, ClientHeight);
    FOverlay->raise();

    FormCreate(ModuleFileName);

    if (const QScreen *Screen = QGuiApplication::primaryScreen()) {
        const QRect Area = Screen->geometry();
        move(Area.x() + (Area.width() - ClientWidth) / 2,
             Area.y() + (Area.height() - ClientHeight) / 2);
    }
}

// FCredits is freed with the window.
// The overlay paints from FWindowCanvas: it goes first, before the canvas
// and before the base class hides the window.
TTMyAbout::~TTMyAbout() { delete FOverlay; }

void TTMyAbout::FormCreate(const QString &ModuleFileName)
{
    const int W = ClientWidth;
    const int H = ClientHeight;
    {
        TCanvas Canvas(Image1->Canvas());
        Canvas.BrushColor = clNavy;
        Canvas.Rectangle(-1, -1, W + 1, H + 1);
        Canvas.BrushColor = palette().color(QPalette::Active, QPalette::Dark);
        Canvas.RoundRect(1, 1, W, H, 30, 30);

        QPainter &Painter = Canvas.Painter();
        Painter.setClipRegion(RoundRectRegion(0, 0, W - 1, H - 1, 30, 30));
        const TRIVERTEX Vertices[2] = {{0, 0, 0xFFFF, 0xDDDD, 0xBBBB, 0},
                                       {W, H, 0xFFFF, 0xFBFB, 0xF0F0, 0}};
        const GRADIENT_RECT Mesh{1, 0};
        if (GradientFillProc != nullptr)
            GradientFillProc(Painter, Vertices, 2, &Mesh, 1, GRADIENT_FILL_RECT_V);
        Painter.setClipping(false);
    }

    RenderCredits();

    const QString File =
        ModuleFileName.isEmpty() ? QCoreApplication::applicationFilePath() : ModuleFileName;
    Label2->setText(QStringLiteral("Build: ") + FormatBuildCode(GetBuildCode(File)));
    Label2->adjustSize();

    FEggPos = 1;
    UpdateShape();
}

void TTMyAbout::RenderCredits()
{
    const QStringList &Roles = CreditsRoleNames();
    FCredits = QImage(195, 30 * int(Roles.size()), QImage::Format_RGB32);
    TCanvas Canvas(FCredits);
    Canvas.BrushColor = clCream;
    Canvas.Rectangle(-1, -1, FCredits.width() + 1, FCredits.height() + 1);
    Canvas.FontColor = clBlack;
    for (int I = int(Roles.size()) - 1; I >= 0; --I) {
        Canvas.SetFont(ArialFont(9, true));
        Canvas.TextOut(5, 30 * I, Roles[I] + QStringLiteral(":"), true);
        Canvas.SetFont(ArialFont(9, false));
        Canvas.TextOut(30, 30 * I + 15, AuthorName, true);
    }
}

void TTMyAbout::SetAboutInfo(TAboutInfo Info)
{
    const int W = ClientWidth;
    {
        TCanvas Canvas(Image1->Canvas());
        if (Info.Icon != nullptr && !Info.Icon->isNull()) {
            // An icon's own size is the size it has as a 32 x 32 icon; it never
            // grows beyond its largest picture.
            const QSize Size = Info.Icon->actualSize(QSize(32, 32));
            Canvas.Painter().drawPixmap(W - 20 - Size.width(), 20, Info.Icon->pixmap(Size, 1.0));
        }

        const QString N = QStringLiteral(" ") + Info.AppName + QStringLiteral(" ");
        setWindowTitle(N);
        Canvas.SetFont(ArialFont(28, true));
        Canvas.FontColor = clYellow;
        const QSize Name = Canvas.TextExtent(N);
        const int Cx = Name.width();
        const int Cy = Name.height();
        Canvas.BrushColor = clSilver;
        Canvas.RoundRect((W - Cx) / 2 - 3, 82, (W + Cx) / 2 + 3, Cy + 88, 10, 10);
        Canvas.BrushColor = clBlack;
        FTitleRect = {(W - Cx) / 2, 82, (W + Cx) / 2, Cy + 88};
        Canvas.TextOut(FTitleRect.Left, 85, N, true);
        Label2->move((W - Cx) / 2, Label2->y());

        const QString &T = Info.Title;
        int TitleWidth = 0;
        const int Size = FitTitleSize(
            [&](int Points) {
                Canvas.SetFont(ArialFont(Points, false));
                TitleWidth = Canvas.TextExtent(T).width();
                return TitleWidth;
            },
            W);
        Canvas.SetFont(ArialFont(Size, false));
        Canvas.FontColor = clBlack;
        Canvas.TextOut((W - TitleWidth) / 2, 135, T, false);
    }

    Copyright->setText(Info.CopyrightText);
    Copyright->adjustSize();
    Label1->setText(Info.Description);
    if (!Info.BuildText.isEmpty()) {
        Label2->setText(Info.BuildText);
        Label2->adjustSize();
    }
    Label5->setVisible(Info.ShowExtraLink);
    if (Info.ShowCredits)
        Timer1.start();
    else
        Timer1.stop();
    Memo1->setVisible(!Info.ShowCredits);
    FURL = Info.URL;
    UpdateShape();
    Image1->repaint();
}

bool TTMyAbout::IsOnLink(int X, int Y) const
{
    return !FURL.isEmpty() && PtInRect(FTitleRect, X, Y);
}

void TTMyAbout::Image1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    if (IsOnLink(X, Y))
        OpenDocument(this, FURL);
    else
        close();
}

void TTMyAbout::Image1MouseMove(Qt::KeyboardModifiers, int X, int Y)
{
    // Every widget here paints through the window's back buffer already, so
    // the repaints below never flicker.
    TCanvas Canvas(Image1->Canvas());
    Canvas.SetFont(ArialFont(28, true));
    if (IsOnLink(X, Y)) {
        Image1->setCursor(Qt::PointingHandCursor);
        Canvas.FontColor = clAqua;
    } else {
        Image1->setCursor(Qt::ArrowCursor);
        Canvas.FontColor = clYellow;
    }
    Canvas.BrushColor = clBlack;
    Canvas.TextOut(FTitleRect.Left, 85, windowTitle(), true);
    Image1->update();
}

void TTMyAbout::Label3Click(TAboutLabel *Sender) { OpenLinkLabel(Sender); }

void TTMyAbout::Label6Click()
{
    FCreditsClip = RoundRectRegion(Memo1->x(), Memo1->y(), Memo1->x() + Memo1->width(),
                                   Memo1->y() + Memo1->height(), 10, 10);
    FHasCreditsClip = true;
    Memo1->hide();
    if (!Timer1.isActive())
        Timer1.start();
    Label6->hide();
}

void TTMyAbout::FormKeyDown(uint16_t &Key, Qt::KeyboardModifiers Shift)
{
    if (Key == VK_F3)
        Label6Click();
    if (Key == VK_ESCAPE)
        close();
    if (Shift.testFlag(Qt::ControlModifier)) {
        const TEggStep Step = FeedEggKey(EggCode, FEggPos, Key);
        FEggPos = Step.NextPos;
        if (Step.Completed)
            PictureShow();
    }
}

void TTMyAbout::PictureShow()
{
    Image2->hide();
    // Image2 comes back and the sequence starts over even when the picture
    // cannot be drawn.
    struct TRestore {
        TTMyAbout *Window;
        ~TRestore()
        {
            Window->FEggPos = 1;
            Window->Image2->show();
        }
    } Restore{this};
    {
        QPainter Canvas(&FWindowCanvas);
        DrawHiddenPicture(Canvas, 10, 13);
    }
    FOverlay->repaint();
    FEggPos = 1;
    Pause(2000);
    // The picture stays on the screen until its area is next repainted.
    FWindowCanvas.fill(Qt::transparent);
}

void TTMyAbout::Timer1Timer()
{
    const int32_t W = FCredits.width();
    const int32_t H = FCredits.height();
    if (H <= 0)
        return;
    CreditsScrollPos = NextCreditsScrollPos(CreditsScrollPos, H);
    const int32_t P = CreditsScrollPos;
    const int L = Memo1->x();
    const int T = Memo1->y();
    {
        QPainter Painter(&Image1->Canvas());
        if (FHasCreditsClip)
            Painter.setClipRegion(FCreditsClip);
        BitBlt(Painter, L, T, W, 120, FCredits, 0, H - P);
        BitBlt(Painter, L, T + P, W, 120, FCredits, 0, 0);
    }
    // Without the clip the band may cover see-through corner pixels, which
    // then belong to the window.
    if (!FHasCreditsClip)
        UpdateShape();
    Image1->repaint();
}

void TTMyAbout::UpdateShape()
{
    const QRegion Shape = RegionNotOfColour(Image1->Canvas(), clNavy);
    if (Shape != mask())
        setMask(Shape);
}

void TTMyAbout::keyPressEvent(QKeyEvent *Event)
{
    Qt::KeyboardModifiers Shift = Event->modifiers();
    // The Ctrl key's own press counts as made with Ctrl held, whatever the
    // platform reports for it.
    if (Event->key() == Qt::Key_Control)
        Shift |= Qt::ControlModifier;
    const uint32_t ScanCode =
        QGuiApplication::platformName() == QLatin1String("xcb") ? Event->nativeScanCode() : 0;
    uint16_t Key = VirtualKeyOf(Event->key(), Event->modifiers(), ScanCode);
    FormKeyDown(Key, Shift);
    Event->accept();
}

void TTMyAbout::mousePressEvent(QMouseEvent *Event)
{
    const QPoint At = Event->position().toPoint();
    Image1MouseDown(Event->button(), Event->modifiers(), At.x(), At.y());
}

void ShowAbout(const TAboutInfo &Info)
{
    TTMyAbout About;
    About.SetAboutInfo(Info);
    About.exec();
}
