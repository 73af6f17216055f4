// The stored answer to the desktop's screen-sharing question: where it lives,
// which files count as a token, and how it is written.

#include "portal/ScreenCastToken.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// A token file holds at most 1 KiB: the longest token with blanks after it
// up to 1024 bytes is read, one byte more and the file is dropped.
TEST(ScreenCastToken, TheSizeCapsEdge)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ScopedVariable state("XDG_STATE_HOME", dir.path());
    const QString path = platform::ScreenCastTokenPath();
    const QString longest(512, QLatin1Char('t'));
    const struct {
        qsizetype size;
        QString loaded;
    } cases[] = {{1023, longest}, {1024, longest}, {1025, ""}, {1026, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray content = longest.toLatin1() + QByteArray(c.size - longest.size(), '\n');
        ASSERT_EQ(file.write(content), c.size);
        file.close();
        EXPECT_EQ(platform::LoadScreenCastToken().toStdString(), c.loaded.toStdString());
        EXPECT_EQ(QFileInfo::exists(path), !c.loaded.isEmpty());
    }
}

// A user id that is not ours, for files and folders planted by someone else;
// only root can give them away.
constexpr uid_t OtherUser = 65534;

QByteArray Contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// What is at `path` without following a link: "missing", "file", "link",
// "fifo", "folder" or "other".
std::string Kind(const QString &path)
{
    struct stat info {};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return "missing";
    if (S_ISREG(info.st_mode))
        return "file";
    if (S_ISLNK(info.st_mode))
        return "link";
    if (S_ISFIFO(info.st_mode))
        return "fifo";
    if (S_ISDIR(info.st_mode))
        return "folder";
    return "other";
}

mode_t Mode(const QString &path)
{
    struct stat info {};
    return lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The kernel's number for the system call a thread of ours is in, from
// /proc; -1 when it runs or cannot be told.
long SyscallOf(pid_t thread)
{
    QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(thread));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const long number = file.readLine().split(' ').value(0).trimmed().toLong(&ok);
    return ok ? number : -1;
}

// A writer blocked in open(O_WRONLY) on a FIFO, as a program waiting for a
// reader at its other end is: a load that opens the FIFO for reading lets
// that open return. The FIFO is also linked beside, outside the token's
// folder, so that the writer can be set free when the load has removed it.
class BlockedWriter {
public:
    BlockedWriter(const QString &fifo, const QString &spare) : FSpare(QFile::encodeName(spare))
    {
        FLinked = link(QFile::encodeName(fifo).constData(), FSpare.constData()) == 0;
        if (!FLinked)
            return;
        const QByteArray path = QFile::encodeName(fifo);
        FThread = std::thread([this, path] {
            FTid = gettid();
            int fd = -1;
            do
                fd = open(path.constData(), O_WRONLY | O_CLOEXEC);
            while (fd < 0 && errno == EINTR);
            FOpened = true;
            if (fd >= 0)
                close(fd);
        });
    }
    ~BlockedWriter() { Release(); }

