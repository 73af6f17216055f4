// The spacing tolerance on real toolkit pixels.
//
// Qt's widgets are drawn in every style this Qt has, with a light and a dark
// palette, at device pixel ratio 1 and 2, each scene grabbed with
// QWidget::grab(). Every scene comes with walks: a start inside a widget's
// face (or in the window's gap between two widgets) and the side of the
// border the spacing should stop at. Each walk is then scanned with the
// Inspector's own RunAround and IsEdge at each candidate tolerance.
//
//   bench_spacing [--keep DIR] [--walks FILE.tsv]...
//
// Without --keep the scenes go to a temporary folder. Each --walks file adds
// scenes drawn by another toolkit (bench/spacing/gtk.sh writes them for GTK
// 3), in the same form as the Qt scenes: one walk a line,
//   source  widget  walk  image  dir  x  y  edge  band
// with the image's path relative to the file, dir one of L R U D, (x, y) the
// start and `edge` the outermost pixel of the border on that side (a column
// for L and R, a row for U and D), all in the image's pixels; `band` is the
// border's reach: the pixels at most `band` from `edge`, either way.
//
// A walk is right at a tolerance when the pair that ends its run touches
// the border's reach: it passed all the face's steps and something in the
// border stopped it. "short" is a run stopped inside the face (shading, a
// gradient step), "leak" a run that went through the border. The steps
// reported are those of IsEdge: the smallest tolerance at which a pair is no
// edge, that is the largest channel difference. A walk is right exactly for
// face <= t < border, face the largest step before the reach and border the
// largest step touching it; the report checks this against RunAround.
//
// The program renders with the offscreen platform unless one is set, and
// runs itself once per device pixel ratio (QT_SCALE_FACTOR is read at start).

#include "InspectorLogic.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

// The tolerances the report compares.
constexpr std::array Candidates{0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 24, 32};

// The reach of a border, in logical pixels either side of its outermost
// pixel: the outline itself, an inner bevel or contrast line and a focus
// ring lie within 3 pixels of a widget's edge in Qt's styles and Adwaita
// (only Windows' dotted focus rectangle at ratio 2 lies half a pixel
// further in).
constexpr int BandLogical = 3;

// ---------------------------------------------------------------------------
// Rendering the Qt scenes
// ---------------------------------------------------------------------------

// A walk in a scene's logical coordinates: from `start` in direction `dir`
// to the line of `target` on its side `side` (the side facing the walk: a
// walk out of a widget stops at the widget's own side, a walk from a gap
// or a groove at the near side of the next widget).
struct TWalkDef {
    QString widget, walk;
    char dir;  // L R U D
    QPoint start;
    QRect target;
    char side;
};

// Walks from `start` out to the sides `dirs` of `target`.
void AddWalks(std::vector<TWalkDef> &walks, const QString &widget, const QString &walk,
              QPoint start, const QRect &target, const char *dirs)
{
    for (const char *d = dirs; *d; ++d)
        walks.push_back({widget, walk, *d, start, target, *d});
}

// The walk's border in device pixels: the outermost row or column of
// `target` on `side`, a logical pixel being `d` device pixels.
int EdgeOf(const QRect &target, char side, int d)
{
    switch (side) {
    case 'L':
        return target.left() * d;
    case 'R':
        return (target.right() + 1) * d - 1;
    case 'U':
        return target.top() * d;
    default:
        return (target.bottom() + 1) * d - 1;
    }
}

class TSceneWriter {
public:
    TSceneWriter(const QString &dir, const QString &source, int dpr)
        : Dir(dir), Source(source), Dpr(dpr), Prefix(QString(source).replace('/', '-'))
    {
        File.setFileName(QStringLiteral("%1/qt-%2.tsv").arg(Dir, Prefix));
        if (!File.open(QIODevice::WriteOnly | QIODevice::Text))
            qFatal("cannot write %s", qPrintable(File.fileName()));
        Out.setDevice(&File);
    }

