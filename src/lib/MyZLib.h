// MyZLib: inflates deflate data with a zlib header, a gzip header or no header
// at all from one QIODevice into another, through zlib's callback-driven raw
// inflation (inflateBack).
#pragma once

#include <stdexcept>

#include <QtGlobal>
#include <zlib.h>

class QIODevice;

// Base of this unit's errors; never raised directly.
class EZlibError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised whenever a zlib call returns a negative result code, and for every
// failure that ends up as one (damaged or truncated data, an empty source, a
// short write to the destination). Its message is always "Decompression error".
class EDecompressionError : public EZlibError {
public:
    EDecompressionError();
};

// Inflates the deflate data that starts at Source's current position into
// Dest, writing at Dest's current position in pieces of at most 32,768 bytes.
// A zlib or gzip header in front of the data is recognised and skipped; the
// zlib check value and the gzip trailer are neither read nor verified. On
// success Source stands on the first byte after the deflate data (for a zlib
// stream: on its Adler-32 value). Sources whose bytes lie in memory (QBuffer)
// are inflated in place with no copy; any other source is read in pieces of
// 65,536 bytes. Source must be readable and seekable, Dest writable.
// Raises EDecompressionError on every failure; Source's position is then not
// moved back and Dest keeps what was written before the failure. Both devices
// stay the caller's.
void DecompressStream(QIODevice &Source, QIODevice &Dest);

// The pieces below are used only by DecompressStream and are declared here so
// that they can be tested on their own.

// Header kinds found by DetectStreamHeader.
enum : int { HeaderZlib = 0, HeaderGzip = 1, HeaderNone = 2 };

// Window-bits argument of inflateInit2 for a header kind: 15 (zlib wrapper),
// 31 (gzip wrapper only) or -15 (raw deflate).
int HeaderWindowBits(int Kind);

// Returns Code; raises EDecompressionError when it is negative.
int CheckInflateResult(int Code);

// The unread bytes of Source when they lie in memory (a QBuffer), with their
// count in Count; otherwise nullptr and a Count of 0.
const unsigned char *DirectSourceBytes(QIODevice &Source, qint64 &Count);

// Probes the input of Strm for a zlib header, then for a gzip header. On a
// match the header stays consumed (next_in/avail_in stand behind it) and its
// kind is returned; otherwise the input is left as it was and HeaderNone is
// returned. A header asking for a preset dictionary does not match. Header,
// when given, receives the fields of a gzip header. Raises
// EDecompressionError when zlib cannot be initialised or ended.
int DetectStreamHeader(z_stream &Strm, gz_header *Header = nullptr);
