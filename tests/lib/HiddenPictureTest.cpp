// The picture resource, its decoding and DrawHiddenPicture.
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QResource>

#include <jpeglib.h>

#include "MyZLib.h"
#include "TestDevices.h"
#include "jpegdecode.h"
#include "quonlib.h"

// Resource registration lives at global scope, where Q_INIT_RESOURCE and
// Q_CLEANUP_RESOURCE declare their functions.
static void RegisterPictureResource() { Q_INIT_RESOURCE(oei); }
// The registration is shared by the whole process, so a test that calls this has to call
// RegisterPictureResource again before it ends, or later tests find no picture.
static void UnregisterPictureResource() { Q_CLEANUP_RESOURCE(oei); }

namespace {

const QString ResourcePath = QStringLiteral(":/FILE/OEI");

QByteArray CommittedStream()
{
    // A function that returns a value cannot use ASSERT_TRUE. When the open fails, the failure is
    // recorded and the caller goes on with an empty array.
    QFile File(QStringLiteral(OEI_STREAM_FILE));
    EXPECT_TRUE(File.open(QIODevice::ReadOnly));
    return File.readAll();
}

QByteArray Inflate(const QByteArray &Stream)
{
    QBuffer In;
    // The data has to be set before the open, because QBuffer ignores setData while it is open.
    In.setData(Stream);
    In.open(QIODevice::ReadOnly);
    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    DecompressStream(In, Out);
    return Out.data();
}

// Encodes a Width x Height picture with libjpeg: Components 1 (greyscale),
// 3 (YCbCr) or 4 (CMYK).
QByteArray EncodeJpeg(int Width, int Height, int Components, bool Progressive = false)
{
    jpeg_compress_struct Info;
    jpeg_error_mgr Errors;
    // The standard error handler ends the process on a libjpeg error, so Width, Height and
    // Components must be values that the encoder accepts.
    Info.err = jpeg_std_error(&Errors);
    jpeg_create_compress(&Info);
    // With a null pointer and a zero size, jpeg_mem_dest allocates the output buffer itself and
    // leaves it to the caller to free.
    unsigned char *Out = nullptr;
    unsigned long Size = 0;
    jpeg_mem_dest(&Info, &Out, &Size);
    Info.image_width = static_cast<JDIMENSION>(Width);
    Info.image_height = static_cast<JDIMENSION>(Height);
    Info.input_components = Components;
    // jpeg_set_defaults derives the file's colour space from this field, so it must be set first:
    // RGB input is stored as YCbCr, while grey and CMYK stay as they are.
    Info.in_color_space = Components == 1 ? JCS_GRAYSCALE : Components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&Info);
    if (Progressive)
        jpeg_simple_progression(&Info);
    jpeg_start_compress(&Info, TRUE);
    std::vector<unsigned char> Row(static_cast<size_t>(Width * Components));
    while (Info.next_scanline < Info.image_height) {
        // The pattern varies along and across rows, so the picture is not flat: sample 3 of row 2
        // is 3 * 7 + 2 * 5 = 31. Values wrap at 256.
        for (size_t I = 0; I < Row.size(); ++I)
            Row[I] = static_cast<unsigned char>((I * 7 + Info.next_scanline * 5) & 0xff);
        JSAMPROW Pointer = Row.data();
        // This call advances next_scanline, which is what ends the loop.
        jpeg_write_scanlines(&Info, &Pointer, 1);
    }
    // Out and Size are final only after this call, which flushes the remaining data. The bytes are
    // then copied into Result before the buffer is freed.
    jpeg_finish_compress(&Info);
    QByteArray Result(reinterpret_cast<const char *>(Out), static_cast<qsizetype>(Size));
    jpeg_destroy_compress(&Info);
    std::free(Out);
    return Result;
}

// The marker segment that starts with Marker (0xFFxx), without marker and
// length, or empty.
QByteArray Segment(const QByteArray &Jpeg, unsigned char Marker)
{
    // The walk starts behind the two-byte start-of-image marker and needs four readable bytes,
    // marker and length, at each step.
    qsizetype At = 2;
    while (At + 4 <= Jpeg.size() && static_cast<unsigned char>(Jpeg[At]) == 0xff) {
        const auto Code = static_cast<unsigned char>(Jpeg[At + 1]);
        // The length is big-endian and counts its own two bytes but not the marker. For a length
        // of 16 at offset 2, the payload is the 14 bytes from offset 6 and the next marker is at 2
        // + 2 + 16 = 20.
        const int Length = (static_cast<unsigned char>(Jpeg[At + 2]) << 8) |
                           static_cast<unsigned char>(Jpeg[At + 3]);
        if (Code == Marker)
            return Jpeg.mid(At + 4, Length - 2);
        // Entropy-coded data without a length follows the start-of-scan segment, so the walk
        // cannot go on past it.
        if (Code == 0xda)
            break;
        At += 2 + Length;
    }
    return {};
}

