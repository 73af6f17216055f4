// Makes the hidden picture: a 100 x 51 baseline JFIF 1.01 JPEG (YCbCr,
// luminance sampled 2 x 2, chrominance 1 x 1, 96 dpi) of a sunny landscape,
// and the zlib stream of it that the program carries as resource FILE/OEI.
//
//   oei_make <picture.jpg> <picture.z>
//
// Everything is computed with integers, so the output depends only on the
// libjpeg and zlib versions.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

namespace {

constexpr int Width = 100;
constexpr int Height = 51;

struct TRgb {
    int R, G, B;
};

int Square(int V) { return V * V; }

// The landscape: sky getting lighter towards the horizon, a sun with rays,
// a green hill with a small red house, and a yellow path.
TRgb PixelAt(int X, int Y)
{
    const int SunX = 78, SunY = 13;
    const int Dist2 = Square(X - SunX) + Square(Y - SunY);
    // Hill top line: a parabola peaking at x 35.
    const int HillTop = 30 + Square(X - 35) / 90;
    if (Y >= HillTop) {
        // House: walls, roof, door.
        if (X >= 28 && X < 40 && Y >= 26 && Y < 34) {
            if (X >= 32 && X < 36 && Y >= 29)
                return {90, 50, 20};
            return {200, 40, 40};
        }
        // Path from the house down to the bottom left.
        const int PathX = 34 - (Y - 34);
        if (Y >= 34 && X >= PathX - 2 && X <= PathX + 2)
            return {235, 205, 90};
        const int Shade = (Y - HillTop) * 3;
        return {60 - Shade / 2, 170 - Shade, 60 - Shade / 3};
    }
    if (X >= 26 && X < 42 && Y >= 20 && Y < 26 && Y >= 26 - (8 - (X > 34 ? X - 34 : 34 - X))) {
        return {150, 30, 30};
    }
    if (Dist2 <= 8 * 8) {
        // Smiling sun: eyes and mouth.
        if ((Square(X - 75) + Square(Y - 11) <= 1) || (Square(X - 81) + Square(Y - 11) <= 1))
            return {120, 60, 0};
        if (Y == 16 && X >= 75 && X <= 81)
            return {120, 60, 0};
        if (Y == 15 && (X == 74 || X == 82))
            return {120, 60, 0};
        return {255, 215, 40};
    }
    // Rays: alternate wedges around the sun.
    if (Dist2 <= 14 * 14) {
        const int Dx = X - SunX, Dy = Y - SunY;
        const bool Ray = (Dx == 0 || Dy == 0 || Dx == Dy || Dx == -Dy);
        if (Ray)
            return {255, 190, 30};
    }
    return {90 + Y * 3, 150 + Y * 2, 240};
}

std::vector<unsigned char> EncodeJpeg()
{
    std::vector<unsigned char> Rows(static_cast<size_t>(Width) * Height * 3);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) {
            const TRgb C = PixelAt(X, Y);
            unsigned char *P = &Rows[(static_cast<size_t>(Y) * Width + X) * 3];
            P[0] = static_cast<unsigned char>(C.R < 0 ? 0 : C.R > 255 ? 255 : C.R);
            P[1] = static_cast<unsigned char>(C.G < 0 ? 0 : C.G > 255 ? 255 : C.G);
            P[2] = static_cast<unsigned char>(C.B < 0 ? 0 : C.B > 255 ? 255 : C.B);
        }

    jpeg_compress_struct Info;
    jpeg_error_mgr Errors;
    Info.err = jpeg_std_error(&Errors);
    jpeg_create_compress(&Info);
    unsigned char *Out = nullptr;
    unsigned long OutSize = 0;
    jpeg_mem_dest(&Info, &Out, &OutSize);
    Info.image_width = Width;
    Info.image_height = Height;
    Info.input_components = 3;
    Info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, 85, TRUE);
    // jpeg_set_defaults already gives YCbCr with 2 x 2 luminance and 1 x 1
    // chrominance sampling and a JFIF 1.01 marker; stated here as the contract.
    Info.comp_info[0].h_samp_factor = 2;
    Info.comp_info[0].v_samp_factor = 2;
    Info.comp_info[1].h_samp_factor = Info.comp_info[1].v_samp_factor = 1;
    Info.comp_info[2].h_samp_factor = Info.comp_info[2].v_samp_factor = 1;
    Info.write_JFIF_header = TRUE;
    Info.JFIF_major_version = 1;
    Info.JFIF_minor_version = 1;
    Info.density_unit = 1;  // dots per inch
    Info.X_density = 96;
    Info.Y_density = 96;
    Info.dct_method = JDCT_ISLOW;
    Info.optimize_coding = FALSE;
    jpeg_start_compress(&Info, TRUE);
    while (Info.next_scanline < Info.image_height) {
        JSAMPROW Row = &Rows[static_cast<size_t>(Info.next_scanline) * Width * 3];
        jpeg_write_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_compress(&Info);
    std::vector<unsigned char> Result(Out, Out + OutSize);
    jpeg_destroy_compress(&Info);
    std::free(Out);
    return Result;
}

bool WriteFile(const char *Path, const unsigned char *Data, size_t Size)
{
    FILE *F = std::fopen(Path, "wb");
    if (F == nullptr)
        return false;
    const bool Ok = std::fwrite(Data, 1, Size, F) == Size;
    return std::fclose(F) == 0 && Ok;
}

}  // namespace

int main(int Argc, char **Argv)
{
    if (Argc != 3) {
        std::fprintf(stderr, "usage: %s <picture.jpg> <picture.z>\n", Argv[0]);
        return 2;
    }
    const std::vector<unsigned char> Jpeg = EncodeJpeg();
    // Default level: the stream starts with 0x78 0x9C and ends with Adler-32.
    uLongf Size = compressBound(Jpeg.size());
    std::vector<unsigned char> Stream(Size);
    if (compress2(Stream.data(), &Size, Jpeg.data(), Jpeg.size(), Z_DEFAULT_COMPRESSION) != Z_OK) {
        std::fprintf(stderr, "compression failed\n");
        return 1;
    }
    if (!WriteFile(Argv[1], Jpeg.data(), Jpeg.size()) || !WriteFile(Argv[2], Stream.data(), Size)) {
        std::perror("write");
        return 1;
    }
    std::printf("%s: %zu bytes, %s: %lu bytes\n", Argv[1], Jpeg.size(), Argv[2], Size);
    return 0;
}
