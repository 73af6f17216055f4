// A saved picture on disk: the format its name asks for, and a write that
// leaves the whole file or nothing, on a disk that fails as a full or
// read-only one does, injected and real; each call of the writer failing;
// names at the file system's limit; a file that may not be replaced.

#include "PictureFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QImage TestPicture()
{
    QImage picture(37, 23, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 7, y * 11, (x ^ y) * 5));
    return picture;
}

QByteArray Contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// Every name under `folder`, hidden ones included, sorted.
QStringList Names(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The format the bytes are in, by their first bytes.
std::string Magic(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith("\xff\xd8\xff"))
        return "jpg";
    if (bytes.startsWith("BM"))
        return "bmp";
    return "?";
}

TEST(PictureFile, TheNameChoosesTheFormat)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage picture = TestPicture();
    struct Case {
        const char *name;
        const char *savedAs;  // the file that appears
        std::string format;
        bool exact;  // every pixel as it was
    };
    const Case cases[] = {
        {"a.png", "a.png", "png", true},     {"b.PNG", "b.PNG", "png", true},
        {"c.jpg", "c.jpg", "jpg", false},    {"d.jpeg", "d.jpeg", "jpg", false},
        {"e.JPG", "e.JPG", "jpg", false},    {"f.bmp", "f.bmp", "bmp", true},
        {"g", "g.png", "png", true},         {"h.txt", "h.txt.png", "png", true},
        {"i.gif", "i.gif.png", "png", true}, {".png", ".png", "png", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TWriteError error;
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(SavePictureFile(picture, path, error)) << error.text.toStdString();
        const QString saved = dir.filePath(QString::fromLatin1(c.savedAs));
        EXPECT_EQ(PicturePath(path), saved);
        const QByteArray bytes = Contents(saved);
        EXPECT_EQ(Magic(bytes), c.format);
        const QImage back = QImage::fromData(bytes);
        ASSERT_EQ(back.size(), picture.size());
        if (c.exact) {
            EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), picture);
        }
    }
    // Nothing else appeared: no temporary files, no name without its file.
    EXPECT_EQ(Names(dir.path()).size(), qsizetype(std::size(cases)));
}

using TWriteCall = ssize_t (*)(int fd, const void *data, size_t size);

// The system's calls with `write` in place of write(2).
TFileCalls WithWrite(TWriteCall write)
{
    TFileCalls calls = SystemFileCalls();
    calls.write = write;
    return calls;
}

// Stand-ins for write(2): a disk that fills up after a few bytes, one that
// fails at once, one that is interrupted by a signal once and then writes.
int Calls = 0;
ssize_t FullAfterSixteen(int fd, const void *data, size_t size)
{
    if (Calls++ == 0)
        return write(fd, data, std::min<size_t>(size, 16));
    errno = ENOSPC;
    return -1;
}
ssize_t FailsAtOnce(int, const void *, size_t)
{
    errno = EIO;
    return -1;
}
ssize_t TakesNothing(int, const void *, size_t) { return 0; }
ssize_t InterruptedOnce(int fd, const void *data, size_t size)
{
    if (Calls++ == 0) {
        errno = EINTR;
        return -1;
    }
    return write(fd, data, size);
}

TEST(PictureFile, AFailedWriteLeavesNothingAndSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage picture = TestPicture();
    struct Case {
        const char *what;
        TWriteCall call;
        bool saved;
        const char *reason;  // the system's words for the failure
    };
    const Case cases[] = {
        {"full after 16 bytes", FullAfterSixteen, false, std::strerror(ENOSPC)},
        {"input/output error", FailsAtOnce, false, std::strerror(EIO)},
        {"no byte taken", TakesNothing, false, std::strerror(ENOSPC)},
        {"interrupted once", InterruptedOnce, true, ""},
    };
    for (const Case &c : cases) {
        for (bool existing : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (existing ? ", over a file" : ", new file"));
            QDir(dir.path()).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(dir.path()));
            const QString path = dir.filePath(QStringLiteral("p.png"));
            const QByteArray before("the old picture");
            if (existing) {
                ASSERT_TRUE(WriteFile(path, before));
            }
            Calls = 0;
            TWriteError error;
            EXPECT_EQ(SavePictureFile(picture, path, error, WithWrite(c.call)), c.saved);
            if (c.saved) {
                EXPECT_EQ(QImage::fromData(Contents(path)).convertToFormat(QImage::Format_RGB32),
                          picture);
            } else {
                EXPECT_EQ(error.text.toStdString(), c.reason);
                if (existing) {
                    EXPECT_EQ(Contents(path), before);
                } else {
                    EXPECT_FALSE(QFile::exists(path));
                }
            }
            EXPECT_EQ(Names(dir.path()), QStringList{"p.png"}.mid(0, existing || c.saved));
        }
    }
}

