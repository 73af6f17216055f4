// A saved picture on disk: the format its name asks for, and a write that
// leaves the whole file or nothing, on a disk that fails as a full or
// read-only one does, injected and real.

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
        QString error;
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(SavePictureFile(picture, path, error)) << error.toStdString();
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
            QString error;
            EXPECT_EQ(SavePictureFile(picture, path, error, c.call), c.saved);
            if (c.saved) {
                EXPECT_EQ(QImage::fromData(Contents(path)).convertToFormat(QImage::Format_RGB32),
                          picture);
            } else {
                EXPECT_EQ(error.toStdString(), c.reason);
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
    QString error;
    ASSERT_TRUE(WriteFileWhole(link, "new", error)) << error.toStdString();
    EXPECT_EQ(Contents(real), "new");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(real).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A folder in the way is not replaced.
    ASSERT_TRUE(QDir().mkdir(dir.filePath(QStringLiteral("folder.png"))));
    EXPECT_FALSE(WriteFileWhole(dir.filePath(QStringLiteral("folder.png")), "x", error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Names(dir.path()), (QStringList{"folder.png", "link.png", "real.png"}));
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
            QString error;
            EXPECT_FALSE(SavePictureFile(picture, where + "/p.png", error));
            EXPECT_EQ(error.toStdString(), std::strerror(c.reason));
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

}  // namespace