    // Waits until the writer sits in its open; false when it never did.
    bool Blocked()
    {
        if (!FLinked)
            return false;
        for (int i = 0; i < 5000 && !FOpened; ++i) {
            const pid_t tid = FTid;
            // Sleeping in openat (the open of glibc) for a reader.
            if (tid != 0 && SyscallOf(tid) == SYS_openat && StateOf(tid) == 'S')
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Opens the FIFO for reading, which lets the writer's open return, and
    // waits for it.
    void Release()
    {
        if (!FThread.joinable())
            return;
        while (!FOpened) {
            const int fd = open(FSpare.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (fd >= 0)
                close(fd);
        }
        FThread.join();
        unlink(FSpare.constData());
    }

private:
    // The thread's scheduling state from /proc ('S' asleep); 0 when unknown.
    static char StateOf(pid_t thread)
    {
        QFile file(QStringLiteral("/proc/self/task/%1/stat").arg(thread));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray stat = file.readAll();
        // After the command's closing parenthesis: " S ...".
        const qsizetype close = stat.lastIndexOf(')');
        return close >= 0 && close + 2 < stat.size() ? stat.at(close + 2) : 0;
    }

    QByteArray FSpare;
    bool FLinked = false;
    std::atomic<pid_t> FTid{0};
    std::atomic<bool> FOpened{false};
    std::thread FThread;
};

// Every kind of thing that can sit where the token belongs, in a private
// folder of ours: what a load reads and leaves there, what a save writes, and
// that a link's target is neither read nor written.
TEST(ScreenCastToken, WhatSitsInTheTokensPlace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ScopedVariable state("XDG_STATE_HOME", dir.path() + "/state");
    const QString path = platform::ScreenCastTokenPath();
    const QString folder = QFileInfo(path).absolutePath();
    const QString target = dir.path() + "/elsewhere";  // a link's target, outside

    struct Case {
        const char *what;
        std::function<bool()> plant;
        bool needsRoot;
        QString loaded;         // what a load returns
        std::string afterLoad;  // what is left in the token's place
        bool saved;             // whether a save over it succeeds
    };
    const Case cases[] = {
        {"a token file of ours", [&] { return WriteFile(path, "token-0\n"); }, false, "token-0",
         "file", true},
        {"a link to a file holding a token",
         [&] {
             return WriteFile(target, "planted\n") && chmod(QFile::encodeName(target), 0644) == 0 &&
                    QFile::link(target, path);
         },
         false, "", "missing", true},
        {"a dangling link", [&] { return QFile::link(target, path); }, false, "", "missing", true},
        {"a FIFO", [&] { return mkfifo(QFile::encodeName(path), 0600) == 0; }, false, "", "missing",
         true},
        {"a folder", [&] { return QDir().mkdir(path); }, false, "", "folder", false},
        {"a file of another user",
         [&] {
             return WriteFile(path, "planted\n") &&
                    chown(QFile::encodeName(path), OtherUser, OtherUser) == 0;
         },
         true, "", "missing", true},
        {"a huge file", [&] { return WriteFile(path, QByteArray(4 << 20, 'x')); }, false, "",
         "missing", true},
        {"junk", [&] { return WriteFile(path, "bin\x01\x02 x\n"); }, false, "", "missing", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && geteuid() != 0) {
            std::fprintf(stderr, "  skipped without root: %s\n", c.what);
            continue;
        }
        for (bool save : {false, true}) {
            SCOPED_TRACE(save ? "save" : "load");
            QDir(dir.path()).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_EQ(chmod(QFile::encodeName(folder), 0700), 0);
            ASSERT_TRUE(c.plant());
            const QByteArray targetBefore = Contents(target);
            const mode_t targetMode = Mode(target);

            if (!save) {
                // A FIFO's load must not open it: a writer waiting at its
                // other end is still waiting afterwards.
                std::optional<BlockedWriter> writer;
                if (Kind(path) == "fifo") {
                    writer.emplace(path, dir.path() + "/fifo-spare");
                    ASSERT_TRUE(writer->Blocked());
                }
                EXPECT_EQ(platform::LoadScreenCastToken(), c.loaded);
                if (writer) {
                    EXPECT_TRUE(writer->Blocked()) << "the load opened the FIFO";
                    writer->Release();
                }
                EXPECT_EQ(Kind(path), c.afterLoad);
            } else {
                EXPECT_EQ(platform::SaveScreenCastToken("token-1"), c.saved);
                if (c.saved) {
                    EXPECT_EQ(Kind(path), "file");
                    EXPECT_EQ(Mode(path), 0600u);
                    EXPECT_EQ(Contents(path), "token-1\n");
                }
                // Nothing but the token (or what stayed in its place).
                EXPECT_EQ(
                    QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                    QStringList{"screencast-token"});
            }
            // A link's target is never read, written or changed.
            EXPECT_EQ(Contents(target), targetBefore);
            EXPECT_EQ(Mode(target), targetMode);
        }
    }
}

// The folder "glimra" itself: missing, ours and private, ours and open to
// others, another user's open to all, a link to a folder of ours. A token
// planted beforehand is read only from a folder that is ours and private
// (made so when it is ours).
TEST(ScreenCastToken, TheFolderMustBeOursAndPrivate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ScopedVariable state("XDG_STATE_HOME", dir.path() + "/state");
    const QString path = platform::ScreenCastTokenPath();
    const QString folder = QFileInfo(path).absolutePath();
    const QString real = dir.path() + "/real";

    struct Case {
        const char *what;
        std::function<bool()> make;  // makes the folder with a token in it
        bool needsRoot;
        bool usable;  // token read, saved, dropped; no problem told
        mode_t modeAfter;
    };
    auto withToken = [&](const QString &where, mode_t mode, uid_t owner) {
        return QDir().mkpath(where) && WriteFile(where + "/screencast-token", "planted\n") &&
               chmod(QFile::encodeName(where + "/screencast-token"), 0600) == 0 &&
               chmod(QFile::encodeName(where), mode) == 0 &&
               (owner == geteuid() ||
                (lchown(QFile::encodeName(where + "/screencast-token"), owner, owner) == 0 &&
                 lchown(QFile::encodeName(where), owner, owner) == 0));
    };
    const Case cases[] = {
        {"ours, 0700", [&] { return withToken(folder, 0700, geteuid()); }, false, true, 0700},
        {"ours, 0750", [&] { return withToken(folder, 0750, geteuid()); }, false, true, 0700},
        {"ours, 0770", [&] { return withToken(folder, 0770, geteuid()); }, false, true, 0700},
        {"ours, 0755", [&] { return withToken(folder, 0755, geteuid()); }, false, true, 0700},
        {"ours, 0777", [&] { return withToken(folder, 0777, geteuid()); }, false, true, 0700},
        {"another user's, 0777", [&] { return withToken(folder, 0777, OtherUser); }, true, false,
         0777},
        {"a link to a folder of ours",
         [&] {
             return withToken(real, 0700, geteuid()) && QDir().mkpath(dir.path() + "/state") &&
                    QFile::link(real, folder);
         },
         false, false, 0777},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && geteuid() != 0) {
            std::fprintf(stderr, "  skipped without root: %s\n", c.what);
            continue;
        }
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(c.make());
        const QString tokenFile = QFileInfo(folder).canonicalFilePath() + "/screencast-token";
        if (c.usable) {
            EXPECT_EQ(platform::ScreenCastTokenFolderProblem(), "");
            EXPECT_EQ(platform::LoadScreenCastToken(), "planted");
            EXPECT_EQ(Mode(folder), c.modeAfter);
            EXPECT_TRUE(platform::SaveScreenCastToken("token-1"));
            EXPECT_EQ(platform::LoadScreenCastToken(), "token-1");
            platform::DropScreenCastToken();
            EXPECT_EQ(Kind(path), "missing");
        } else {
            // Not read, not written, not removed; one line says why.
            const QString problem = platform::ScreenCastTokenFolderProblem();
            EXPECT_TRUE(problem.contains(folder)) << problem.toStdString();
            EXPECT_EQ(platform::LoadScreenCastToken(), "");
            EXPECT_FALSE(platform::SaveScreenCastToken("token-1"));
            platform::DropScreenCastToken();
            EXPECT_EQ(Contents(tokenFile), "planted\n");
            EXPECT_EQ(QDir(QFileInfo(tokenFile).absolutePath()).entryList(QDir::Files),
                      QStringList{"screencast-token"});
        }
    }

    // Missing: read as none and not made by a load; made private by a save.
    QDir(dir.path()).removeRecursively();
    EXPECT_EQ(platform::ScreenCastTokenFolderProblem(), "");
    EXPECT_EQ(platform::LoadScreenCastToken(), "");
    EXPECT_EQ(Kind(folder), "missing");
    ASSERT_TRUE(platform::SaveScreenCastToken("token-2"));
    EXPECT_EQ(Mode(folder), 0700u);
    EXPECT_EQ(Mode(path), 0600u);
}

}  // namespace
