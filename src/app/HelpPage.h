#pragma once
// Where the help page lies.

#include <QString>

// The help page for a program in ProgramFolder (ending with "/"): the file
// help/index.htm beside the program (a build tree, or a folder the program
// was copied to) when it exists, else the installed page in
// share/glimra/help/index.htm under the program's prefix when that exists,
// else the first of the two, which the caller then fails to open.
QString HelpPagePath(const QString &ProgramFolder);