    void Add(const QString &scene, const QImage &image, const std::vector<TWalkDef> &walks)
    {
        const QString name = QStringLiteral("qt-%1-%2.png").arg(Prefix, scene);
        if (!image.save(Dir + '/' + name))
            qFatal("cannot write %s", qPrintable(name));
        for (const TWalkDef &w : walks)
            Out << Source << '\t' << w.widget << '\t' << w.walk << '\t' << name << '\t' << w.dir
                << '\t' << w.start.x() * Dpr << '\t' << w.start.y() * Dpr << '\t'
                << EdgeOf(w.target, w.side, Dpr) << '\t' << BandLogical * Dpr << '\n';
    }

private:
    QString Dir, Source;
    int Dpr;
    QString Prefix;
    QFile File;
    QTextStream Out;
};

// The widgets whose style options are protected, opened for the geometry.
struct TComboBox : QComboBox {
    using QComboBox::initStyleOption;
    using QComboBox::QComboBox;
};
struct TSlider : QSlider {
    using QSlider::initStyleOption;
    using QSlider::QSlider;
};
struct TScrollBar : QScrollBar {
    using QScrollBar::initStyleOption;
    using QScrollBar::QScrollBar;
};
struct TProgressBar : QProgressBar {
    using QProgressBar::initStyleOption;
    using QProgressBar::QProgressBar;
};
struct TGroupBox : QGroupBox {
    using QGroupBox::initStyleOption;
    using QGroupBox::QGroupBox;
};
struct TTabWidget : QTabWidget {
    using QTabWidget::initStyleOption;
    using QTabWidget::QTabWidget;
};

void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
}

// A shown top-level window of the palette's window colour, its widgets
// placed by hand; shown so that focus and hover states draw.
std::unique_ptr<QWidget> NewCanvas(QSize size)
{
    auto canvas = std::make_unique<QWidget>();
    canvas->setAutoFillBackground(true);
    canvas->setFixedSize(size);
    canvas->show();
    Settle();
    return canvas;
}

