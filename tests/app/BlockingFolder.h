#pragma once
// A folder whose listing a file dialog must show without looking inside a
// file: two pipes (one named like a picture) and a file whose open waits, as
// a read of /proc/kmsg or of a pipe without a writer does. The file's open
// waits because the folder holds a write lease on it (fcntl F_SETLEASE): any
// open, in this process too, waits until the lease is given back. A watch
// gives it back after Bound if the window has not said by then that it
// answered, so that a window that looks inside the file is seen, and the
// test ends.

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <ostream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class BlockingFolder {
public:
    // Generous: a window that answers does so at once; one that looked into
    // the file waits for the lease, 45 seconds by the system's default.
    static constexpr std::chrono::seconds Bound{10};
    static constexpr const char *HeldName = "held";

    BlockingFolder()
    {
        // A broken lease is told to its holder with SIGIO, which would end
        // the process.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGIO, &ignore, &FOldSigIo);
        if (!FDir.isValid()) {
            FProblem = "no temporary folder";
            return;
        }
        for (const char *pipe : {"a.png", "pipe"})
            if (mkfifo(QFile::encodeName(FDir.filePath(QString::fromLatin1(pipe))), 0600) != 0) {
                FProblem = std::string("mkfifo: ") + std::strerror(errno);
                return;
            }
        QDir(FDir.path()).mkdir(QStringLiteral("sub"));
        // No ending, so that only its contents could tell its type.
        const QByteArray held = QFile::encodeName(Held());
        QFile file(Held());
        if (!file.open(QIODevice::WriteOnly) || file.write("GIMP Palette\n") < 0) {
            FProblem = "cannot write the held file";
            return;
        }
        file.close();
        FFd = open(held.constData(), O_RDONLY | O_CLOEXEC);
        if (FFd < 0 || fcntl(FFd, F_SETLEASE, F_WRLCK) != 0) {
            FProblem = std::string("cannot hold a lease on a file here: ") + std::strerror(errno);
            return;
        }
        FWatch = std::thread([this] {
            std::unique_lock<std::mutex> lock(FMutex);
            if (!FDone.wait_for(lock, Bound, [this] { return FAnswered || FEnding; }))
                FStuck = true;
            fcntl(FFd, F_SETLEASE, F_UNLCK);
        });
    }
    ~BlockingFolder()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FEnding = true;
        }
        FDone.notify_all();
        if (FWatch.joinable())
            FWatch.join();
        if (FFd >= 0)
            close(FFd);
        sigaction(SIGIO, &FOldSigIo, nullptr);
    }
    BlockingFolder(const BlockingFolder &) = delete;
    BlockingFolder &operator=(const BlockingFolder &) = delete;

    // Empty when the folder is ready, else why not.
    const std::string &Problem() const { return FProblem; }
    QString Path() const { return FDir.path(); }
    QString Held() const { return FDir.filePath(QString::fromLatin1(HeldName)); }

    // The window answered: the watch lets go.
    void Answered()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FAnswered = true;
        }
        FDone.notify_all();
    }
    // Whether Bound passed before the window answered.
    bool Stuck()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FStuck;
    }

private:
    QTemporaryDir FDir;
    std::string FProblem;
    int FFd = -1;
    struct sigaction FOldSigIo {};
    std::mutex FMutex;
    std::condition_variable FDone;
    bool FAnswered = false, FEnding = false, FStuck = false;
    std::thread FWatch;
};

// What the user does in the dialog once it is on the folder.
enum class TDialogStep {
    // Nothing: the dialog lists the folder.
    Lists,
    // The held file's name is typed as the name to save under.
    NameTyped,
};

struct TBlockingCase {
    const char *name;
    TDialogStep step;
};

// Failures name the case, not its bytes.
inline void PrintTo(const TBlockingCase &c, std::ostream *os) { *os << c.name; }

inline const TBlockingCase BlockingCases[] = {
    {"ListsTheFolder", TDialogStep::Lists},
    {"NameTypedInTheFolder", TDialogStep::NameTyped},
};

// Takes `dialog` to `folder` and does `step`; once the window's event loop
// answers after that (a timer fires), tells the folder and closes the dialog.
// "Lists" waits until the listing reached the dialog's model: its subfolder
// is shown, which the model does only after it took in every name listed.
inline void OnBlockingFolder(QFileDialog *dialog, BlockingFolder &folder, TDialogStep step)
{
    dialog->setDirectory(folder.Path());
    auto *model = dialog->findChild<QFileSystemModel *>();
    EXPECT_TRUE(model) << "the dialog has no file model";
    const auto answer = [dialog, &folder] {
        folder.Answered();
        dialog->reject();
    };
    if (step == TDialogStep::NameTyped) {
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        EXPECT_TRUE(name) << "the dialog has no name field";
        if (name) {
            name->clear();
            QTest::keyClicks(name, QString::fromLatin1(BlockingFolder::HeldName));
        }
        QTimer::singleShot(0, dialog, answer);
        return;
    }
    auto *poll = new QTimer(dialog);
    QObject::connect(poll, &QTimer::timeout, dialog, [=, &folder] {
        if (!model || model->rowCount(model->index(folder.Path())) > 0) {
            poll->stop();
            answer();
        }
    });
    poll->start(10);
}
