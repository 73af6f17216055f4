#pragma once
// The program's command line, read before anything connects to a display.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the command line asks for: Exit is the process's exit code when the
// program is to end without opening its window; Out goes to standard output,
// Err to standard error (each empty or ending with a line break).
struct TCommandLineOutcome {
    std::optional<int> Exit;
    QString Out;
    QString Err;
};

// Exit code of a command line that is not understood, as other command line
// tools give (0 success, 1 a failure of the program itself).
constexpr int UsageExitCode = 2;

// Reads Arguments (the program's own name first). "--help"/"-h" gives the
// usage and the keys, exit 0; "--version"/"-v" gives "glimra " followed by
// VersionText() (called only then), exit 0; no words gives no exit, and the
// window opens. An unknown option or any other word gives one line naming it
// with a hint to "--help", exit UsageExitCode. "--help" wins over the others.
TCommandLineOutcome ReadCommandLine(const QStringList &Arguments,
                                    const std::function<QString()> &VersionText);

// The dotted file version of the running executable, read from its version
// note as the About window's build line reads it ("0.0.0.0" without one).
QString ProgramVersionText();

// Reads the process's own command line and writes what it asks for. Returns
// the exit code when the program is to end without opening its window.
std::optional<int> HandleCommandLine(int argc, char **argv);
