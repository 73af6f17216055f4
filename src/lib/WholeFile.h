#pragma once
// A file written whole or not at all: the one way Glimra puts a file of its
// own making on disk (a saved picture, an exported palette).

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// The system calls WriteFileWhole makes, in one place so that a test can make
// any one of them fail. Programs use SystemFileCalls().
struct TFileCalls {
    int (*open)(const char *path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void *data, size_t size);
    int (*fchmod)(int fd, mode_t mode);
    // Flushes the new file, then (after the rename) its folder.
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char *from, const char *to);
    int (*unlink)(const char *path);
};

// open(2), write(2), fchmod(2), fsync(2), close(2), rename(2), unlink(2).
const TFileCalls &SystemFileCalls();

// Why a write failed: the system's error number, and what the user is told.
struct TWriteError {
    int code = 0;
    QString text;
};

// The words for a failure with the system's error number `code` while
// writing `path`. A name longer than its folder's file system takes (255
// bytes on Linux's) is said to be too long, with both lengths; any other
// failure has the system's own words.
QString WriteErrorText(int code, const QString &path);

// Replaces the file at `path` (a link's target, when `path` is a link) with
// `bytes`. They go to a new hidden file in the same folder (a short name of
// its own, ".glimra-" and a random part, whatever the length of `path`'s),
// which is flushed to the disk and only then renamed over `path`; the folder
// is flushed after the rename. A new file gets the usual permissions (0666
// less the umask), a replaced one keeps its own.
//
// Returns true when the whole file is at `path`. On failure `error` says why,
// the temporary file is gone, and a file that was at `path` is untouched and
// no new one is there, except when the folder cannot be flushed after the
// rename: the new file is then whole at `path`, but may not outlive a crash,
// and that is a failure too. Something at `path` that is not a file (a
// folder, a pipe) is never replaced or opened.
bool WriteFileWhole(const QString &path, const QByteArray &bytes, TWriteError &error,
                    const TFileCalls &calls = SystemFileCalls());
