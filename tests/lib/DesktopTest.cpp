// OpenDocument and OpenLinkLabel with the desktop's opener replaced.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QUrl>

#include <utility>
#include <vector>

#include "DesktopFolders.h"
#include "quonlib.h"

namespace {

// Replaces the desktop's opener for the test's life: records every address
// and answers with Answer.
class TRecordingOpener {
public:
    explicit TRecordingOpener(bool Answer = true)
    {
        FPrevious = SetDocumentOpener([this](const QUrl &Url) {
            Urls.push_back(Url);
            if (Hook)
                Hook();
            return FAnswer;
        });
        FAnswer = Answer;
    }
    ~TRecordingOpener() { SetDocumentOpener(FPrevious); }
    void Answer(bool Value) { FAnswer = Value; }

    std::vector<QUrl> Urls;
    std::function<void()> Hook;

private:
    TDocumentOpener FPrevious;
    bool FAnswer = true;
};

TEST(DocumentUrl, AddressesStayLocalPathsBecomeFileUrls)
{
    struct TCase {
        QString Target;
        QUrl Url;
    };
    const TCase Cases[] = {
        {"https://www.example.org/glimra/", QUrl("https://www.example.org/glimra/")},
        {"mailto:info@example.org", QUrl("mailto:info@example.org")},
        {"mailto: info@example.org", QUrl("mailto:info@example.org")},
        {"file:///usr/share/doc/index.htm", QUrl("file:///usr/share/doc/index.htm")},
        {"/opt/glimra/help/index.htm", QUrl::fromLocalFile("/opt/glimra/help/index.htm")},
        {"help/index.htm", QUrl::fromLocalFile(QDir::current().absoluteFilePath("help/index.htm"))},
        {"/tmp/a b#c?d.htm", QUrl::fromLocalFile("/tmp/a b#c?d.htm")},
        // One letter before the colon is no scheme.
        {"c:index.htm", QUrl::fromLocalFile(QDir::current().absoluteFilePath("c:index.htm"))},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Target.toStdString());
        EXPECT_EQ(DocumentUrl(Case.Target), Case.Url);
    }
}

TEST(OpenDocument, HandsTargetToOpenerAndReturnsItsAnswer)
{
    QTemporaryDir Dir;
    const QString Page = Dir.filePath(QStringLiteral("index.htm"));
    QFile File(Page);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.close();
    for (bool Answer : {true, false}) {
        SCOPED_TRACE(Answer);
        TRecordingOpener Opener(Answer);
        EXPECT_EQ(OpenDocument(nullptr, Page), Answer);
        EXPECT_EQ(OpenDocument(nullptr, QStringLiteral("https://www.example.org/")), Answer);
        ASSERT_EQ(Opener.Urls.size(), 2u);
        EXPECT_EQ(Opener.Urls[0], QUrl::fromLocalFile(Page));
        EXPECT_EQ(Opener.Urls[1], QUrl(QStringLiteral("https://www.example.org/")));
    }
}

// A page that is not there is never handed over: the desktop might accept
// it and report success.
TEST(OpenDocument, MissingOrEmptyTargetIsFalseWithoutAsking)
{
    QTemporaryDir Dir;
    TRecordingOpener Opener(true);
    EXPECT_FALSE(OpenDocument(nullptr, Dir.filePath(QStringLiteral("help/index.htm"))));
    EXPECT_FALSE(OpenDocument(
        nullptr, QUrl::fromLocalFile(Dir.filePath(QStringLiteral("x.htm"))).toString()));
    EXPECT_FALSE(OpenDocument(nullptr, QString()));
    EXPECT_TRUE(Opener.Urls.empty());
}

TEST(OpenDocument, OpenerFailureIsFalse)
{
    TRecordingOpener Opener;
    Opener.Hook = [] { throw std::runtime_error("no desktop"); };
    EXPECT_FALSE(OpenDocument(nullptr, QStringLiteral("https://www.example.org/")));
}

TEST(SetDocumentOpener, ReturnsPreviousAndRestores)
{
    int Calls = 0;
    const TDocumentOpener First = [&Calls](const QUrl &) { return ++Calls > 0; };
    const TDocumentOpener Original = SetDocumentOpener(First);
    ASSERT_TRUE(Original);
    EXPECT_TRUE(OpenDocument(nullptr, QStringLiteral("https://a.example/")));
    const TDocumentOpener Returned = SetDocumentOpener(Original);
    ASSERT_TRUE(Returned);
    EXPECT_TRUE(Returned(QUrl(QStringLiteral("https://b.example/"))));
    EXPECT_EQ(Calls, 2);
}