QImage Grab(QWidget *w)
{
    Settle();
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A popup as it opens over a window: its pixels on the window's colour,
// `margin` logical pixels in.
QImage OnWindow(const QImage &popup, int dpr, const QColor &window, int margin)
{
    const int m = margin * dpr;
    QImage image(popup.width() + 2 * m, popup.height() + 2 * m, QImage::Format_RGB32);
    image.fill(window);
    for (int y = 0; y < popup.height(); ++y)
        std::copy_n(reinterpret_cast<const uint32_t *>(popup.constScanLine(y)), popup.width(),
                    reinterpret_cast<uint32_t *>(image.scanLine(y + m)) + m);
    return image;
}

QRect Shifted(const QRect &r, QPoint by) { return r.translated(by); }

// The widgets are drawn without text: a glyph on a walk's line stops it at
// any tolerance and says nothing of the choice. Labels of spaces give tabs,
// headers and menus their width.
void RenderQt(const QString &dir, const QString &styleName, bool dark)
{
    QApplication::setStyle(QStyleFactory::create(styleName));
    QStyle *style = QApplication::style();
    QPalette palette = style->standardPalette();
    if (dark) {
        // A dark palette as dark Qt programs set one: derived from a dark
        // window colour, with a darker base and a blue highlight.
        palette = QPalette(QColor(0x35, 0x35, 0x35));
        palette.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
        palette.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
        palette.setColor(QPalette::ToolTipBase, QColor(0x35, 0x35, 0x35));
        palette.setColor(QPalette::ToolTipText, Qt::white);
        palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
        palette.setColor(QPalette::HighlightedText, Qt::white);
    }
    QApplication::setPalette(palette);

    int dpr = 1;
    {
        auto probe = NewCanvas({8, 8});
        dpr = qRound(probe->devicePixelRatioF());
    }
    const QString source = QStringLiteral("Qt %1/%2/%3x")
                               .arg(styleName, dark ? "dark" : "light", QString::number(dpr));
    TSceneWriter writer(dir, source, dpr);
    const QString blank(12, ' ');

    // Buttons, plain, default, pressed, hovered and focused, with a second
    // one beside for the gap between them.
    for (const QString state : {"plain", "default", "pressed", "hovered", "focused"}) {
        auto canvas = NewCanvas({376, 64});
        auto *a = new QPushButton(canvas.get());
        auto *b = new QPushButton(canvas.get());
        a->setGeometry(16, 16, 160, 32);
        b->setGeometry(200, 16, 160, 32);
        a->show();
        b->show();
        if (state == "default")
            a->setDefault(true);
        else if (state == "pressed")
            a->setDown(true);
        else if (state == "hovered") {
            a->setAttribute(Qt::WA_Hover);
            a->setAttribute(Qt::WA_UnderMouse);
        } else if (state == "focused") {
            canvas->activateWindow();
            a->setFocus(Qt::TabFocusReason);
            Settle();
            if (!a->hasFocus())
                qWarning("%s: the button took no focus", qPrintable(source));
        }
        std::vector<TWalkDef> walks;
        AddWalks(walks, "button", state, a->geometry().center(), a->geometry(), "LRUD");
        if (state == "plain") {
            const QPoint gap(188, 32);
            walks.push_back({"gap", "between buttons", 'L', gap, a->geometry(), 'R'});
            walks.push_back({"gap", "between buttons", 'R', gap, b->geometry(), 'L'});
        }
        writer.Add("button-" + state, Grab(canvas.get()), walks);
    }

    // Line edits, plain and focused (read-only, so that no text cursor
    // stands in the walk).
    for (const QString state : {"plain", "focused"}) {
        auto canvas = NewCanvas({232, 60});
        auto *e = new QLineEdit(canvas.get());
        e->setGeometry(16, 16, 200, 28);
        e->show();
        if (state == "focused") {
            e->setReadOnly(true);
            canvas->activateWindow();
            e->setFocus(Qt::TabFocusReason);
            Settle();
            if (!e->hasFocus())
                qWarning("%s: the line edit took no focus", qPrintable(source));
        }
        std::vector<TWalkDef> walks;
        AddWalks(walks, "line edit", state, e->geometry().center(), e->geometry(), "LRUD");
        writer.Add("lineedit-" + state, Grab(canvas.get()), walks);
    }

    // A combo box: from its field left of the arrow, up, down and left.
    {
        auto canvas = NewCanvas({232, 60});
        auto *c = new TComboBox(canvas.get());
        c->addItem(QString());
        c->setGeometry(16, 16, 200, 28);
        c->show();
        QStyleOptionComboBox option;
        c->initStyleOption(&option);
        const QRect field =
            style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c);
        std::vector<TWalkDef> walks;
        AddWalks(walks, "combo box", "field", c->mapTo(canvas.get(), field.center()), c->geometry(),
                 "LUD");
        writer.Add("combobox", Grab(canvas.get()), walks);
    }

    // Check box and radio button indicators, unchecked (a mark in the
    // middle would stop every walk).
    {
        auto canvas = NewCanvas({96, 56});
        auto *check = new QCheckBox(canvas.get());
        auto *radio = new QRadioButton(canvas.get());
        check->move(16, 16);
        radio->move(56, 16);
        check->resize(check->sizeHint());
        radio->resize(radio->sizeHint());
        check->show();
        radio->show();
        std::vector<TWalkDef> walks;
        QStyleOptionButton option;
        option.initFrom(check);
        const QRect box = Shifted(
            style->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check), check->pos());
        AddWalks(walks, "check box", "indicator", box.center(), box, "LRUD");
        option.initFrom(radio);
        const QRect round = Shifted(
            style->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio), radio->pos());
        AddWalks(walks, "radio button", "indicator", round.center(), round, "LRUD");
        writer.Add("indicators", Grab(canvas.get()), walks);
    }

    // A slider: its handle, and its groove left of the handle.
    {
        auto canvas = NewCanvas({232, 56});
        auto *s = new TSlider(Qt::Horizontal, canvas.get());
        s->setRange(0, 100);
        s->setValue(70);
        s->setGeometry(16, 16, 200, 24);
        s->show();
        QStyleOptionSlider option;
        s->initStyleOption(&option);
        const QRect handle =
            Shifted(style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, s),
                    s->pos());
        const QRect groove =
            Shifted(style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, s),
                    s->pos());
        std::vector<TWalkDef> walks;
        AddWalks(walks, "slider", "handle", handle.center(), handle, "LRUD");
        const QPoint inGroove((groove.left() + handle.left()) / 2, handle.center().y());
        walks.push_back({"slider", "groove", 'L', inGroove, groove, 'L'});
        walks.push_back({"slider", "groove", 'R', inGroove, handle, 'L'});
        writer.Add("slider", Grab(canvas.get()), walks);
    }

    // A progress bar at 60 %: from inside the chunk and from the rest.
    {
        auto canvas = NewCanvas({232, 56});
        auto *p = new TProgressBar(canvas.get());
        p->setRange(0, 100);
        p->setValue(60);
        p->setTextVisible(false);
        p->setGeometry(16, 16, 200, 24);
        p->show();
        QStyleOptionProgressBar option;
        p->initStyleOption(&option);
        const QRect contents =
            Shifted(style->subElementRect(QStyle::SE_ProgressBarContents, &option, p), p->pos());
        const QRect chunk(contents.left(), contents.top(), contents.width() * 60 / 100,
                          contents.height());
        const int y = contents.center().y();
        std::vector<TWalkDef> walks;
        const QPoint inChunk(chunk.left() + chunk.width() / 2, y);
        AddWalks(walks, "progress bar", "chunk", inChunk, chunk, "LRUD");
        const QPoint inRest((chunk.right() + contents.right()) / 2, y);
        AddWalks(walks, "progress bar", "rest", inRest, p->geometry(), "RUD");
        walks.push_back({"progress bar", "rest", 'L', inRest, chunk, 'R'});
        writer.Add("progressbar", Grab(canvas.get()), walks);
    }

    // Tabs: the selected tab, a tab beside it and the pane.
    {
        auto canvas = NewCanvas({332, 172});
        auto *t = new TTabWidget(canvas.get());
        for (int i = 0; i < 3; ++i)
            t->addTab(new QWidget, blank);
        t->setGeometry(16, 16, 300, 140);
        t->show();
        Settle();
        QTabBar *bar = t->tabBar();
        const QPoint barAt = bar->mapTo(canvas.get(), QPoint(0, 0));
        const QRect selected = Shifted(bar->tabRect(0), barAt);
        const QRect other = Shifted(bar->tabRect(1), barAt);
        QStyleOptionTabWidgetFrame option;
        t->initStyleOption(&option);
        const QRect pane =
            Shifted(style->subElementRect(QStyle::SE_TabWidgetTabPane, &option, t), t->pos());
        // Both styles draw a tab that is not selected two pixels lower than
        // its rectangle.
        const QRect otherDrawn = other.adjusted(0, 2, 0, 0);
        std::vector<TWalkDef> walks;
        AddWalks(walks, "tab", "selected", selected.center(), selected, "LRU");
        AddWalks(walks, "tab", "unselected", otherDrawn.center(), otherDrawn, "LRUD");
        AddWalks(walks, "tab pane", "", pane.center(), pane, "LRUD");
        writer.Add("tabs", Grab(canvas.get()), walks);
    }

    // A group box with a title, and an item view's frame.
    {
        auto canvas = NewCanvas({412, 132});
        auto *g = new TGroupBox(QStringLiteral("Group"), canvas.get());
        g->setGeometry(16, 16, 180, 100);
        g->show();
        auto *list = new QListWidget(canvas.get());
        list->setGeometry(216, 16, 180, 100);
        list->show();
        Settle();
        QStyleOptionGroupBox option;
        g->initStyleOption(&option);
        const QRect frame = Shifted(
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, g),
            g->pos());
        const QRect contents = Shifted(
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, g),
            g->pos());
        const QRect label = Shifted(
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, g),
            g->pos());
        // Windows draws the frame's top line through the title's middle, where
        // its frame rectangle starts; Fusion reports the whole box as its frame
        // and draws the line two pixels under the title.
        QRect top = frame;
        if (frame.top() <= label.top())
            top.setTop(label.bottom() + 2);
        std::vector<TWalkDef> walks;
        AddWalks(walks, "group box", "", contents.center(), frame, "LRD");
        AddWalks(walks, "group box", "", contents.center(), top, "U");
        AddWalks(walks, "item view", "frame", list->geometry().center(), list->geometry(), "LRUD");
        writer.Add("frames", Grab(canvas.get()), walks);
    }

    // The vertical scroll bar of a list, its handle in the middle: from the
    // handle, and from the groove above it.
    {
        auto canvas = NewCanvas({212, 232});
        auto *list = new QListWidget(canvas.get());
        for (int i = 0; i < 40; ++i)
            list->addItem(blank);
        auto *s = new TScrollBar(Qt::Vertical);
        list->setVerticalScrollBar(s);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        list->setGeometry(16, 16, 180, 200);
        list->show();
        Settle();
        s->setValue((s->minimum() + s->maximum()) / 2);
        Settle();
        QStyleOptionSlider option;
        s->initStyleOption(&option);
        const QPoint at = s->mapTo(canvas.get(), QPoint(0, 0));
        const QRect bar(at, s->size());
        const QRect handle = Shifted(
            style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, s),
            at);
        const QRect groove = Shifted(
            style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, s),
            at);
        std::vector<TWalkDef> walks;
        AddWalks(walks, "scroll bar", "handle", handle.center(), handle, "LRUD");
        const QPoint inGroove(groove.center().x(), (groove.top() + handle.top()) / 2);
        walks.push_back({"scroll bar", "groove", 'U', inGroove, groove, 'U'});
        walks.push_back({"scroll bar", "groove", 'D', inGroove, handle, 'U'});
        AddWalks(walks, "scroll bar", "groove", inGroove, bar, "LR");
        writer.Add("scrollbar", Grab(canvas.get()), walks);
    }

    // The header of a table and the table's empty area.
    {
        auto canvas = NewCanvas({332, 152});
        auto *table = new QTableWidget(0, 3, canvas.get());
        table->verticalHeader()->hide();
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table->setHorizontalHeaderLabels({blank, blank, blank});
        table->setGeometry(16, 16, 300, 120);
        table->show();
        Settle();
        QHeaderView *header = table->horizontalHeader();
        const QPoint headerAt = header->mapTo(canvas.get(), QPoint(0, 0));
        const QRect section(headerAt.x() + header->sectionViewportPosition(1), headerAt.y(),
                            header->sectionSize(1), header->height());
        const QRect viewport(table->viewport()->mapTo(canvas.get(), QPoint(0, 0)),
                             table->viewport()->size());
        std::vector<TWalkDef> walks;
        AddWalks(walks, "header", "section", section.center(), section, "LRUD");
        AddWalks(walks, "item view", "below header", viewport.center(), table->geometry(), "LRD");
        walks.push_back({"item view", "below header", 'U', viewport.center(), section, 'D'});
        writer.Add("header", Grab(canvas.get()), walks);
    }

    // A menu with its second item active and a separator above the last.
    {
        QMenu menu;
        menu.setMinimumWidth(200);
        QAction *first = menu.addAction(blank);
        QAction *active = menu.addAction(blank);
        menu.addAction(blank);
        QAction *separator = menu.addSeparator();
        QAction *last = menu.addAction(blank);
        menu.popup(QPoint(100, 100));
        Settle();
        menu.setActiveAction(active);
        const QImage popup = Grab(&menu);
        const int margin = 16;
        const QPoint at(margin, margin);
        const QRect whole(at, menu.size());
        const QRect activeRect = Shifted(menu.actionGeometry(active), at);
        const QRect firstRect = Shifted(menu.actionGeometry(first), at);
        const QRect lastRect = Shifted(menu.actionGeometry(last), at);
        const QRect sepRect = Shifted(menu.actionGeometry(separator), at);
        const QRect sepLine(sepRect.left(), sepRect.center().y(), sepRect.width(), 1);
        std::vector<TWalkDef> walks;
        AddWalks(walks, "menu", "item", firstRect.center(), whole, "LRU");
        AddWalks(walks, "menu", "active item", activeRect.center(), activeRect, "LRUD");
        AddWalks(walks, "menu", "last item", lastRect.center(), whole, "D");
        walks.push_back({"menu", "last item", 'U', lastRect.center(), sepLine, 'D'});
        writer.Add("menu", OnWindow(popup, dpr, palette.color(QPalette::Window), margin), walks);
        menu.hide();
    }

    // A tool tip of three blank lines.
    {
        auto canvas = NewCanvas({64, 64});
        QToolTip::showText(QPoint(200, 200), blank + '\n' + blank + '\n' + blank, canvas.get(), {},
                           60000);
        Settle();
        QWidget *tip = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && qstrcmp(w->metaObject()->className(), "QTipLabel") == 0)
                tip = w;
        if (tip) {
            const int margin = 16;
            std::vector<TWalkDef> walks;
            const QRect whole(QPoint(margin, margin), tip->size());
            AddWalks(walks, "tool tip", "", whole.center(), whole, "LRUD");
            writer.Add("tooltip", OnWindow(Grab(tip), dpr, palette.color(QPalette::Window), margin),
                       walks);
        } else {
            qWarning("%s: no tool tip shown", qPrintable(source));
        }
        QToolTip::hideText();
        Settle();
    }
}

