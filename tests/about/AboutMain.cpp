// Runs the About window's tests inside one application object, with the
// library started as the program starts it.
#include "quonlib.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return RunApplication(argc, argv, [] { return RUN_ALL_TESTS(); });
}