// The resource is in every executable that links the library, registered
// before anything of the library has run, and stored as it is.
TEST(PictureResource, IsLinkedInAndStoredUncompressed)
{
    const QResource Resource(ResourcePath);
    ASSERT_TRUE(Resource.isValid());
    EXPECT_EQ(Resource.compressionAlgorithm(), QResource::NoCompression);
    const QByteArray Stored(reinterpret_cast<const char *>(Resource.data()),
                            static_cast<qsizetype>(Resource.size()));
    EXPECT_EQ(Stored, CommittedStream());
}

// A zlib stream (default level header, Adler-32 trailer) of a baseline JFIF
// 1.01 picture of 100 x 51 pixels, YCbCr with 2 x 2 / 1 x 1 / 1 x 1 sampling,
// 96 dpi; inflation stops on the check value, four bytes before the end.
TEST(PictureResource, IsZlibStreamOfTheJfifPicture)
{
    const QResource Resource(ResourcePath);
    ASSERT_TRUE(Resource.isValid());
    // fromRawData does not copy: Bytes refers to the resource's own memory, which must stay
    // registered while it is in use.
    QByteArray Bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(Resource.data()),
                                               static_cast<qsizetype>(Resource.size()));
    ASSERT_GT(Bytes.size(), 6);
    EXPECT_EQ(static_cast<unsigned char>(Bytes[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(Bytes[1]), 0x9c);
    QBuffer In(&Bytes);
    In.open(QIODevice::ReadOnly);
    QBuffer Out;
    Out.open(QIODevice::WriteOnly);
    DecompressStream(In, Out);
    EXPECT_EQ(In.pos(), In.size() - 4);
    const QByteArray Jpeg = Out.data();
    const uLong Adler =
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(Jpeg.constData()),
                static_cast<uInt>(Jpeg.size()));
    // The trailer is big-endian. Padding to eight digits keeps leading zeros: 0x00620062 would
    // otherwise print as 620062 and give three bytes instead of four.
    EXPECT_EQ(Bytes.right(4),
              QByteArray::fromHex(QByteArray::number(quint64(Adler), 16).rightJustified(8, '0')));

    // The payload holds the identifier (5 bytes), version (2), density unit (1) and two big-endian
    // densities (2 each), 12 bytes in all. Unit 1 means dots per inch, and 0x0060 is 96.
    const QByteArray Jfif = Segment(Jpeg, 0xe0);
    ASSERT_GE(Jfif.size(), 12);
    EXPECT_EQ(Jfif.left(5), QByteArray("JFIF\0", 5));
    EXPECT_EQ(Jfif.mid(5, 2), QByteArray("\x01\x01", 2)) << "JFIF 1.01";
    EXPECT_EQ(Jfif.mid(7, 5), QByteArray("\x01\x00\x60\x00\x60", 5)) << "96 x 96 dots per inch";
    const QByteArray Frame = Segment(Jpeg, 0xc0);
    // Six fixed bytes (precision, height, width, component count) come before three bytes per
    // component: id, sampling factors, quantisation table.
    ASSERT_EQ(Frame.size(), 6 + 3 * 3) << "baseline frame with three components";
    EXPECT_EQ(Frame.left(6), QByteArray("\x08\x00\x33\x00\x64\x03", 6))
        << "8 bits, 51 rows, 100 columns";
    // The sampling byte is the second of each entry, so it sits at 7, 10 and 13. Its high half is
    // the horizontal factor and its low half the vertical one.
    EXPECT_EQ(static_cast<unsigned char>(Frame[6 + 1]), 0x22);
    EXPECT_EQ(static_cast<unsigned char>(Frame[9 + 1]), 0x11);
    EXPECT_EQ(static_cast<unsigned char>(Frame[12 + 1]), 0x11);

    const QImage Picture = DecodeJpeg(Jpeg);
    EXPECT_EQ(Picture.size(), QSize(100, 51));
}

