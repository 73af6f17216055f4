// What leaves the magnifier window: the copies, the copy menu, the saved
// picture, and the Inspector it hosts.

#include "Unit2.h"

#include "ViewMenu.h"

#include "Controls.h"
#include "Inspector.h"
#include "PictureFile.h"
#include "ScreenDC.h"
#include "quonlib.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QWindow>

#include <algorithm>
#include <cerrno>

// Taking the reading along: copies and the saved picture. None of them
// changes the status text or the picture by itself.

void TMagniForm::CopyText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(text, QClipboard::Clipboard);
    // X11 users paste the primary selection with the middle button.
    if (clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
}

void TMagniForm::CopyColour()
{
    if (!FReading.valid || PointerAway(QStringLiteral("Nothing was copied.")) ||
        Unreadable(FReading.colour))
        return;
    CopyText(ColourHex(FReading.colour));
    RememberColour(FReading.colour);
}

void TMagniForm::CopyStatusLine()
{
    // The line names a colour: one that could not be read is not copied.
    if (!FReading.valid || PointerAway(QStringLiteral("Nothing was copied.")) ||
        Unreadable(FReading.colour))
        return;
    CopyText(StatusLineText(StatusText()));
    RememberColour(FReading.colour);
}

void TMagniForm::CopyColourAtPointer()
{
    if (!FScreenDC || PointerAway(QStringLiteral("Nothing was copied.")))
        return;
    // Where the pointer is now, whatever the last tick saw.
    const QPoint P = FScreenDC->FreshCursorPos();
    const uint32_t colour = FScreenDC->Pixel(P.x(), P.y());
    if (Unreadable(colour))
        return;
    CopyText(ColourHex(colour));
    RememberColour(colour);
}

void TMagniForm::CopyPicture()
{
    if (!Image1->HasPicture())
        return;
    // Device pixels, one picture pixel to one image pixel.
    QImage picture = Image1->Picture();
    picture.setDevicePixelRatio(1.0);
    QGuiApplication::clipboard()->setImage(picture, QClipboard::Clipboard);
}

QString TMagniForm::PictureName() const
{
    return PictureFileName(
        FCaptured, FCaptureCentre, FCaptureFactor,
        view::ColoursFileWord(FCaptureColours.colours, FCaptureColours.severity));
}

void TMagniForm::SavePicture()
{
    if (!Image1->HasPicture())
        return;
    // The picture as it is now: ticks go on while the dialog is open.
    QImage picture = Image1->Picture();
    picture.setDevicePixelRatio(1.0);
    const QString name = PictureName();

    QString folder = FSaveFolder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();

    // The name's ending chooses the format; a name with none gets the
    // ending of the type chosen in the dialog.
    const QString path = AskSavePath(this, QStringLiteral("Save picture"), folder, name,
                                     {QStringLiteral("PNG pictures (*.png)"),
                                      QStringLiteral("JPEG pictures (*.jpg *.jpeg)"),
                                      QStringLiteral("BMP pictures (*.bmp)")});
    if (path.isEmpty())
        return;
    FSaveFolder = QFileInfo(path).absolutePath();
    SavePictureAs(picture, path);
}

bool TMagniForm::SavePictureAs(const QImage &picture, const QString &path)
{
    TWriteError error;
    if (SavePictureFile(picture, path, error))
        return true;
    // Another folder is no help for a name no folder takes.
    const QString advice = error.code == ENAMETOOLONG
                               ? QStringLiteral("The picture is still in the window: save it "
                                                "under a shorter name.")
                               : QStringLiteral("The picture is still in the window: save it in "
                                                "another folder.");
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Glimra"),
                    QStringLiteral("The picture could not be saved as\n%1\n\n%2\n\n%3")
                        .arg(QDir::toNativeSeparators(PicturePath(path)), error.text, advice),
                    QMessageBox::Ok, this);
    box.exec();
    return false;
}

std::unique_ptr<QMenu> TMagniForm::CopyMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    const std::vector<TCopyEntry> entries = CopyEntries(FReading, StatusText());
    for (const TCopyEntry &entry : entries) {
        // A tab puts the key into the menu's shortcut column.
        QString caption = entry.caption;
        if (!entry.keys.isEmpty())
            caption += QLatin1Char('\t') + entry.keys;
        QAction *action = menu->addAction(caption);
        // What the entry shows is what it copies, even if a tick comes
        // while the menu is open.
        const QString text = entry.text;
        connect(action, &QAction::triggered, this, [this, text] { CopyText(text); });
    }
    if (entries.empty())
        menu->addAction(QStringLiteral("Nothing to copy yet"))->setEnabled(false);
    else if (FReading.colour == platform::CLR_INVALID)
        menu->addAction(QStringLiteral("The colour cannot be read"))->setEnabled(false);
    return menu;
}

