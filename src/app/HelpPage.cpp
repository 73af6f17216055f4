#include "HelpPage.h"

#include <QFileInfo>

QString HelpPagePath(const QString &ProgramFolder)
{
    const QString Beside = ProgramFolder + QStringLiteral("help/index.htm");
    if (QFileInfo::exists(Beside))
        return Beside;
    // GLIMRA_HELP_FROM_PROGRAM is the installed help folder relative to the
    // installed program folder ("../share/glimra/help" for bin and share).
    const QString Installed = QFileInfo(ProgramFolder + QStringLiteral(GLIMRA_HELP_FROM_PROGRAM) +
                                        QStringLiteral("/index.htm"))
                                  .absoluteFilePath();
    if (QFileInfo::exists(Installed))
        return Installed;
    return Beside;
}