// Drawn at natural size at (X, Y): the picture's pixels inside its box,
// the canvas untouched outside it.
TEST(DrawHiddenPicture, DrawsPictureInItsBoxOnly)
{
    // Both images use Format_RGB32, so their pixel values can be compared directly, alpha byte
    // included.
    const QImage Picture =
        DecodeJpeg(Inflate(CommittedStream())).convertToFormat(QImage::Format_RGB32);
    struct TCase {
        int X, Y;
    };
    // The last two positions test clipping. At (-30, -20) only picture columns 30 to 99 and rows
    // 20 to 50 land on the canvas; at (250, 170) only the first 50 columns and 30 rows do.
    for (const TCase &Case : {TCase{10, 13}, TCase{37, 21}, TCase{-30, -20}, TCase{250, 170}}) {
        SCOPED_TRACE(testing::Message() << Case.X << ", " << Case.Y);
        QImage Canvas(300, 200, QImage::Format_RGB32);
        Canvas.fill(Qt::white);
        QPainter Painter(&Canvas);
        DrawHiddenPicture(Painter, Case.X, Case.Y);
        Painter.end();
        const QRect Box(Case.X, Case.Y, 100, 51);
        int Changed = 0;
        for (int Y = 0; Y < Canvas.height(); ++Y)
            for (int X = 0; X < Canvas.width(); ++X) {
                const QRgb Pixel = Canvas.pixel(X, Y);
                if (Box.contains(X, Y)) {
                    ASSERT_EQ(Pixel, Picture.pixel(X - Case.X, Y - Case.Y)) << X << "," << Y;
                    Changed += Pixel != qRgb(255, 255, 255);
                } else {
                    ASSERT_EQ(Pixel, qRgb(255, 255, 255)) << X << "," << Y;
                }
            }
        // If the picture were blank white, the pixel comparisons would pass even with nothing
        // drawn; this count rules that out.
        EXPECT_GT(Changed, 100);
    }
}

TEST(DrawHiddenPicture, MissingResourceRaises)
{
    {
        // The library registers the resource once, on first use; let it.
        QImage Scratch(10, 10, QImage::Format_RGB32);
        QPainter Painter(&Scratch);
        DrawHiddenPicture(Painter, 0, 0);
    }
    // If the library's first use came after this line, its own registration would bring the
    // picture back and the draw below would not raise.
    UnregisterPictureResource();
    ASSERT_FALSE(QResource(ResourcePath).isValid());
    QImage Canvas(120, 60, QImage::Format_RGB32);
    Canvas.fill(Qt::white);
    const QImage Before = Canvas;
    {
        QPainter Painter(&Canvas);
        EXPECT_THROW(DrawHiddenPicture(Painter, 0, 0), EResourceNotFound);
    }
    // The resource is restored before the remaining checks. EXPECT_THROW does not leave the test
    // when it fails, so this line is reached even then.
    RegisterPictureResource();
    EXPECT_EQ(Canvas, Before);
    EXPECT_TRUE(QResource(ResourcePath).isValid());
}

// The flag tells which layer fails: inflation of the stream, or decoding of the bytes that it
// yields.
struct TBadPicture {
    const char *Name;
    QByteArray Stream;
    bool Decompression;  // EDecompressionError rather than EJpegError
};

