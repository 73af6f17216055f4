// Small helpers of the resampler tests: images from rows of values, hex grids.
#pragma once

#include <QImage>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "filter_internal.h"

namespace filtertest {

using TRows = std::vector<std::vector<int>>;

inline QImage::Format FormatOf(int Channels)
{
    return Channels == 3 ? QImage::Format_BGR888 : QImage::Format_Indexed8;
}

// 256 colours that differ from every grey ramp, so a copied table is recognisable.
inline QList<QRgb> DistinctColorTable()
{
    QList<QRgb> Table;
    for (int I = 0; I < 256; ++I)
        Table.append(qRgb(I, 255 - I, (I * 37) & 255));
    return Table;
}

// An 8-bit (Channels 1) or 24-bit (Channels 3) image in which every channel of pixel
// (x, y) is Rows[y][x]; 8-bit images carry DistinctColorTable().
inline QImage ImageFromRows(const TRows &Rows, int Channels)
{
    const int H = static_cast<int>(Rows.size());
    const int W = H > 0 ? static_cast<int>(Rows[0].size()) : 0;
    QImage Image(W, H, FormatOf(Channels));
    if (Channels == 1)
        Image.setColorTable(DistinctColorTable());
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            for (int Ch = 0; Ch < Channels; ++Ch)
                Image.scanLine(Y)[X * Channels + Ch] = static_cast<uint8_t>(Rows[Y][X]);
    return Image;
}

inline TRows Transposed(const TRows &Rows)
{
    TRows Out(Rows.empty() ? 0 : Rows[0].size(), std::vector<int>(Rows.size()));
    for (size_t Y = 0; Y < Rows.size(); ++Y)
        for (size_t X = 0; X < Rows[Y].size(); ++X)
            Out[X][Y] = Rows[Y][X];
    return Out;
}

inline int ChannelsOf(const QImage &Image)
{
    return Image.format() == QImage::Format_BGR888     ? 3
           : Image.format() == QImage::Format_Indexed8 ? 1
                                                       : 0;
}

// The pixel bytes of an 8-bit or 24-bit image, one line a row, pixels separated by
// spaces, without row padding.
inline std::string HexGrid(const QImage &Image)
{
    const int Channels = ChannelsOf(Image);
    std::string Out;
    char Byte[3];
    for (int Y = 0; Y < Image.height(); ++Y) {
        const uint8_t *Row = Image.constScanLine(Y);
        for (int X = 0; X < Image.width(); ++X) {
            if (X > 0)
                Out += ' ';
            for (int Ch = 0; Ch < Channels; ++Ch) {
                std::snprintf(Byte, sizeof Byte, "%02x", Row[X * Channels + Ch]);
                Out += Byte;
            }
        }
        Out += '\n';
    }
    return Out;
}

// The bytes of every row up to its last pixel, padding left out.
inline std::vector<uint8_t> PixelBytes(const QImage &Image)
{
    std::vector<uint8_t> Out;
    const qsizetype RowBytes = (qsizetype(Image.width()) * Image.depth() + 7) / 8;
    for (int Y = 0; Y < Image.height(); ++Y)
        Out.insert(Out.end(), Image.constScanLine(Y), Image.constScanLine(Y) + RowBytes);
    return Out;
}

inline const char *KernelName(TFilterKernel Kernel)
{
    switch (Kernel) {
    case TFilterKernel::Auto:
        return "Auto";
    case TFilterKernel::Ref:
        return "Ref";
    case TFilterKernel::Scalar:
        return "Scalar";
    case TFilterKernel::Avx2:
        return "Avx2";
    case TFilterKernel::Avx512:
        return "Avx512";
    }
    return "?";
}

}  // namespace filtertest

// Names the kernel in gtest's parameter listings (found by argument-dependent lookup).
inline void PrintTo(TFilterKernel Kernel, std::ostream *Out)
{
    *Out << filtertest::KernelName(Kernel);
}
