#include <gtest/gtest.h>

#include "quonlib.h"

// The program's own version 1.2.1.0 and its build line.
TEST(GlimraExecutable, BuildCodeOfVersion1210)
{
    const QString Code = GetBuildCode(QStringLiteral(GLIMRA_EXECUTABLE));
    EXPECT_EQ(Code, "001002001000");
    EXPECT_EQ(FormatBuildCode(Code), "1.2.1.0");
}
