// One pixel, every screen: a colour whose channels must not be swapped, put
// on each screen in that screen's own byte order and read back, gives the
// same 0x00BBGGRR value: the in-memory screen read pixel by pixel and through
// a snapshot, and the stream's frame unit in each format it reads, by the
// single-pixel read and by the copy.

#include "Colour.h"
#include "ScreenDC.h"
#include "TestBuffer.h"
#include "fake/FakeScreenDC.h"
#include "pipewire/Frame.h"

#include <QImage>

#include <spa/param/video/raw.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

namespace {

struct PixelCase {
    const char *name;
    unsigned r, g, b;
};

const PixelCase Pixels[] = {
    {"OneTwoThree", 0x01, 0x02, 0x03},  {"Red", 0xFF, 0x00, 0x00},
    {"Blue", 0x00, 0x00, 0xFF},         {"Green", 0x00, 0xFF, 0x00},
    {"Grey", 0x80, 0x80, 0x80},         {"RedAndGreen", 0xFF, 0x80, 0x00},
    {"BlueAndGreen", 0x00, 0x80, 0xFF}, {"Black", 0x00, 0x00, 0x00},
    {"White", 0xFF, 0xFF, 0xFF},        {"HighBits", 0x80, 0x40, 0xC1},
};

// The 0x00BBGGRR value the readout expects for the pixel, written out here
// from the channels rather than by the code under test.
uint32_t Expected(const PixelCase &p) { return p.r | p.g << 8 | p.b << 16; }

// Reads the pixel at (1, 1) of a 3 × 3 screen whose other pixels are a
// colour of their own, so that a read of the wrong pixel shows.
using Reader = std::function<uint32_t(const PixelCase &)>;

QImage Screen(const PixelCase &p)
{
    QImage screen(3, 3, QImage::Format_RGB32);
    screen.fill(qRgb(0x5A, 0x6B, 0x7C));
    screen.setPixel(1, 1, qRgb(int(p.r), int(p.g), int(p.b)));
    return screen;
}

uint32_t InMemory(const PixelCase &p)
{
    platform::FakeScreenDC dc(Screen(p));
    return dc.Pixel(1, 1);
}

uint32_t ThroughASnapshot(const PixelCase &p)
{
    platform::FakeScreenDC dc(Screen(p));
    const int readsBefore = dc.Reads();
    platform::ScreenSnapshot snapshot(dc, QRect(0, 0, 3, 3));
    const uint32_t colour = dc.Pixel(1, 1);
    // The snapshot's one read served the pixel.
    EXPECT_EQ(dc.Reads(), readsBefore + 1);
    return colour;
}

// A stream's 3 × 3 picture in `format`, its four bytes a pixel laid out as
// the format's name says; the fourth byte (X or A) is never read.
struct StreamPicture {
    TestBuffer buffer{3 * 16, 0, 16, 3 * 16};
    platform::pipewire::Picture picture;

    StreamPicture(const PixelCase &p, spa_video_format format)
    {
        const bool rgbFirst = format == SPA_VIDEO_FORMAT_RGBx || format == SPA_VIDEO_FORMAT_RGBA;
        const auto bytes = [rgbFirst](unsigned r, unsigned g, unsigned b, unsigned x) {
            return rgbFirst
                       ? std::array<uint8_t, 4>{uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(x)}
                       : std::array<uint8_t, 4>{uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(x)};
        };
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                const auto px =
                    x == 1 && y == 1 ? bytes(p.r, p.g, p.b, 0x7F) : bytes(0x5A, 0x6B, 0x7C, 0x00);
                std::memcpy(buffer.memory.data() + y * 16 + x * 4, px.data(), 4);
            }
        const auto order = platform::pipewire::OrderOf(format);
        EXPECT_TRUE(order);
        const platform::pipewire::Frame frame = platform::pipewire::ReadFrame(
            buffer.buffer, {QSize(3, 3), order.value_or(platform::pipewire::PixelOrder::BGRX)},
            QRect(0, 0, 3, 3));
        EXPECT_TRUE(frame.picture);
        if (frame.picture)
            picture = *frame.picture;
    }
};

Reader StreamPixel(spa_video_format format)
{
    return [format](const PixelCase &p) {
        const StreamPicture s(p, format);
        return s.picture.pixels ? platform::pipewire::PixelAt(s.picture, QPoint(1, 1))
                                : CLR_INVALID;
    };
}

// The copy gives Format_RGB32, as the X server's reads do: its pixel is
// read as the snapshot reads the screen's.
Reader StreamCopy(spa_video_format format)
{
    return [format](const PixelCase &p) {
        const StreamPicture s(p, format);
        if (!s.picture.pixels)
            return CLR_INVALID;
        QImage out(1, 1, QImage::Format_RGB32);
        platform::pipewire::CopyPicture(s.picture, QRect(0, 0, 3, 3), QRect(1, 1, 1, 1), out);
        const QRgb rgb = out.pixel(0, 0);
        return uint32_t(qRed(rgb)) | uint32_t(qGreen(rgb)) << 8 | uint32_t(qBlue(rgb)) << 16;
    };
}

struct ScreenCase {
    const char *name;
    Reader read;
};

const ScreenCase Screens[] = {
    {"InMemory", InMemory},
    {"Snapshot", ThroughASnapshot},
    {"StreamBGRx", StreamPixel(SPA_VIDEO_FORMAT_BGRx)},
    {"StreamBGRA", StreamPixel(SPA_VIDEO_FORMAT_BGRA)},
    {"StreamRGBx", StreamPixel(SPA_VIDEO_FORMAT_RGBx)},
    {"StreamRGBA", StreamPixel(SPA_VIDEO_FORMAT_RGBA)},
    {"StreamCopyBGRx", StreamCopy(SPA_VIDEO_FORMAT_BGRx)},
    {"StreamCopyBGRA", StreamCopy(SPA_VIDEO_FORMAT_BGRA)},
    {"StreamCopyRGBx", StreamCopy(SPA_VIDEO_FORMAT_RGBx)},
    {"StreamCopyRGBA", StreamCopy(SPA_VIDEO_FORMAT_RGBA)},
};

void PrintTo(const PixelCase &p, std::ostream *os) { *os << p.name; }
void PrintTo(const ScreenCase *s, std::ostream *os) { *os << s->name; }

class OnePixel : public testing::TestWithParam<std::tuple<const ScreenCase *, PixelCase>> {};

TEST_P(OnePixel, ReadsAsTheReadoutsColour)
{
    const auto &[screen, pixel] = GetParam();
    const uint32_t colour = screen->read(pixel);
    EXPECT_EQ(colour, Expected(pixel))
        << std::hex << "read 0x" << colour << ", expected 0x" << Expected(pixel);
}

std::vector<const ScreenCase *> AllScreens()
{
    std::vector<const ScreenCase *> all;
    for (const ScreenCase &s : Screens)
        all.push_back(&s);
    return all;
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, OnePixel,
                         testing::Combine(testing::ValuesIn(AllScreens()),
                                          testing::ValuesIn(Pixels)),
                         [](const testing::TestParamInfo<OnePixel::ParamType> &info) {
                             return std::string(std::get<0>(info.param)->name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
