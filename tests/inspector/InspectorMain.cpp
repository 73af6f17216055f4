// main() for the Inspector's window tests: the program's start-up around the
// tests, with the home and XDG folders in a temporary folder of their own
// (set before anything reads them), so that a test can tell what the
// program writes there.
#include "quonlib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string home =
        (std::filesystem::temp_directory_path() / "glimra-inspector-XXXXXX").string();
    if (!mkdtemp(home.data()))
        return 1;
    setenv("HOME", home.c_str(), 1);
    for (const char *name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        unsetenv(name);
    const int result = RunApplication(argc, argv, [] { return RUN_ALL_TESTS(); });
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