QColor TextColour(const QLabel &Label) { return Label.palette().color(QPalette::WindowText); }

// Red while the address is handed over, after the pending events; purple
// afterwards whatever the answer.
TEST(OpenLinkLabel, RedThenPurpleWhateverTheAnswer)
{
    for (bool Answer : {true, false}) {
        SCOPED_TRACE(Answer);
        QLabel Label(QStringLiteral("https://www.example.org/"));
        Label.show();
        TRecordingOpener Opener(Answer);
        bool PendingHandled = false;
        QMetaObject::invokeMethod(
            qApp, [&PendingHandled] { PendingHandled = true; }, Qt::QueuedConnection);
        QColor DuringOpen;
        bool PendingBeforeOpen = false;
        Opener.Hook = [&] {
            DuringOpen = TextColour(Label);
            PendingBeforeOpen = PendingHandled;
        };
        EXPECT_EQ(OpenLinkLabel(&Label), Answer);
        ASSERT_EQ(Opener.Urls.size(), 1u);
        EXPECT_EQ(Opener.Urls[0], QUrl(QStringLiteral("https://www.example.org/")));
        EXPECT_EQ(DuringOpen, QColor(255, 0, 0));
        EXPECT_TRUE(PendingBeforeOpen);
        EXPECT_EQ(TextColour(Label), QColor(128, 0, 128));
    }
}

TEST(OpenLinkLabel, MailtoCaptionAndMissingLabel)
{
    TRecordingOpener Opener(true);
    QLabel Label(QStringLiteral("mailto:info@example.org"));
    EXPECT_TRUE(OpenLinkLabel(&Label));
    ASSERT_EQ(Opener.Urls.size(), 1u);
    EXPECT_EQ(Opener.Urls[0].scheme(), "mailto");
    EXPECT_FALSE(OpenLinkLabel(nullptr));
}

// A pending event that deletes the label: nothing is opened and the deleted
// label is not touched.
TEST(OpenLinkLabel, LabelDeletedByPendingEvent)
{
    TRecordingOpener Opener(true);
    auto *Label = new QLabel(QStringLiteral("https://www.example.org/"));
    QMetaObject::invokeMethod(
        qApp, [Label] { delete Label; }, Qt::QueuedConnection);
    EXPECT_FALSE(OpenLinkLabel(Label));
    EXPECT_TRUE(Opener.Urls.empty());
}

TEST(FilterEnding, TheFirstPatternsEnding)
{
    struct Case {
        const char *filter, *ending;
    };
    const Case cases[] = {
        {"PNG pictures (*.png)", "png"},
        {"JPEG pictures (*.jpg *.jpeg)", "jpg"},
        {"GIMP palettes (*.gpl)", "gpl"},
        {"*.bmp", "bmp"},
        {"Archives (*.tar.gz)", "tar.gz"},
        {"All files (*)", ""},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FilterEnding(QString::fromLatin1(c.filter)).toStdString(), c.ending) << c.filter;
}

using testsupport::TDesktopFolders;

TEST(DesktopHasApplicationFor, OnlyAnApplicationThatNamesTheType)
{
    const struct {
        const char *what;
        const char *file;
        const char *text;
        bool found;
    } cases[] = {
        {"nothing installed", nullptr, nullptr, false},
        {"a text editor only", "share/applications/editor.desktop",
         "[Desktop Entry]\nName=Editor\nMimeType=text/plain;text/x-csrc;\n", false},
        {"a browser's desktop entry", "share/applications/browser.desktop",
         "[Desktop Entry]\nName=Browser\nMimeType=text/plain;text/html;\n", true},
        {"the user's own desktop entry", "data/applications/browser.desktop",
         "[Desktop Entry]\nMimeType=text/html\n", true},
        {"the cache of a data folder", "share/applications/mimeinfo.cache",
         "[MIME Cache]\ntext/plain=editor.desktop;\ntext/html=browser.desktop;\n", true},
        {"the user's default", "config/mimeapps.list",
         "[Default Applications]\ntext/html=browser.desktop\n", true},
        {"a removed association only", "config/mimeapps.list",
         "[Removed Associations]\ntext/html=browser.desktop;\n", false},
        {"an empty association", "etc-xdg/mimeapps.list", "[Added Associations]\ntext/html=\n",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TDesktopFolders Folders;
        if (c.file) {
            ASSERT_TRUE(Folders.Write(QString::fromLatin1(c.file), QByteArray(c.text)));
        }
        EXPECT_EQ(DesktopHasApplicationFor(QStringLiteral("text/html")), c.found);
    }
}

}  // namespace
