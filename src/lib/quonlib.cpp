// The parts of quonlib that paint or touch widgets: start-up and shutdown,
// the drawing routines, the desktop helpers and the hidden picture.
#include "quonlib.h"

#include <algorithm>
#include <clocale>
#include <cstring>

#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMimeDatabase>
#include <QMimeType>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QRegularExpression>
#include <QResource>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include "MyZLib.h"
#include "jpegdecode.h"

// Registers the resource file oei.qrc. Calling it also makes the linker keep
// the resource's object file, which sits in a static library.
static void InitHiddenPictureResource()
{
    static const bool Done = [] {
        Q_INIT_RESOURCE(oei);
        return true;
    }();
    (void)Done;
}

TGradientFillProc GradientFillProc = nullptr;
TDrawTextProc DrawTextProc = nullptr;
QByteArray EggCode;
uint8_t EggCodeLength = 0;

namespace {

// Start-ups minus shutdowns, counted downwards: -1 while started.
int32_t StartupNesting = 0;

// The drawing module loaded at start-up, kept until shutdown.
std::unique_ptr<TDrawingModule> GradientModule;

// The number behind the hidden key sequence: five digits, no leading zero.
constexpr int32_t EggNumber = 58213;

class TBuiltInDrawingModule : public TDrawingModule {
public:
    TGradientFillProc LookupGradient(const char *Name) const override
    {
        return Name != nullptr && std::strcmp(Name, "GradientFill") == 0 ? &GradientFill : nullptr;
    }
};

// One 16-bit colour component at Step of Steps between From and To, as 8 bits.
int Blend(uint16_t From, uint16_t To, int64_t Step, int64_t Steps)
{
    const int64_t Value = (int64_t(From) * (Steps - Step) + int64_t(To) * Step) / Steps;
    return static_cast<int>(Value >> 8);
}

// Coordinates limited so that widths and heights between two of them fit in
// an int; 2^29 is far beyond any surface.
int64_t ClampCoordinate(int32_t Value)
{
    constexpr int64_t Limit = int64_t(1) << 29;
    return std::clamp<int64_t>(Value, -Limit, Limit);
}

int QtTextFlags(uint32_t Format)
{
    int Flags = 0;
    if (Format & DT_CENTER)
        Flags |= Qt::AlignHCenter;
    else if (Format & DT_RIGHT)
        Flags |= Qt::AlignRight;
    else
        Flags |= Qt::AlignLeft;
    if (Format & DT_VCENTER)
        Flags |= Qt::AlignVCenter;
    else if (Format & DT_BOTTOM)
        Flags |= Qt::AlignBottom;
    else
        Flags |= Qt::AlignTop;
    if (Format & DT_WORDBREAK)
        Flags |= Qt::TextWordWrap;
    if (Format & DT_SINGLELINE)
        Flags |= Qt::TextSingleLine;
    if (Format & DT_NOCLIP)
        Flags |= Qt::TextDontClip;
    return Flags;
}

int32_t DrawQString(QPainter &DC, const QString &Text, QRect &Rect, uint32_t Format)
{
    if (!DC.isActive())
        return 0;
    const int Flags = QtTextFlags(Format);
    if (Format & DT_CALCRECT) {
        const QRect Bounds = DC.boundingRect(Rect, Flags, Text);
        Rect.setSize(Bounds.size());
        return Bounds.height();
    }
    QRect Bounds;
    DC.drawText(Rect, Flags, Text, &Bounds);
    return Bounds.height();
}

// Characters of a zero-terminated text, at most Limit when Limit is not
// negative: a count beyond the terminator is not read past it.
template <typename TChar>
qsizetype TextLength(const TChar *Text, int32_t Limit)
{
    if (Text == nullptr)
        return 0;
    qsizetype Length = 0;
    while ((Limit < 0 || Length < Limit) && Text[Length] != 0)
        ++Length;
    return Length;
}

// 8-bit text drawing: Count characters of Text (all of it for -1).
int32_t DrawTextA(QPainter &DC, const char *Text, int32_t Count, QRect &Rect, uint32_t Format)
{
    return DrawQString(DC, QString::fromLocal8Bit(Text, TextLength(Text, Count)), Rect, Format);
}

// The desktop's opener program, through which Qt opens a local file; it
// would hand a file of a type nothing claims to whatever takes a parent type
// (an HTML page to a text editor), or fail later with no word to us.
bool OpenWithDesktop(const QUrl &Url)
{
    if (Url.isLocalFile()) {
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
            return false;
        // By the name alone: reading the file to guess its type could wait
        // on a pipe or a device for good.
        const QMimeType Type =
            QMimeDatabase().mimeTypeForFile(Url.toLocalFile(), QMimeDatabase::MatchExtension);
        if (!DesktopHasApplicationFor(Type.name()))
            return false;
    }
    return QDesktopServices::openUrl(Url);
}

// The folders of one kind of the XDG base directories: the user's own
// first, then the system's.
QStringList XdgFolders(const char *HomeVariable, const QString &HomeDefault,
                       const char *DirsVariable, const QString &DirsDefault)
{
    QString Home = qEnvironmentVariable(HomeVariable);
    if (Home.isEmpty())
        Home = QDir::homePath() + HomeDefault;
    QStringList Folders{Home};
    QString Dirs = qEnvironmentVariable(DirsVariable);
    if (Dirs.isEmpty())
        Dirs = DirsDefault;
    for (const QString &Dir : Dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        Folders << Dir;
    return Folders;
}

// Whether the file at Path has a line "Key=..." naming MimeType among its
// ';'-separated values, outside a [Removed Associations] group; for
// association files Key is the type itself and any value counts. Reads at
// most 4 MiB.
bool ListsType(const QString &Path, const QString &MimeType, bool Entry)
{
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    constexpr qint64 Limit = 4 << 20;
    bool Removed = false;
    while (!File.atEnd() && File.pos() < Limit) {
        const QString Line = QString::fromUtf8(File.readLine(64 * 1024)).trimmed();
        if (Line.startsWith(QLatin1Char('['))) {
            Removed = Line == QLatin1String("[Removed Associations]");
            continue;
        }
        if (Removed)
            continue;
        const qsizetype Equals = Line.indexOf(QLatin1Char('='));
        if (Equals < 0)
            continue;
        const QString Key = Line.left(Equals).trimmed();
        const QStringList Values = Line.mid(Equals + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (Entry ? Key == QLatin1String("MimeType") && Values.contains(MimeType)
                  : Key == MimeType && !Values.isEmpty())
            return true;
    }
    return false;
}

TDocumentOpener &DocumentOpener()
{
    static TDocumentOpener Opener = OpenWithDesktop;
    return Opener;
}

// Icons and type names for a file dialog from a file's name and kind alone.
// Qt's own provider asks the MIME database by content for any name that
// does not say the type by itself, on the thread that paints the dialog,
// and that read waits for good on a pipe or a kernel file.
class TNameOnlyIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;

    QIcon icon(const QFileInfo &Info) const override
    {
        if (Info.isRoot())
            return icon(Drive);
        return icon(Info.isDir() ? Folder : File);
    }

    QString type(const QFileInfo &Info) const override
    {
        if (Info.isDir())
            return QStringLiteral("Folder");
        if (!Info.isFile())
            return Info.isSymLink() ? QStringLiteral("Link") : QStringLiteral("Unknown");
        // The name's patterns only: mimeTypesForFileName never opens the file.
        const QList<QMimeType> Types = QMimeDatabase().mimeTypesForFileName(Info.fileName());
        if (Types.isEmpty())
            return QStringLiteral("File");
        const QMimeType &Type = Types.constFirst();
        return Type.comment().isEmpty() ? Type.name() : Type.comment();
    }
};

void SetTextColour(QLabel *Label, const QColor &Colour)
{
    QPalette Palette = Label->palette();
    Palette.setColor(QPalette::WindowText, Colour);
    Label->setPalette(Palette);
}

}  // namespace

bool GradientFillWhite(QPainter &DC, const TRIVERTEX *Vertex, uint32_t NumVertex, const void *,
                       uint32_t, uint32_t)
{
    if (!DC.isActive() || Vertex == nullptr || NumVertex < 2)
        return false;
    const int64_t Left = ClampCoordinate(Vertex[0].x);
    const int64_t Top = ClampCoordinate(Vertex[0].y);
    const int64_t Right = ClampCoordinate(Vertex[1].x);
    const int64_t Bottom = ClampCoordinate(Vertex[1].y);
    // Right and bottom are exclusive; an empty or inverted rectangle fills nothing.
    if (Right > Left && Bottom > Top)
        DC.fillRect(QRect(int(Left), int(Top), int(Right - Left), int(Bottom - Top)), Qt::white);
    return true;
}

bool GradientFill(QPainter &DC, const TRIVERTEX *Vertex, uint32_t NumVertex, const void *Mesh,
                  uint32_t NumMesh, uint32_t Mode)
{
    if (!DC.isActive() || Vertex == nullptr || Mesh == nullptr)
        return false;
    if (Mode != GRADIENT_FILL_RECT_H && Mode != GRADIENT_FILL_RECT_V)
        return false;
    const auto *Rects = static_cast<const GRADIENT_RECT *>(Mesh);
    const QRect Surface(0, 0, DC.device()->width(), DC.device()->height());
    const QRect Visible = DC.combinedTransform().inverted().mapRect(Surface);
    for (uint32_t I = 0; I < NumMesh; ++I)
        if (Rects[I].UpperLeft >= NumVertex || Rects[I].LowerRight >= NumVertex)
            return false;
    for (uint32_t I = 0; I < NumMesh; ++I) {
        const TRIVERTEX &A = Vertex[Rects[I].UpperLeft];
        const TRIVERTEX &B = Vertex[Rects[I].LowerRight];
        const int64_t Left = ClampCoordinate(std::min(A.x, B.x));
        const int64_t Right = ClampCoordinate(std::max(A.x, B.x));
        const int64_t Top = ClampCoordinate(std::min(A.y, B.y));
        const int64_t Bottom = ClampCoordinate(std::max(A.y, B.y));
        // Each colour stays with its vertex: the first row or column takes the
        // colour of the vertex on that side, whichever index the mesh gives it.
        const bool Vertical = Mode == GRADIENT_FILL_RECT_V;
        const TRIVERTEX &Start = (Vertical ? A.y <= B.y : A.x <= B.x) ? A : B;
        const TRIVERTEX &End = &Start == &A ? B : A;
        const int64_t Steps = Vertical ? Bottom - Top : Right - Left;
        // Only the lines that can reach the surface are drawn.
        const int64_t First = Vertical ? Top : Left;
        const int64_t VisibleFirst = Vertical ? Visible.top() : Visible.left();
        const int64_t VisibleLast = Vertical ? Visible.bottom() : Visible.right();
        const int64_t From = std::max<int64_t>(0, VisibleFirst - First);
        const int64_t To = std::min<int64_t>(Steps, VisibleLast + 1 - First);
        for (int64_t Step = From; Step < To; ++Step) {
            const QColor Colour(Blend(Start.Red, End.Red, Step, Steps),
                                Blend(Start.Green, End.Green, Step, Steps),
                                Blend(Start.Blue, End.Blue, Step, Steps));
            const QRect Line = Vertical ? QRect(int(Left), int(Top + Step), int(Right - Left), 1)
                                        : QRect(int(Left + Step), int(Top), 1, int(Bottom - Top));
            DC.fillRect(Line, Colour);
        }
    }
    return true;
}

int32_t DrawTextW(QPainter &DC, const char16_t *Text, int32_t Count, QRect &Rect, uint32_t Format)
{
    return DrawQString(DC, QString::fromUtf16(Text, TextLength(Text, Count)), Rect, Format);
}

int32_t DrawTextNarrow(QPainter &DC, const char16_t *Text, int32_t Count, QRect &Rect,
                       uint32_t Format)
{
    const QByteArray Narrow = QString::fromUtf16(Text, TextLength(Text, -1)).toLocal8Bit();
    return DrawTextA(DC, Narrow.constData(), Count, Rect, Format);
}

std::unique_ptr<TDrawingModule> LoadDrawingModule()
{
    return std::make_unique<TBuiltInDrawingModule>();
}

int PointsToPixels(int Points) { return (Points * 96 + 36) / 72; }

QFont SansSerifFont(int PixelHeight)
{
    QFont Font;
    Font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    Font.setPixelSize(PixelHeight);
    return Font;
}

QFont ArialPixelFont(int PixelHeight)
{
    QFont Font;
    Font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    Font.setPixelSize(PixelHeight);
    return Font;
}

QFont ArialFont(int Points, bool Bold)
{
    QFont Font = ArialPixelFont(PointsToPixels(Points));
    Font.setBold(Bold);
    return Font;
}

void SetFullStopDecimalSeparator() { std::setlocale(LC_NUMERIC, "C"); }

int RunApplication(int &Argc, char **Argv, const std::function<int()> &Program,
                   const TApplicationMaker &MakeApplication)
{
    QuonlibInitialize();
    struct TShutdown {
        ~TShutdown() { QuonlibFinalize(); }
    } Shutdown;
    const std::unique_ptr<QApplication> App =
        MakeApplication ? MakeApplication(Argc, Argv) : std::make_unique<QApplication>(Argc, Argv);
    SetFullStopDecimalSeparator();
    return Program();
}

void QuonlibInitialize(const TModuleLoader &Loader)
{
    if (--StartupNesting != -1)
        return;
    SetFullStopDecimalSeparator();
    // Every Qt platform draws Unicode text.
    DrawTextProc = DrawTextW;
    try {
        GradientModule = Loader ? Loader() : nullptr;
    } catch (...) {
        GradientModule.reset();
    }
    TGradientFillProc Routine =
        GradientModule ? GradientModule->LookupGradient("GradientFill") : nullptr;
    GradientFillProc = Routine != nullptr ? Routine : GradientFillWhite;
    EggCode = QByteArray::number(EggNumber);
    EggCodeLength = static_cast<uint8_t>(EggCode.size());
    InitHiddenPictureResource();
}

void QuonlibFinalize()
{
    if (++StartupNesting != 0)
        return;
    GradientModule.reset();
    EggCode.clear();
}

QUrl DocumentUrl(const QString &Target)
{
    static const QRegularExpression Scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    const QRegularExpressionMatch Match = Scheme.match(Target);
    if (Match.hasMatch()) {
        // A link caption such as "mailto: name@host" has a blank behind the
        // scheme that is no part of the address.
        const qsizetype Colon = Match.capturedEnd();
        return QUrl(Target.left(Colon) + Target.mid(Colon).trimmed());
    }
    return QUrl::fromLocalFile(QFileInfo(Target).absoluteFilePath());
}

void KeepNoDialogState()
{
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
}

QString FilterEnding(const QString &Filter)
{
    static const QRegularExpression Pattern(QStringLiteral("\\*\\.([^\\s()*]+)"));
    return Pattern.match(Filter).captured(1);
}

QString AskSavePath(QWidget *Parent, const QString &Caption, const QString &Folder,
                    const QString &Name, const QStringList &Filters)
{
    KeepNoDialogState();
    // It outlives the dialog, whose model holds it.
    TNameOnlyIconProvider Icons;
    // Made in Folder, so that it lists no other folder first.
    QFileDialog Dialog(Parent, Caption, Folder);
    Dialog.setIconProvider(&Icons);
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setNameFilters(Filters);
    // The dialog adds the default ending to a name without one before it
    // asks whether to replace a file of that name.
    Dialog.setDefaultSuffix(FilterEnding(Filters.value(0)));
    QObject::connect(
        &Dialog, &QFileDialog::filterSelected, &Dialog,
        [&Dialog](const QString &Filter) { Dialog.setDefaultSuffix(FilterEnding(Filter)); });
    Dialog.selectFile(QDir(Folder).filePath(Name));
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return {};
    return QFileInfo(Dialog.selectedFiles().constFirst()).absoluteFilePath();
}

bool DesktopHasApplicationFor(const QString &MimeType)
{
    if (MimeType.isEmpty())
        return false;
    const QStringList Config = XdgFolders("XDG_CONFIG_HOME", QStringLiteral("/.config"),
                                          "XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    for (const QString &Folder : Config)
        if (ListsType(Folder + QStringLiteral("/mimeapps.list"), MimeType, false))
            return true;
    const QStringList Data =
        XdgFolders("XDG_DATA_HOME", QStringLiteral("/.local/share"), "XDG_DATA_DIRS",
                   QStringLiteral("/usr/local/share:/usr/share"));
    for (const QString &Folder : Data) {
        const QString Applications = Folder + QStringLiteral("/applications/");
        for (const char *Name : {"mimeapps.list", "defaults.list", "mimeinfo.cache"})
            if (ListsType(Applications + QLatin1String(Name), MimeType, false))
                return true;
        const QStringList Entries =
            QDir(Applications).entryList({QStringLiteral("*.desktop")}, QDir::Files);
        for (const QString &Entry : Entries)
            if (ListsType(Applications + Entry, MimeType, true))
                return true;
    }
    return false;
}

TDocumentOpener SetDocumentOpener(TDocumentOpener Opener)
{
    TDocumentOpener Previous = DocumentOpener();
    DocumentOpener() = Opener ? std::move(Opener) : TDocumentOpener(OpenWithDesktop);
    return Previous;
}

bool OpenDocument(QWidget *Owner, const QString &Target)
{
    Q_UNUSED(Owner);
    if (Target.isEmpty())
        return false;
    const QUrl Url = DocumentUrl(Target);
    if (!Url.isValid())
        return false;
    if (Url.isLocalFile() && !QFileInfo::exists(Url.toLocalFile()))
        return false;
    try {
        return DocumentOpener()(Url);
    } catch (...) {
        return false;
    }
}

bool OpenLinkLabel(QLabel *Label)
{
    if (Label == nullptr)
        return false;
    QPointer<QLabel> Alive(Label);
    SetTextColour(Label, QColor(255, 0, 0));
    QCoreApplication::processEvents();
    if (Alive.isNull())
        return false;
    const bool Opened = OpenDocument(nullptr, Label->text());
    if (!Alive.isNull())
        SetTextColour(Label, QColor(128, 0, 128));
    return Opened;
}

EResourceNotFound::EResourceNotFound(const QString &Name)
    : std::runtime_error(QStringLiteral("Resource %1 not found").arg(Name).toStdString())
{}

void DrawHiddenPicture(QPainter &Canvas, int32_t X, int32_t Y)
{
    InitHiddenPictureResource();
    const QResource Resource(QStringLiteral(":/FILE/OEI"));
    if (!Resource.isValid() || Resource.data() == nullptr)
        throw EResourceNotFound(QStringLiteral("OEI"));
    // The resource is stored uncompressed, so its bytes are read where they
    // lie; were it ever compressed by the resource compiler, they are unpacked.
    QByteArray Bytes =
        Resource.compressionAlgorithm() == QResource::NoCompression
            ? QByteArray::fromRawData(reinterpret_cast<const char *>(Resource.data()),
                                      static_cast<qsizetype>(Resource.size()))
            : Resource.uncompressedData();
    QBuffer Source(&Bytes);
    Source.open(QIODevice::ReadOnly);
    DrawCompressedPicture(Canvas, X, Y, Source);
}

void DrawCompressedPicture(QPainter &Canvas, int32_t X, int32_t Y, QIODevice &Source)
{
    QBuffer Picture;
    Picture.open(QIODevice::ReadWrite);
    // A picture that does not inflate completely is not drawn at all.
    if (!LoadResourceToMemory(Source, Picture))
        throw EDecompressionError();
    const QImage Image = DecodeJpeg(Picture.data());
    Canvas.drawImage(QPoint(X, Y), Image);
}
