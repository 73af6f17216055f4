#include <gtest/gtest.h>

#include "quonbase.h"

#include <QFile>

// The program's own version 1.2.1.0 and its build line.
TEST(GlimraExecutable, BuildCodeOfVersion1210)
{
    const QString Code = GetBuildCode(QStringLiteral(GLIMRA_EXECUTABLE));
    EXPECT_EQ(Code, "001002001000");
    EXPECT_EQ(FormatBuildCode(Code), "1.2.1.0");
}

// The version note carries the package-metadata keys that crash reporters and
// `readelf -n` show, and the maker's copyright line of this build.
TEST(GlimraExecutable, VersionNoteNamesThePackage)
{
    QFile Program(QStringLiteral(GLIMRA_EXECUTABLE));
    ASSERT_TRUE(Program.open(QIODevice::ReadOnly));
    const QByteArray Bytes = Program.readAll();
    const QByteArray Start = "{\"type\":\"deb\",\"os\":\"";
    const qsizetype At = Bytes.indexOf(Start);
    ASSERT_GE(At, 0);
    const QByteArray Json = Bytes.mid(At, Bytes.indexOf('\0', At) - At);
    for (const QByteArray &Entry :
         {QByteArray("\"name\":\"glimra\""), QByteArray("\"version\":\"" GLIMRA_VERSION_TEXT "\""),
          QByteArray("\"FileVersion\":\"" GLIMRA_VERSION_TEXT "\""),
          QByteArray("\"LegalCopyright\":\"" GLIMRA_COPYRIGHT "\"")})
        EXPECT_TRUE(Json.contains(Entry)) << Entry.constData() << " not in " << Json.constData();
    EXPECT_FALSE(Json.contains("\"architecture\":\"\"")) << Json.constData();
}
