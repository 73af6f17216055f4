#include "CommandLine.h"

#include "quonlib.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

namespace {

// The keys of the window and the hot keys, as the man page and the help page
// list them.
const char Usage[] =
    "Usage: glimra [--help | --version]\n"
    "A magnifier for your screen: an always-on-top window that shows the screen around the\n"
    "pointer enlarged 1 to 64 times, with the colour and position of the pixel under it.\n"
    "\n"
    "In the window: Alt+G starts tracking and Alt+S stops it, 1 to 4 or the wheel over the\n"
    "picture choose the factor, F1 opens the help page, Alt+A the About window.\n"
    "Ctrl+C copies the colour as #RRGGBB, Ctrl+Shift+C the status line (right-click it for\n"
    "more), Ctrl+S saves the picture (PNG, JPEG or BMP by the name's ending) and Ctrl+Alt+C\n"
    "copies it; Ctrl+arrows move the pointer by one pixel, Ctrl+Shift+arrows by one block of\n"
    "the picture.\n"
    "Right-click the picture for its View: Grid (Ctrl+G), Mark the pixel (Ctrl+M), Crosshair,\n"
    "and Colours: as a colour-blind reader sees them (protanopia, deuteranopia, tritanopia,\n"
    "achromatopsia, the three anomalies at a severity), inverted or with more contrast; the\n"
    "readout and every copy keep the true pixel. Follow: chooses what the picture follows:\n"
    "the Pointer, the Keyboard focus and caret (X11 with the desktop's accessibility, which\n"
    "Glimra switches on while it follows; not on Wayland), or both, whichever moved last;\n"
    "Follow every move draws each move at once, up to once per frame of the monitor.\n"
    "Ctrl+I opens the Inspector beside the window: the colour as hex, rgb, hsl, hsv, oklch\n"
    "and lab, averaged over 1x1 to 9x9 pixels, its WCAG contrast with the reference point,\n"
    "the distance, the spacing to the nearest edges, and the copied colours, which it\n"
    "exports as a GIMP palette (.gpl).\n"
    "While tracking, from any application: Esc stops, F10 sets the reference point at the\n"
    "pointer, F11 clears it, Shift+F11 copies the colour under the pointer, Ctrl+Alt+= and\n"
    "Ctrl+Alt+minus zoom in and out (on Wayland: the desktop's shortcuts, changeable there).\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n";

// The word of Arguments that the parser names as an unknown option: the name
// comes without its dashes and without a "=value".
QString OptionWord(const QStringList &Arguments, const QString &Name)
{
    for (qsizetype i = 1; i < Arguments.size(); ++i) {
        const QString &Word = Arguments.at(i);
        if (Word == QLatin1String("--"))
            break;
        QString Bare = Word;
        while (Bare.startsWith(QLatin1Char('-')))
            Bare.remove(0, 1);
        if (Bare.section(QLatin1Char('='), 0, 0) == Name)
            return Word.section(QLatin1Char('='), 0, 0);
    }
    return QStringLiteral("--") + Name;
}

TCommandLineOutcome Refused(const QString &What)
{
    return {UsageExitCode, QString(),
            QStringLiteral("glimra: %1; try 'glimra --help'.\n").arg(What)};
}

}  // namespace

TCommandLineOutcome ReadCommandLine(const QStringList &Arguments,
                                    const std::function<QString()> &VersionText)
{
    QCommandLineParser Parser;
    // "-help" is read as "--help", not as "-h -e -l -p".
    Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption Help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("show this help and exit"));
    const QCommandLineOption Version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("show the version and exit"));
    Parser.addOption(Help);
    Parser.addOption(Version);

    if (!Parser.parse(Arguments)) {
        const QStringList Unknown = Parser.unknownOptionNames();
        if (!Unknown.isEmpty())
            return Refused(
                QStringLiteral("unknown option '%1'").arg(OptionWord(Arguments, Unknown.first())));
        // For instance a value given to an option that takes none.
        QString Error = Parser.errorText();
        if (Error.endsWith(QLatin1Char('.')))
            Error.chop(1);
        if (!Error.isEmpty())
            Error[0] = Error[0].toLower();
        return Refused(Error);
    }
    if (Parser.isSet(Help))
        return {0, QString::fromLatin1(Usage), QString()};
    if (!Parser.positionalArguments().isEmpty())
        return Refused(
            QStringLiteral("unexpected argument '%1'").arg(Parser.positionalArguments().first()));
    if (Parser.isSet(Version))
        return {0, QStringLiteral("glimra %1\n").arg(VersionText()), QString()};
    return {};
}

QString ProgramVersionText()
{
    // Before the application object exists: the kernel's link to this
    // process's executable.
    const QString Program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return FormatBuildCode(GetBuildCode(Program));
}

std::optional<int> HandleCommandLine(int argc, char **argv)
{
    QStringList Arguments;
    for (int i = 0; i < argc; ++i)
        Arguments << QString::fromLocal8Bit(argv[i]);
    const TCommandLineOutcome Outcome = ReadCommandLine(Arguments, ProgramVersionText);
    if (!Outcome.Err.isEmpty())
        std::fputs(Outcome.Err.toLocal8Bit().constData(), stderr);
    if (!Outcome.Out.isEmpty()) {
        // Output that cannot be written (a full disk, a closed pipe) is a
        // failure, not a success.
        if (std::fputs(Outcome.Out.toLocal8Bit().constData(), stdout) < 0 ||
            std::fflush(stdout) != 0) {
            std::fprintf(stderr, "glimra: the output cannot be written.\n");
            return 1;
        }
    }
    return Outcome.Exit;
}
