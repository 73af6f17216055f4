#include "myabout.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QThread>

#include <utility>

int32_t CreditsScrollPos = 0;

namespace {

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

// A label of the face at (X, Y), sized to its text.
TAboutLabel *NewLabel(QWidget *Parent, const QString &Caption, int X, int Y, const QFont &Font)
{
    auto *Label = new TAboutLabel(Caption, Parent);
    Label->setFont(Font);
    Label->move(X, Y);
    Label->adjustSize();
    return Label;
}

// A label in blue, underlined text of PixelHeight.
TAboutLabel *NewLinkLabel(QWidget *Parent, const QString &Caption, int X, int Y, int PixelHeight)
{
    QFont Font = SansSerifFont(PixelHeight);
    Font.setUnderline(true);
    TAboutLabel *Label = NewLabel(Parent, Caption, X, Y, Font);
    QPalette Colours = Label->palette();
    Colours.setColor(QPalette::WindowText, clBlue);
    Label->setPalette(Colours);
    return Label;
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------

TTMyAbout::TTMyAbout(const QString &ModuleFileName)
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      Pause([](unsigned long Milliseconds) { QThread::msleep(Milliseconds); }),
      FKeyPlaces(platform::CreateKeyPlaces())
{
    SetUpForm();
    CreateImages();
    CreateLabels();
    CreateMemo();
    CreateOverlay();
    FormCreate(ModuleFileName);
    CentreOnScreen();
}

// The overlay paints from FWindowCanvas: it goes first, before the canvas
// and before the base class hides the window. FCredits is freed with the
// window.
TTMyAbout::~TTMyAbout() { delete FOverlay; }

// Borderless, 434 x 331, navy (the colour key), the designed default font.
void TTMyAbout::SetUpForm()
{
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(ClientWidth, ClientHeight);
    setFont(SansSerifFont(11));
    QPalette Colours = palette();
    Colours.setColor(QPalette::Window, clNavy);
    setPalette(Colours);
    setFocusPolicy(Qt::StrongFocus);
}

// Image1 fills the window and reports presses and moves; Image2 is the logo.
void TTMyAbout::CreateImages()
{
    Image1 = new TAboutImage(QSize(ClientWidth, ClientHeight), this);
    Image1->move(0, 0);
    Image1->OnMouseDown = [this](Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                 int Y) { Image1MouseDown(Button, Shift, X, Y); };
    Image1->OnMouseMove = [this](Qt::KeyboardModifiers Shift, int X, int Y) {
        Image1MouseMove(Shift, X, Y);
    };
    Image2 = new TAboutLogo(this);
    Image2->setGeometry(16, 16, 137, 49);
}

// The labels in creation order (a later one lies over an earlier one), the
// hidden list of role names and the scroller's timer.
void TTMyAbout::CreateLabels()
{
    Label2 = NewLabel(this, QStringLiteral("Build: "), 136, 172, font());
    Label3 = NewWebLink(MakerSite, 24, 256);
    Label4 = NewWebLink(MakerMail, 24, 280);
    Label1 = NewLabel(this, QStringLiteral("Description"), 24, 192, SansSerifFont(13));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setGeometry(24, 192, 201, 57);
    Copyright = NewLabel(this, QStringLiteral("Copyright"), 48, 312, SansSerifFont(12));
    Label6 = NewLinkLabel(this, QStringLiteral("Show Authors"), 360, 152, 11);
    Label6->OnClick = [this] { Label6Click(); };
    Label6->hide();
    Label5 = NewWebLink(PartnerSite, 24, 232);
    Label5->hide();

    ListBox1 = new QListWidget(this);
    ListBox1->setGeometry(144, 208, 121, 97);
    ListBox1->addItems(CreditsRoleNames());
    ListBox1->hide();

    Timer1.setInterval(55);
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

// One of the three labels that open their caption when clicked.
TAboutLabel *TTMyAbout::NewWebLink(const QString &Caption, int X, int Y)
{
    TAboutLabel *Label = NewLinkLabel(this, Caption, X, Y, 13);
    Label->setCursor(Qt::PointingHandCursor);
    Label->OnClick = [this, Label] { Label3Click(Label); };
    return Label;
}

// The legal warning: borderless, cream, disabled and read-only.
void TTMyAbout::CreateMemo()
{
    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(232, 176, 193, 129);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setReadOnly(true);
    Memo1->setEnabled(false);
    Memo1->setFont(ArialPixelFont(11));
    QPalette Colours = Memo1->palette();
    for (const auto Group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        Colours.setColor(Group, QPalette::Base, clCream);
        Colours.setColor(Group, QPalette::Text, clBlack);
    }
    Memo1->setPalette(Colours);
    Memo1->document()->setDocumentMargin(2);
    Memo1->setPlainText(LegalWarning);
}

// The window's own surface, transparent until the hidden picture is drawn
// on it, over all controls.
void TTMyAbout::CreateOverlay()
{
    FWindowCanvas = QImage(ClientWidth, ClientHeight, QImage::Format_ARGB32_Premultiplied);
    FWindowCanvas.fill(Qt::transparent);
    FOverlay = new TWindowOverlay(FWindowCanvas, this);
    FOverlay->setGeometry(0, 0, ClientWidth, ClientHeight);
    FOverlay->raise();
}

void TTMyAbout::FormCreate(const QString &ModuleFileName)
{
    PaintBackground();
    RenderCredits();
    SetBuildLine(ModuleFileName);
    FEggPos = 1;
    UpdateShape();
}

void TTMyAbout::CentreOnScreen()
{
    if (const QScreen *Screen = QGuiApplication::primaryScreen()) {
        const QRect Area = Screen->geometry();
        move(Area.x() + (Area.width() - ClientWidth) / 2,
             Area.y() + (Area.height() - ClientHeight) / 2);
    }
}

// Navy everywhere, the shadow shape one pixel right of and below the face,
// and the face's vertical gradient inside its rounded outline.
void TTMyAbout::PaintBackground()
{
    const int W = ClientWidth;
    const int H = ClientHeight;
    TAboutCanvas Canvas(Image1->Canvas());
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

// One row of 30 pixels a role, the last role drawn first: the bold role name
// with a colon, and below it, indented, the author line.
void TTMyAbout::RenderCredits()
{
    const QStringList &Roles = CreditsRoleNames();
    FCredits = QImage(195, 30 * int(Roles.size()), QImage::Format_RGB32);
    TAboutCanvas Canvas(FCredits);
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

// "Build: " and the dotted build code of the module's version note.
void TTMyAbout::SetBuildLine(const QString &ModuleFileName)
{
    const QString File =
        ModuleFileName.isEmpty() ? QCoreApplication::applicationFilePath() : ModuleFileName;
    Label2->setText(QStringLiteral("Build: ") + FormatBuildCode(GetBuildCode(File)));
    Label2->adjustSize();
}

void TTMyAbout::SetKeyPlaces(std::unique_ptr<platform::KeyPlaces> KeyPlaces)
{
    FKeyPlaces = std::move(KeyPlaces);
}

// ---------------------------------------------------------------------------
// Configuration and interaction
// ---------------------------------------------------------------------------

void TTMyAbout::SetAboutInfo(TAboutInfo Info)
{
    const int W = ClientWidth;
    {
        TAboutCanvas Canvas(Image1->Canvas());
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
    TAboutCanvas Canvas(Image1->Canvas());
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
    {
        QPainter Painter(&Image1->Canvas());
        if (FHasCreditsClip)
            Painter.setClipRegion(FCreditsClip);
        for (const TCreditsCopy &Copy : CreditsCopies(CreditsScrollPos, H))
            CopyBlock(Painter, Memo1->x(), Memo1->y() + Copy.BandY, W, CreditsBandHeight, FCredits,
                      0, Copy.SourceY);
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
    const char PlaceDigit = FKeyPlaces->DigitKeyAt(Event->nativeScanCode());
    uint16_t Key = VirtualKeyOf(Event->key(), Event->modifiers(), PlaceDigit);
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