TEST(PictureFile, ReplacingKeepsTheFilesPermissionsAndFollowsALink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString real = dir.filePath(QStringLiteral("real.png"));
    const QString link = dir.filePath(QStringLiteral("link.png"));
    ASSERT_TRUE(WriteFile(real, "old"));
    ASSERT_EQ(chmod(QFile::encodeName(real).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(real, link));
    TWriteError error;
    ASSERT_TRUE(WriteFileWhole(link, "new", error)) << error.text.toStdString();
    EXPECT_EQ(Contents(real), "new");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(real).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A folder in the way is not replaced.
    ASSERT_TRUE(QDir().mkdir(dir.filePath(QStringLiteral("folder.png"))));
    EXPECT_FALSE(WriteFileWhole(dir.filePath(QStringLiteral("folder.png")), "x", error));
    EXPECT_EQ(error.code, EISDIR);
    EXPECT_EQ(error.text.toStdString(), "This is not a file.");
    // Nor a pipe, which is not opened either: its open would wait for a
    // reader.
    const QString pipe = dir.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(WriteFileWhole(pipe, "x", error));
    EXPECT_EQ(error.text.toStdString(), "This is not a file.");
    struct stat pipeInfo {};
    ASSERT_EQ(stat(QFile::encodeName(pipe).constData(), &pipeInfo), 0);
    EXPECT_TRUE(S_ISFIFO(pipeInfo.st_mode));
    EXPECT_EQ(Names(dir.path()), (QStringList{"folder.png", "link.png", "pipe.png", "real.png"}));
}

// A real small file system (tmpfs, which needs the right to mount: root, in
// practice) that is full or read-only. Skipped where mounting is refused.
class SmallFileSystem {
public:
    SmallFileSystem(const QString &where, unsigned long flags, const char *options)
        : FWhere(QFile::encodeName(where))
    {
        FMounted = mount("tmpfs", FWhere.constData(), "tmpfs", flags, options) == 0;
    }
    ~SmallFileSystem()
    {
        if (FMounted)
            umount2(FWhere.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;
    bool Mounted() const { return FMounted; }

private:
    QByteArray FWhere;
    bool FMounted = false;
};

TEST(PictureFile, OnAFullOrReadOnlyFileSystem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage picture = TestPicture();
    struct Case {
        const char *what;
        bool existing;  // a picture of that name was there before
        bool readOnly;
        int reason;
    };
    const Case cases[] = {
        {"full, new file", false, false, ENOSPC},
        {"full, over a file", true, false, ENOSPC},
        {"read-only, new file", false, true, EROFS},
        {"read-only, over a file", true, true, EROFS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString where = dir.filePath(QString::fromLatin1(c.what));
        ASSERT_TRUE(QDir().mkpath(where));
        QStringList before;
        QByteArray old("the old picture");
        {
            SmallFileSystem fs(where, 0, "size=64k,mode=0755");
            if (!fs.Mounted()) {
                GTEST_SKIP() << "cannot mount a small file system: " << std::strerror(errno);
            }
            if (c.existing) {
                ASSERT_TRUE(WriteFile(where + "/p.png", old));
            }
            if (!c.readOnly) {
                // Filled to the last byte.
                QFile filler(where + "/filler");
                ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
                const QByteArray block(4096, 'f');
                while (filler.write(block) > 0) {
                }
            } else {
                ASSERT_EQ(mount(nullptr, QFile::encodeName(where).constData(), nullptr,
                                MS_REMOUNT | MS_RDONLY, nullptr),
                          0)
                    << std::strerror(errno);
            }
            before = Names(where);
            TWriteError error;
            EXPECT_FALSE(SavePictureFile(picture, where + "/p.png", error));
            EXPECT_EQ(error.text.toStdString(), std::strerror(c.reason));
            EXPECT_EQ(Names(where), before);
            if (c.existing) {
                EXPECT_EQ(Contents(where + "/p.png"), old);
            }
        }
    }
}

TEST(PictureFile, OfferedNames)
{
    EXPECT_EQ(PictureFileName(true, {900, 476}, 8).toStdString(), "glimra-900x476-x8.png");
    EXPECT_EQ(PictureFileName(true, {0, 0}, 64).toStdString(), "glimra-0x0-x64.png");
    EXPECT_EQ(PictureFileName(true, {-5, 12}, 1).toStdString(), "glimra--5x12-x1.png");
    EXPECT_EQ(PictureFileName(false, {900, 476}, 8).toStdString(), "glimra.png");
    EXPECT_EQ(PictureFileName(true, {900, 476}, 8, "deuteranopia").toStdString(),
              "glimra-900x476-x8-deuteranopia.png");
    EXPECT_EQ(PictureFileName(true, {1, 2}, 4, "protanomaly-30").toStdString(),
              "glimra-1x2-x4-protanomaly-30.png");
}

// Each call the writer makes, failing once as a disk, a quota or a file
// system can: the save fails with the system's words and leaves nothing
// behind.
enum class TCall { Open, Fchmod, Write, Fsync, Close, Rename };

struct TInjection {
    TCall call = TCall::Open;
    int nth = 0;  // which of its calls fails, from 1
    int code = 0;
    int seen = 0;
} Injection;

// Whether this call of `call` is the one to fail; errno is then set.
bool Fails(TCall call)
{
    if (Injection.call != call || ++Injection.seen != Injection.nth)
        return false;
    errno = Injection.code;
    return true;
}

const TFileCalls InjectedCalls{
    [](const char *path, int flags, mode_t mode) {
        return Fails(TCall::Open) ? -1 : open(path, flags, mode);
    },
    [](int fd, const void *data, size_t size) -> ssize_t {
        return Fails(TCall::Write) ? -1 : write(fd, data, size);
    },
    [](int fd, mode_t mode) { return Fails(TCall::Fchmod) ? -1 : fchmod(fd, mode); },
    [](int fd) { return Fails(TCall::Fsync) ? -1 : fsync(fd); },
    [](int fd) {
        // A failed close(2) has closed the descriptor all the same.
        if (!Fails(TCall::Close))
            return close(fd);
        close(fd);
        errno = Injection.code;
        return -1;
    },
    [](const char *from, const char *to) { return Fails(TCall::Rename) ? -1 : rename(from, to); },
    unlink,
};

struct TFailedCall {
    const char *name;
    TCall call;
    int nth;
    int code;
    bool overAFile;  // a file of that name was there before
    // The folder was flushed after the rename: the new file is whole.
    bool renamed() const { return call == TCall::Fsync && nth == 2; }
};

void PrintTo(const TFailedCall &c, std::ostream *os) { *os << c.name; }

class FailedCall : public testing::TestWithParam<TFailedCall> {};

TEST_P(FailedCall, FailsTheSaveWithTheReasonAndLeavesNothing)
{
    const TFailedCall &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("p.gpl"));
    const QByteArray before("the old palette"), after("the new palette");
    if (c.overAFile) {
        ASSERT_TRUE(WriteFile(path, before));
    }
    Injection = {c.call, c.nth, c.code, 0};
    TWriteError error;
    EXPECT_FALSE(WriteFileWhole(path, after, error, InjectedCalls));
    EXPECT_EQ(Injection.seen, c.nth) << "the call was not made";
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.text.toStdString(), std::strerror(c.code));
    EXPECT_EQ(Names(dir.path()), QStringList{"p.gpl"}.mid(0, c.overAFile || c.renamed()));
    if (c.renamed()) {
        EXPECT_EQ(Contents(path), after);
    } else if (c.overAFile) {
        EXPECT_EQ(Contents(path), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    WholeFile, FailedCall,
    testing::Values(TFailedCall{"OpenNewFile", TCall::Open, 1, EACCES, false},
                    TFailedCall{"OpenOverAFile", TCall::Open, 1, EMFILE, true},
                    TFailedCall{"KeepingThePermissions", TCall::Fchmod, 1, EPERM, true},
                    TFailedCall{"WriteNewFile", TCall::Write, 1, ENOSPC, false},
                    TFailedCall{"WriteOverAFile", TCall::Write, 1, EIO, true},
                    TFailedCall{"FsyncOfTheFileNewFile", TCall::Fsync, 1, EIO, false},
                    TFailedCall{"FsyncOfTheFileOverAFile", TCall::Fsync, 1, ENOSPC, true},
                    TFailedCall{"CloseNewFile", TCall::Close, 1, EDQUOT, false},
                    TFailedCall{"CloseOverAFile", TCall::Close, 1, EIO, true},
                    TFailedCall{"RenameNewFile", TCall::Rename, 1, ENOSPC, false},
                    TFailedCall{"RenameOverAFile", TCall::Rename, 1, EPERM, true},
                    TFailedCall{"FsyncOfTheFolderNewFile", TCall::Fsync, 2, EIO, false},
                    TFailedCall{"FsyncOfTheFolderOverAFile", TCall::Fsync, 2, EIO, true}),
    [](const testing::TestParamInfo<TFailedCall> &info) { return std::string(info.param.name); });

// Names up to the file system's 255 bytes are saved, however close to the
// limit: the temporary's name is short whatever the name. Longer ones fail
// plainly, before anything is written.
struct TLongName {
    const char *name;
    int ascii;    // letters of one byte
    int twoByte;  // letters of two bytes in UTF-8 ("é")
    bool saved;
};

void PrintTo(const TLongName &c, std::ostream *os) { *os << c.name; }

class LongName : public testing::TestWithParam<TLongName> {};

TEST_P(LongName, IsSavedUpToTheLimitAndSaysSoBeyond)
{
    const TLongName &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = QString(c.twoByte, QChar(0xE9)) + QString(c.ascii - 4, QLatin1Char('n')) +
                         QStringLiteral(".png");
    const qsizetype bytes = QFile::encodeName(name).size();
    ASSERT_EQ(bytes, c.ascii + 2 * c.twoByte) << "the test needs a UTF-8 locale";
    const QString path = dir.filePath(name);
    TWriteError error;
    EXPECT_EQ(SavePictureFile(TestPicture(), path, error), c.saved) << error.text.toStdString();
    if (c.saved) {
        EXPECT_EQ(Magic(Contents(path)), "png");
        EXPECT_EQ(Names(dir.path()), QStringList{name});
    } else {
        EXPECT_EQ(error.code, ENAMETOOLONG);
        EXPECT_EQ(error.text.toStdString(),
                  QStringLiteral("The name is too long: it has %1 bytes, and a file's name may "
                                 "have at most 255.")
                      .arg(bytes)
                      .toStdString());
        EXPECT_EQ(Names(dir.path()), QStringList{});
    }
}

INSTANTIATE_TEST_SUITE_P(WholeFile, LongName,
                         testing::Values(TLongName{"Bytes240", 240, 0, true},
                                         TLongName{"Bytes250", 250, 0, true},
                                         TLongName{"Bytes255", 255, 0, true},
                                         TLongName{"Bytes255InTwoByteLetters", 5, 125, true},
                                         TLongName{"Bytes256", 256, 0, false},
                                         TLongName{"Bytes256InTwoByteLetters", 6, 125, false},
                                         TLongName{"Bytes300", 300, 0, false}),
                         [](const testing::TestParamInfo<TLongName> &info) {
                             return std::string(info.param.name);
                         });

// A file made immutable (chattr +i, which needs root) is not replaced: the
// rename over it is refused, and nothing is left behind.
class ImmutableFile {
public:
    explicit ImmutableFile(const QString &path) : FFd(open(QFile::encodeName(path), O_RDONLY))
    {
        int flags = 0;
        if (FFd < 0 || ioctl(FFd, FS_IOC_GETFLAGS, &flags) != 0) {
            FError = errno;
            return;
        }
        flags |= FS_IMMUTABLE_FL;
        FSet = ioctl(FFd, FS_IOC_SETFLAGS, &flags) == 0;
        FError = FSet ? 0 : errno;
    }
    ~ImmutableFile()
    {
        int flags = 0;
        if (FSet && ioctl(FFd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(FFd, FS_IOC_SETFLAGS, &flags);
        }
        if (FFd >= 0)
            close(FFd);
    }
    ImmutableFile(const ImmutableFile &) = delete;
    ImmutableFile &operator=(const ImmutableFile &) = delete;
    bool Set() const { return FSet; }
    int Error() const { return FError; }

private:
    int FFd;
    bool FSet = false;
    int FError = 0;
};

TEST(PictureFile, OverAnImmutableFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("p.png"));
    const QByteArray old("the old picture");
    ASSERT_TRUE(WriteFile(path, old));
    const ImmutableFile immutable(path);
    if (!immutable.Set()) {
        GTEST_SKIP() << "cannot make a file immutable (root and a file system with the flag "
                        "are needed): "
                     << std::strerror(immutable.Error());
    }
    TWriteError error;
    EXPECT_FALSE(SavePictureFile(TestPicture(), path, error));
    EXPECT_EQ(error.code, EPERM);
    EXPECT_EQ(error.text.toStdString(), std::strerror(EPERM));
    EXPECT_EQ(Contents(path), old);
    EXPECT_EQ(Names(dir.path()), QStringList{"p.png"});
}

}  // namespace
