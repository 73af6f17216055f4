// The stored answer to the desktop's screen-sharing question: where it lives,
// which files count as a token, and how it is written.

#include "portal/ScreenCastToken.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Points HOME and XDG_STATE_HOME somewhere for as long as it lives.
class ScopedVariable {
public:
    ScopedVariable(const char *name, const std::optional<QString> &value) : FName(name)
    {
        if (const char *old = std::getenv(name))
            FOld = old;
        if (value)
            qputenv(name, value->toLocal8Bit());
        else
            qunsetenv(name);
    }
    ~ScopedVariable()
    {
        if (FOld)
            qputenv(FName, QByteArray::fromStdString(*FOld));
        else
            qunsetenv(FName);
    }

private:
    const char *FName;
    std::optional<std::string> FOld;
};

TEST(ScreenCastToken, PathFollowsTheStateFolder)
{
    struct Case {
        const char *what;
        std::optional<QString> state, home;
        QString path;
    };
    const Case cases[] = {
        {"state folder set", "/s/state", "/h", "/s/state/glimra/screencast-token"},
        {"state folder unset", std::nullopt, "/h", "/h/.local/state/glimra/screencast-token"},
        {"state folder empty", "", "/h", "/h/.local/state/glimra/screencast-token"},
        {"relative state folder ignored", "rel/state", "/h",
         "/h/.local/state/glimra/screencast-token"},
        {"nothing usable", std::nullopt, std::nullopt, ""},
        {"relative home", std::nullopt, "home", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedVariable state("XDG_STATE_HOME", c.state);
        ScopedVariable home("HOME", c.home);
        EXPECT_EQ(platform::ScreenCastTokenPath(), c.path);
    }
}

TEST(ScreenCastToken, WhatCountsAsAToken)
{
    struct Case {
        QString token;
        bool plausible;
    };
    const Case cases[] = {
        {"3f2c1e0a-9b7d-4c11-8e2f-0123456789ab", true},
        {"a", true},
        {QString(512, QLatin1Char('x')), true},
        {QString(513, QLatin1Char('x')), false},
        {"", false},
        {"with blank", false},
        {"tab\there", false},
        {"line\nbreak", false},
        {QString::fromUtf8("caf\xc3\xa9"), false},
        {QStringLiteral("nul") + QChar(0), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::PlausibleScreenCastToken(c.token), c.plausible)
            << c.token.toStdString();
}

TEST(ScreenCastToken, SavedForTheUserOnlyAndReadBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ScopedVariable state("XDG_STATE_HOME", dir.path() + "/state");
    const QString path = platform::ScreenCastTokenPath();

    EXPECT_TRUE(platform::LoadScreenCastToken().isEmpty());
    ASSERT_TRUE(platform::SaveScreenCastToken("token-1"));
    EXPECT_EQ(platform::LoadScreenCastToken(), "token-1");
    EXPECT_EQ(QFileInfo(path).permissions() &
                  ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                   QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              0);

    // Replaced whole; a token that is none is refused and the old one stays.
    ASSERT_TRUE(platform::SaveScreenCastToken("token-2"));
    EXPECT_EQ(platform::LoadScreenCastToken(), "token-2");
    EXPECT_FALSE(platform::SaveScreenCastToken("two words"));
    EXPECT_EQ(platform::LoadScreenCastToken(), "token-2");
    // Only the token file, no temporary left behind.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files),
              QStringList{"screencast-token"});

    platform::DropScreenCastToken();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(platform::LoadScreenCastToken().isEmpty());
}

TEST(ScreenCastToken, DamagedFilesAreDropped)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ScopedVariable state("XDG_STATE_HOME", dir.path());
    const QString path = platform::ScreenCastTokenPath();
    const QByteArray damaged[] = {"", "\n", "two words\n", "bin\x01\x02", QByteArray(2000, 'x')};
    for (const QByteArray &content : damaged) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        EXPECT_TRUE(platform::LoadScreenCastToken().isEmpty()) << content.size();
        EXPECT_FALSE(QFileInfo::exists(path)) << content.size();
    }
}

}  // namespace
