// quonbase: the display-free half of the unit quonlib. The build code read
// from an executable's version note, the program folder and the inflation of
// a compressed resource into memory. Needs Qt Core only; quonlib.h adds the
// drawing and desktop half.
#pragma once

#include <stdexcept>

#include <QString>

class QBuffer;
class QIODevice;

// ---------------------------------------------------------------------------
// Version and build code
// ---------------------------------------------------------------------------

// Raised by FormatBuildCode for a slice that is not a decimal integer; the
// message reads "'<slice>' is not a valid integer value".
class EIntegerConversionError : public std::runtime_error {
public:
    explicit EIntegerConversionError(const QString &Text);
};

// The build code of the ELF file FileName: the four parts of the file version
// in its ".note.package" note (owner "FDO", type 0xcafe1a7e, a JSON object
// with "FileVersion": "a.b.c.d"), formatted "%3.3u%3.3u%3.3u%3.3u". The file
// is only read, never loaded. A missing or unreadable file, a file that is
// not ELF, has no such note, a malformed note or JSON, or a version that is
// not four numbers 0-65535 gives "000000000000". Never raises.
QString GetBuildCode(const QString &FileName);

// Dotted version text of a build code: the slices at character positions 1,
// 4, 7 and 10 (three characters each) read as decimal integers, "%u.%u.%u.%u".
// Raises EIntegerConversionError for a slice that is not a decimal integer
// (for instance an empty slice of a code shorter than twelve characters).
QString FormatBuildCode(const QString &Code);

// The folder of the running executable, ending with "/".
QString GetProgramFolder();

// Path cut after its last "/", the separator kept; empty when Path has none.
QString ExtractProgramFolder(const QString &Path);

// ---------------------------------------------------------------------------
// Compressed resource
// ---------------------------------------------------------------------------

// Inflates the whole of Source (from position 0) into Dest, which is emptied
// first (and opened for reading and writing when it is not open). True on
// success; every error gives false and goes no further. After a failure Dest
// holds what was written before it.
bool LoadResourceToMemory(QIODevice &Source, QBuffer &Dest);
