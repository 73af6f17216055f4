// The desktop's opener on a real X server, where Qt hands local files to the
// opener program: a page nothing on the desktop opens as HTML is refused
// before the opener program runs, so that the Help command can show it in a
// window of its own instead of a text editor showing its source.

#include "DesktopFolders.h"
#include "quonlib.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using testsupport::TDesktopFolders;

// Without the opener program, or with it and only a text editor (an
// application for text/plain, a parent type of text/html): refused, and the
// opener program never runs. With a browser it runs.
TEST(DesktopOpenerOnX11, RefusesAPageNothingOpensAsHtml)
{
    const struct {
        const char *what;
        bool opener, browser;
    } cases[] = {
        {"no opener program", false, false},
        {"an opener program and a text editor only", true, false},
        {"an opener program and a browser", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TDesktopFolders Folders;
        ASSERT_TRUE(Folders.Write("page/index.htm", "<html></html>"));
        ASSERT_TRUE(Folders.Write("share/applications/editor.desktop",
                                  "[Desktop Entry]\nMimeType=text/plain;\n"));
        if (c.browser) {
            ASSERT_TRUE(Folders.Write("share/applications/browser.desktop",
                                      "[Desktop Entry]\nMimeType=text/html;\n"));
        }
        const QString Started = Folders.Path("started");
        if (c.opener) {
            ASSERT_TRUE(Folders.Write(
                "bin/xdg-open", QByteArray("#!/bin/sh\n: > '") + Started.toLocal8Bit() + "'\n",
                QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        EXPECT_EQ(OpenDocument(nullptr, Folders.Path("page/index.htm")), c.browser);
        // A program started detached has run well within this.
        EXPECT_EQ(QTest::qWaitFor([&] { return QFile::exists(Started); }, c.browser ? 3000 : 300),
                  c.browser);
    }
}

}  // namespace