// Corrupt pictures raise to the caller and draw nothing; they never end the
// process.
TEST(DrawCompressedPicture, CorruptPicturesRaiseAndDrawNothing)
{
    const QByteArray Jpeg = Inflate(CommittedStream());
    // The last two bytes, the end-of-image marker, stay in place, so this differs from a picture
    // that is cut short.
    QByteArray BadScan = Jpeg;
    for (qsizetype I = Jpeg.size() - 600; I < Jpeg.size() - 2; ++I)
        BadScan[I] = static_cast<char>(0xff);
    QByteArray BadFrame = Jpeg;
    // From the marker, the length is at +2, the sample precision at +4, the height at +5 and the
    // width at +7.
    const qsizetype Sof = Jpeg.indexOf(QByteArray("\xff\xc0", 2));
    BadFrame[Sof + 4] = 12;  // 12-bit samples, which this libjpeg does not take
    QByteArray Lossless = Jpeg;
    Lossless[Sof + 1] = static_cast<char>(0xc3);  // a lossless frame, which libjpeg does not decode
    // Pictures passed through Deflate inflate without error, so the JPEG decoder has to refuse
    // them. "header only" keeps the whole 19-byte frame segment and one byte more. "empty" is a
    // valid stream of no bytes, whereas "no stream" has nothing to inflate.
    const TBadPicture Cases[] = {
        {"empty", Deflate(QByteArray(), 15), false},
        {"not a picture", Deflate("just some text, not a picture", 15), false},
        {"picture cut short", Deflate(Jpeg.left(Jpeg.size() / 2), 15), false},
        {"header only", Deflate(Jpeg.left(Sof + 20), 15), false},
        {"bad frame header", Deflate(BadFrame, 15), false},
        {"unsupported process", Deflate(Lossless, 15), false},
        {"broken scan", Deflate(BadScan, 15), false},
        {"stream cut short", CommittedStream().left(CommittedStream().size() / 2), true},
        {"no stream", QByteArray(), true},
    };
    for (const TBadPicture &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        QImage Canvas(120, 60, QImage::Format_RGB32);
        Canvas.fill(Qt::white);
        // The copy shares its pixels with Canvas until something is painted, when Canvas detaches
        // and Before keeps the white original.
        const QImage Before = Canvas;
        QBuffer Source;
        Source.setData(Case.Stream);
        Source.open(QIODevice::ReadOnly);
        QPainter Painter(&Canvas);
        if (Case.Decompression)
            EXPECT_THROW(DrawCompressedPicture(Painter, 5, 5, Source), EDecompressionError);
        else
            EXPECT_THROW(DrawCompressedPicture(Painter, 5, 5, Source), EJpegError);
        Painter.end();
        EXPECT_EQ(Canvas, Before);
    }
}

TEST(DecodeJpeg, DecodesColourAndGreyToRgb)
{
    struct TCase {
        const char *Name;
        int Components;
        bool Progressive;
    };
    // 33 x 17 is no multiple of the 8 or 16 pixel coding blocks, so the right and bottom edges
    // hold partly used blocks, which must not show in the size.
    for (const TCase &Case :
         {TCase{"colour", 3, false}, TCase{"grey", 1, false}, TCase{"progressive", 3, true}}) {
        SCOPED_TRACE(Case.Name);
        const QImage Image = DecodeJpeg(EncodeJpeg(33, 17, Case.Components, Case.Progressive));
        EXPECT_EQ(Image.size(), QSize(33, 17));
        EXPECT_EQ(Image.format(), QImage::Format_RGB888);
    }
    // A greyscale file has one component, so decoding must repeat it in red, green and blue.
    const QImage Grey = DecodeJpeg(EncodeJpeg(8, 8, 1));
    const QColor Pixel = Grey.pixelColor(3, 3);
    EXPECT_EQ(Pixel.red(), Pixel.green());
    EXPECT_EQ(Pixel.green(), Pixel.blue());
}

TEST(DecodeJpeg, RefusesWhatItCannotDecode)
{
    const QByteArray Good = EncodeJpeg(40, 30, 3);
    QByteArray Huge = Good;
    const qsizetype Sof = Good.indexOf(QByteArray("\xff\xc0", 2));
    // Bytes +5 to +8 are the height and width, so both become 0xffff, or 65535, while the scan
    // data still belongs to 40 x 30 pixels.
    Huge[Sof + 5] = Huge[Sof + 6] = Huge[Sof + 7] = Huge[Sof + 8] = static_cast<char>(0xff);
    QByteArray ZeroWidth = Good;
    ZeroWidth[Sof + 7] = ZeroWidth[Sof + 8] = 0;
    struct TCase {
        const char *Name;
        QByteArray Data;
    };
    // These bytes go to DecodeJpeg directly, without a zlib wrapper. The CMYK entry is an intact
    // JPEG, refused for its four components and not for damage.
    const TCase Cases[] = {
        {"empty", QByteArray()},
        {"text", "GIF89a, or not"},
        {"start of image only", "\xff\xd8"},
        {"cut short", Good.left(Good.size() - 40)},
        {"65535 x 65535", Huge},
        {"zero width", ZeroWidth},
        {"CMYK", EncodeJpeg(8, 8, 4)},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_THROW(DecodeJpeg(Case.Data), EJpegError);
    }
    // Every prefix short of the end-of-image marker is refused.
    for (qsizetype Length = 0; Length < Good.size() - 2; Length += 7) {
        // The lengths tried are 0, 7, 14 and so on. The bound leaves out the prefix that lacks
        // only the two-byte end marker, since that one still holds all the scan data.
        SCOPED_TRACE(Length);
        EXPECT_THROW(DecodeJpeg(Good.left(Length)), EJpegError);
    }
}

}  // namespace
