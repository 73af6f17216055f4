// glimra-pattern-window: a full-screen window showing the test pattern, as
// the window of known colours on a real compositor.

#include "Pattern.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace {

class PatternWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        const QSize s = size() * devicePixelRatioF();
        if (FImage.size() != s) {
            FImage = QImage(s, QImage::Format_RGB32);
            for (int y = 0; y < s.height(); ++y)
                for (int x = 0; x < s.width(); ++x)
                    FImage.setPixel(x, y, testsupport::PatternRgb(x, y));
            FImage.setDevicePixelRatio(devicePixelRatioF());
        }
        QPainter(this).drawImage(0, 0, FImage);
    }

private:
    QImage FImage;
};

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    PatternWindow w;
    w.setWindowTitle("pattern");
    w.showFullScreen();
    return app.exec();
}