void TMagniForm::StatusBar1ContextPopup(QPoint pos)
{
    std::unique_ptr<QMenu> menu = CopyMenu();
    menu->addSeparator();
    QMenu *viewMenu = menu->addMenu(QStringLiteral("View"));
    FillViewMenu(
        viewMenu, FView, CheckBox1->isChecked(),
        [this](const TPictureView &view) { SetView(view); }, FollowUnavailable());
    QAction *inspector = menu->addAction(QStringLiteral("Inspector\tCtrl+I"));
    inspector->setCheckable(true);
    inspector->setChecked(InspectorOpen());
    connect(inspector, &QAction::triggered, this, [this] { ToggleInspector(); });
    menu->exec(StatusBar1->mapToGlobal(pos));
}

// The Inspector. Closed, it costs the window nothing: the readout and the
// tick ask only whether it is open.

bool TMagniForm::InspectorOpen() const { return FInspector && FInspector->isVisible(); }

void TMagniForm::ToggleInspector()
{
    if (InspectorOpen()) {
        FInspector->close();
        return;
    }
    if (!FInspector) {
        FInspector = new TInspector(FColourHistory, this);
        FInspector->OnCopy = [this](const QString &text, std::optional<uint32_t> colour) {
            CopyText(text);
            if (colour)
                RememberColour(*colour);
        };
        FInspector->OnOverlayChanged = [this] { Image1->update(); };
        // A new setting shows at once, also for a reading kept (stopped, or
        // the pointer over the program's windows); a resting tick then
        // watches what it reads now.
        FInspector->OnSettingsChanged = [this] {
            if (FScreenDC)
                FInspector->ReadAgain(*FScreenDC);
            WakeTick();
        };
        FInspector->OnViewChanged = [this](const TPictureView &view) { SetView(view); };
    }
    FInspector->ShowView(FView, CheckBox1->isChecked());
    FInspector->ShowFollowUnavailable(FollowUnavailable());
    // Beside the window each time it opens, wholly on the screen; where
    // the screen has room for the two only with the window moved, the
    // window moves. All in Qt's logical pixels, frames and screen alike.
    // Before it was first shown it has neither its size nor a frame yet: it
    // is given the size it opens at, and the frame this window has, which
    // the window manager gives it only once it is shown.
    const auto place = [this] {
        const QScreen *screen = this->screen();
        QSize size = FInspector->frameGeometry().size();
        if (size == FInspector->size())
            size += frameGeometry().size() - this->size();
        const TInspectorPlace at =
            InspectorPlace(frameGeometry(), size, screen ? screen->availableGeometry() : QRect());
        if (at.beside != frameGeometry().topLeft())
            move(at.beside);
        FInspector->move(at.inspector);
    };
    if (!FInspector->testAttribute(Qt::WA_WState_Created))
        FInspector->adjustSize();
    place();
    const QSize placed = FInspector->frameGeometry().size();
    FInspector->show();
    // It shows the last readout at once, not only from the next one on,
    // unless that was of the program's own windows.
    if (FScreenDC && FReading.valid && !OverOwnWindow(FReading.position))
        FInspector->Follow(*FScreenDC, FReading.position, FReading.colour, FReading.refPoint,
                           TInspector::TReadout::Alone);
    // Its rows may have widened it.
    if (FInspector->frameGeometry().size() != placed)
        place();
}

bool TMagniForm::InspectorFollows(QPoint P) const { return InspectorOpen() && !OverOwnWindow(P); }

bool TMagniForm::OverOwnWindow(QPoint P) const
{
    // The magnifier, the Inspector, and what either opened (menus, dialogs).
    const QWindow *magnifier = windowHandle();
    const auto own = [this, magnifier](const QWindow *window) {
        for (const QWindow *w = window; w; w = w->transientParent())
            if (w == magnifier)
                return true;
        return InspectorOwns(window);
    };
    // By their frames, where the windows lie where the screen's pixels
    // are. Elsewhere (a streamed desktop) the screen cannot tell, and the
    // pointer counts as over none.
    if (!FScreenDC || !FScreenDC->WindowsInPlace())
        return false;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [&](const QWindow *window) {
        return window->isVisible() && own(window) &&
               platform::LogicalToDevice(window->screen(), window->devicePixelRatio(),
                                         window->frameGeometry())
                   .contains(P);
    });
}

bool TMagniForm::InspectorOwns(const QWindow *window) const
{
    const QWindow *inspector = FInspector ? FInspector->windowHandle() : nullptr;
    // The Inspector and what it opens, such as its file dialog.
    for (const QWindow *w = window; inspector && w; w = w->transientParent())
        if (w == inspector)
            return true;
    return false;
}

void TMagniForm::RememberColour(uint32_t colour)
{
    if (FColourHistory.Add(colour) && FInspector)
        FInspector->ShowHistory();
}

TSpanMarks TMagniForm::InspectorMarks(QSize picture) const
{
    if (!InspectorOpen() || !FCaptured)
        return {};
    const TCaptureGeometry g =
        CaptureGeometry(picture.width(), picture.height(), FCaptureFactor, FCaptureCentre);
    return FInspector->Marks(QRect(g.origin, QSize(g.w, g.h)), picture,
                             Image1->devicePixelRatioF());
}