// ---------------------------------------------------------------------------
// Measuring
// ---------------------------------------------------------------------------

struct TWalk {
    QString source, widget, walk;
    char dir = 'R';
    // The pixels along the walk's line, turned so that the walk goes
    // towards higher indices; `at` the start and `edge` the border's
    // outermost pixel in that order.
    std::vector<uint32_t> line;
    int at = 0, edge = 0, band = 0;
    int faceMax = 0;    // the largest step between the start and the reach
    int borderMax = 0;  // the largest step of a pair touching the reach
    std::vector<int> faceSteps;
};

// The size of a neighbour step as IsEdge sees it: the smallest tolerance at
// which the pair is no edge.
int Step(uint32_t a, uint32_t b)
{
    int lo = 0, hi = 255;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (IsEdge(a, b, mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

enum class TOutcome { Right, Short, Leak };

// Where the Inspector's run from the start ends, at `tolerance`.
TOutcome Walk(const TWalk &w, int tolerance)
{
    const int end = RunAround(w.line, w.at, tolerance).last;
    if (end < w.edge - w.band - 1)
        return TOutcome::Short;
    if (end > w.edge + w.band)
        return TOutcome::Leak;
    return TOutcome::Right;
}

// Reads a walks file; walks that start within the band of their border
// say nothing of the face and are left out (counted in `skipped`).
std::vector<TWalk> LoadWalks(const QString &path, int &skipped)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("cannot read %s", qPrintable(path));
    const QDir base = QFileInfo(path).dir();
    std::map<QString, QImage> images;
    std::vector<TWalk> walks;
    QTextStream in(&file);
    for (QString row; in.readLineInto(&row);) {
        const QStringList f = row.split('\t');
        if (row.isEmpty() || row.startsWith('#'))
            continue;
        if (f.size() != 9)
            qFatal("%s: not a walk: %s", qPrintable(path), qPrintable(row));
        QImage &image = images[f[3]];
        if (image.isNull()) {
            image = QImage(base.filePath(f[3])).convertToFormat(QImage::Format_RGB32);
            if (image.isNull())
                qFatal("cannot read %s", qPrintable(base.filePath(f[3])));
        }
        TWalk w;
        w.source = f[0];
        w.widget = f[1];
        w.walk = f[2];
        w.dir = f[4].at(0).toLatin1();
        const int x = f[5].toInt(), y = f[6].toInt(), edge = f[7].toInt();
        w.band = f[8].toInt();
        const bool across = w.dir == 'L' || w.dir == 'R';
        const int n = across ? image.width() : image.height();
        w.line.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            w.line[size_t(i)] = across ? image.pixel(i, y) : image.pixel(x, i);
        w.at = across ? x : y;
        w.edge = edge;
        if (w.dir == 'L' || w.dir == 'U') {
            std::reverse(w.line.begin(), w.line.end());
            w.at = n - 1 - w.at;
            w.edge = n - 1 - w.edge;
        }
        if (w.edge - w.at <= w.band + 2 || w.edge + w.band + 1 >= n) {
            ++skipped;
            continue;
        }
        for (int i = w.at; i < w.edge - w.band - 1; ++i) {
            const int s = Step(w.line[size_t(i)], w.line[size_t(i) + 1]);
            w.faceMax = std::max(w.faceMax, s);
            if (s > 0)
                w.faceSteps.push_back(s);
        }
        for (int i = w.edge - w.band - 1; i <= w.edge + w.band; ++i)
            w.borderMax = std::max(w.borderMax, Step(w.line[size_t(i)], w.line[size_t(i) + 1]));
        walks.push_back(std::move(w));
    }
    return walks;
}

// The bins of the step histograms: 1, 2, 3, 4, 5–8, 9–12, 13–16, 17–24,
// 25–32, 33–64, over 64.
constexpr std::array BinTops{1, 2, 3, 4, 8, 12, 16, 24, 32, 64, 255};

int BinOf(int step)
{
    int b = 0;
    while (step > BinTops[size_t(b)])
        ++b;
    return b;
}

QString BinName(size_t b)
{
    const int lo = b == 0 ? 1 : BinTops[b - 1] + 1, hi = BinTops[b];
    if (hi == 255)
        return QStringLiteral(">%1").arg(lo - 1);
    return lo == hi ? QString::number(lo) : QStringLiteral("%1–%2").arg(lo).arg(hi);
}

void Report(const std::vector<TWalk> &walks, int skipped)
{
    QTextStream out(stdout);
    // The sources in the order met, and each walk checked against its
    // steps: the run is right exactly when faceMax <= t < borderMax.
    QStringList sources;
    for (const TWalk &w : walks) {
        if (!sources.contains(w.source))
            sources << w.source;
        for (int t = 0; t <= 64; ++t)
            if ((Walk(w, t) == TOutcome::Right) != (w.faceMax <= t && t < w.borderMax))
                qFatal("%s %s %s %c: the run disagrees with its steps at %d", qPrintable(w.source),
                       qPrintable(w.widget), qPrintable(w.walk), w.dir, t);
    }

    out << "Walks " << walks.size() << " (" << skipped << " too short to tell, left out)\n\n";
    // The largest face step and the smallest border step are those of the
    // walks some tolerance gets right; "none" counts the others (a patterned
    // face, a line inside the band's reach).
    out << "| source | walks | none | largest face step | smallest border step |";
    for (const int t : Candidates)
        out << " t=" << t << " |";
    out << "\n|---|---:|---:|---:|---:|";
    for (size_t i = 0; i < Candidates.size(); ++i)
        out << "---:|";
    out << '\n';
    auto row = [&](const QString &name, auto &&pick) {
        int n = 0, none = 0, face = 0, border = 256;
        std::array<int, Candidates.size()> right{};
        for (const TWalk &w : walks) {
            if (!pick(w))
                continue;
            ++n;
            if (w.faceMax >= w.borderMax) {
                ++none;
            } else {
                face = std::max(face, w.faceMax);
                border = std::min(border, w.borderMax);
            }
            for (size_t i = 0; i < Candidates.size(); ++i)
                right[i] += Walk(w, Candidates[i]) == TOutcome::Right;
        }
        out << "| " << name << " | " << n << " | " << none << " | " << face << " | " << border
            << " |";
        for (const int r : right)
            out << ' ' << r << " |";
        out << '\n';
    };
    for (const QString &s : sources)
        row(s, [&](const TWalk &w) { return w.source == s; });
    // Then by toolkit, style and palette, both ratios together.
    auto group = [](const TWalk &w) { return w.source.section('/', 0, 1); };
    QStringList groups;
    for (const TWalk &w : walks)
        if (!groups.contains(group(w)))
            groups << group(w);
    for (const QString &g : groups)
        row(g + QStringLiteral(" (1x, 2x)"), [&](const TWalk &w) { return group(w) == g; });
    row(QStringLiteral("**all**"), [](const TWalk &) { return true; });

    // The tolerances that get the most walks right.
    std::vector<int> right(256);
    for (const TWalk &w : walks)
        for (int t = w.faceMax; t < w.borderMax; ++t)
            ++right[size_t(t)];
    const int best = *std::max_element(right.begin(), right.end());
    out << "\nMost walks right: " << best << " of " << walks.size() << " at t =";
    for (int t = 0; t < 256; ++t)
        if (right[size_t(t)] == best)
            out << ' ' << t;
    out << "\nRight walks by tolerance 0–40:";
    for (int t = 0; t <= 40; ++t)
        out << ' ' << t << ':' << right[size_t(t)];
    out << "\n\n";

    // Histograms by toolkit, style and palette.
    for (const bool border : {false, true}) {
        out << (border ? "Largest step within each border band (one a walk)"
                       : "Nonzero steps inside faces (every pair)")
            << "\n\n| group |";
        for (size_t b = 0; b < BinTops.size(); ++b)
            out << ' ' << BinName(b) << " |";
        out << "\n|---|";
        for (size_t b = 0; b < BinTops.size(); ++b)
            out << "---:|";
        out << '\n';
        for (const QString &g : groups) {
            std::array<int, BinTops.size()> bins{};
            int zero = 0;
            for (const TWalk &w : walks) {
                if (group(w) != g)
                    continue;
                if (border) {
                    if (w.borderMax == 0)
                        ++zero;
                    else
                        ++bins[size_t(BinOf(w.borderMax))];
                } else {
                    for (const int s : w.faceSteps)
                        ++bins[size_t(BinOf(s))];
                }
            }
            out << "| " << g << " |";
            for (const int c : bins)
                out << ' ' << c << " |";
            if (zero)
                out << " (" << zero << " with none)";
            out << '\n';
        }
        out << '\n';
    }

    // The walks no tolerance gets right, and those right only within part
    // of 2 to 12, with their steps.
    auto list = [&](const char *title, auto &&pick) {
        out << title << "\n\n";
        for (const TWalk &w : walks)
            if (pick(w))
                out << "- " << w.source << ", " << w.widget << (w.walk.isEmpty() ? "" : " ")
                    << w.walk << ' ' << w.dir << ": face " << w.faceMax << ", border "
                    << w.borderMax << '\n';
        out << '\n';
    };
    list("No tolerance right (face step >= border step):",
         [](const TWalk &w) { return w.faceMax >= w.borderMax; });
    list("Right only within part of 2-12 (right for face <= t < border):", [](const TWalk &w) {
        return w.faceMax < w.borderMax && (w.faceMax > 2 || w.borderMax <= 12);
    });
}

}  // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    // The renderer: one device pixel ratio, every style, both palettes.
    if (args.value(0) == "--render") {
        QApplication app(argc, argv);
        for (const QString &style : QStyleFactory::keys())
            for (const bool dark : {false, true})
                RenderQt(args.value(1), style, dark);
        return 0;
    }

    QTemporaryDir temporary;
    QString dir = temporary.path();
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--keep" && i + 1 < args.size())
            dir = args[++i];
        else if (args[i] == "--walks" && i + 1 < args.size())
            files << args[++i];
        else
            qFatal("usage: bench_spacing [--keep DIR] [--walks FILE.tsv]...");
    }
    QDir().mkpath(dir);
    for (const char *scale : {"1", "2"}) {
        QProcess render;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_SCALE_FACTOR", scale);
        if (!env.contains("QT_QPA_PLATFORM"))
            env.insert("QT_QPA_PLATFORM", "offscreen");
        render.setProcessEnvironment(env);
        render.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        render.start(QString::fromLocal8Bit(argv[0]), {"--render", dir});
        if (!render.waitForFinished(300000) || render.exitCode() != 0)
            qFatal("rendering at scale %s failed", scale);
    }
    QStringList qtFiles = QDir(dir).entryList({"qt-*.tsv"}, QDir::Files, QDir::Name);
    std::vector<TWalk> walks;
    int skipped = 0;
    for (const QString &f : qtFiles)
        for (TWalk &w : LoadWalks(QDir(dir).filePath(f), skipped))
            walks.push_back(std::move(w));
    for (const QString &f : files)
        for (TWalk &w : LoadWalks(f, skipped))
            walks.push_back(std::move(w));
    Report(walks, skipped);
    return 0;
}
