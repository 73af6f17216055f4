// The parts of quonlib that need neither widgets nor painting: the build code
// read from an ELF file's version note, the program folder and the resource
// loader.
#include "quonbase.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "MyZLib.h"

namespace {

const QString ZeroBuildCode = QStringLiteral("000000000000");

// The package-metadata note: owner "FDO", this type, a JSON object.
constexpr char NoteSection[] = ".note.package";
constexpr char NoteOwner[] = "FDO";
constexpr uint32_t NoteType = 0xcafe1a7e;
// A version note is a few hundred bytes; anything far larger is not ours and
// is not worth parsing.
constexpr size_t MaxNoteJson = 64 * 1024;
// The largest note section read at all: one such note with its headers, and
// room to spare. A section claiming more is refused before anything of it is
// read, so the memory used never grows with what a file claims.
constexpr uint64_t MaxNoteSection = 2 * MaxNoteJson;

// Owns a file descriptor.
class TFileHandle {
public:
    explicit TFileHandle(int Fd) : FFd(Fd) {}
    ~TFileHandle()
    {
        if (FFd >= 0)
            close(FFd);
    }
    TFileHandle(const TFileHandle &) = delete;
    TFileHandle &operator=(const TFileHandle &) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

// Owns a libelf descriptor.
class TElfHandle {
public:
    explicit TElfHandle(Elf *E) : FElf(E) {}
    ~TElfHandle()
    {
        if (FElf != nullptr)
            elf_end(FElf);
    }
    TElfHandle(const TElfHandle &) = delete;
    TElfHandle &operator=(const TElfHandle &) = delete;
    Elf *Get() const { return FElf; }

private:
    Elf *FElf;
};

// The JSON payload of the first FDO package note in the ".note.package"
// section of the ELF file at Path, or an empty array. Every size and offset
// is checked by libelf against the file before it is used.
QByteArray ReadPackageNote(const QString &Path)
{
    if (elf_version(EV_CURRENT) == EV_NONE)
        return {};
    const QByteArray NativePath = QFile::encodeName(Path);
    // O_NONBLOCK keeps a FIFO from blocking the open; only regular files pass.
    TFileHandle File(open(NativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (File.Get() < 0)
        return {};
    struct stat Info;
    if (fstat(File.Get(), &Info) != 0 || !S_ISREG(Info.st_mode))
        return {};
    // ELF_C_READ reads with pread rather than mapping, so a file that shrinks
    // while it is read gives read errors instead of SIGBUS.
    TElfHandle ElfFile(elf_begin(File.Get(), ELF_C_READ, nullptr));
    if (ElfFile.Get() == nullptr || elf_kind(ElfFile.Get()) != ELF_K_ELF)
        return {};
    size_t NamesIndex = 0;
    if (elf_getshdrstrndx(ElfFile.Get(), &NamesIndex) != 0)
        return {};
    for (Elf_Scn *Section = elf_nextscn(ElfFile.Get(), nullptr); Section != nullptr;
         Section = elf_nextscn(ElfFile.Get(), Section)) {
        GElf_Shdr Header;
        if (gelf_getshdr(Section, &Header) == nullptr || Header.sh_type != SHT_NOTE)
            continue;
        const char *Name = elf_strptr(ElfFile.Get(), NamesIndex, Header.sh_name);
        if (Name == nullptr || std::strcmp(Name, NoteSection) != 0)
            continue;
        if (Header.sh_size > MaxNoteSection)
            continue;
        Elf_Data *Data = elf_getdata(Section, nullptr);
        if (Data == nullptr || Data->d_buf == nullptr)
            continue;
        size_t Offset = 0;
        GElf_Nhdr Note;
        size_t NameOffset = 0;
        size_t DescOffset = 0;
        while (Offset < Data->d_size) {
            const size_t Next = gelf_getnote(Data, Offset, &Note, &NameOffset, &DescOffset);
            if (Next == 0)
                break;
            Offset = Next;
            const auto *Bytes = static_cast<const char *>(Data->d_buf);
            if (Note.n_type != NoteType || Note.n_namesz != sizeof NoteOwner ||
                std::memcmp(Bytes + NameOffset, NoteOwner, sizeof NoteOwner) != 0)
                continue;
            if (Note.n_descsz > MaxNoteJson)
                return {};
            QByteArray Json(Bytes + DescOffset, static_cast<qsizetype>(Note.n_descsz));
            // The payload is NUL-terminated and padded with NULs.
            while (!Json.isEmpty() && Json.back() == '\0')
                Json.chop(1);
            return Json;
        }
    }
    return {};
}

// The four parts of a dotted version "a.b.c.d", each a decimal number from 0
// to 65535 written with digits only; false for anything else.
bool ParseFileVersion(const QString &Text, std::array<unsigned, 4> &Parts)
{
    const QStringList Fields = Text.split(QLatin1Char('.'));
    if (Fields.size() != 4)
        return false;
    for (int I = 0; I < 4; ++I) {
        const QString &Field = Fields[I];
        // Five digits hold 65535; more can only be leading zeros or too large.
        if (Field.isEmpty() || Field.size() > 5)
            return false;
        unsigned Value = 0;
        for (QChar C : Field) {
            if (C < QLatin1Char('0') || C > QLatin1Char('9'))
                return false;
            Value = Value * 10 + static_cast<unsigned>(C.unicode() - '0');
        }
        if (Value > 65535)
            return false;
        Parts[I] = Value;
    }
    return true;
}

// A slice of a build code as an unsigned number: digits only.
unsigned ConvertSlice(const QString &Slice)
{
    bool Ok = !Slice.isEmpty();
    unsigned Value = 0;
    for (QChar C : Slice) {
        if (C < QLatin1Char('0') || C > QLatin1Char('9')) {
            Ok = false;
            break;
        }
        Value = Value * 10 + static_cast<unsigned>(C.unicode() - '0');
    }
    if (!Ok)
        throw EIntegerConversionError(Slice);
    return Value;
}

}  // namespace

EIntegerConversionError::EIntegerConversionError(const QString &Text)
    : std::runtime_error(
          QStringLiteral("'%1' is not a valid integer value").arg(Text).toStdString())
{}

QString GetBuildCode(const QString &FileName)
{
    try {
        const QByteArray Json = ReadPackageNote(FileName);
        if (Json.isEmpty())
            return ZeroBuildCode;
        QJsonParseError Error;
        const QJsonDocument Document = QJsonDocument::fromJson(Json, &Error);
        if (Error.error != QJsonParseError::NoError || !Document.isObject())
            return ZeroBuildCode;
        const QJsonValue Version = Document.object().value(QLatin1String("FileVersion"));
        std::array<unsigned, 4> Parts{};
        if (!Version.isString() || !ParseFileVersion(Version.toString(), Parts))
            return ZeroBuildCode;
        return QString::asprintf("%3.3u%3.3u%3.3u%3.3u", Parts[0], Parts[1], Parts[2], Parts[3]);
    } catch (const std::exception &) {
        // Only allocation can throw here; the routine promises a code, not an error.
        return ZeroBuildCode;
    }
}

QString FormatBuildCode(const QString &Code)
{
    const unsigned A = ConvertSlice(Code.mid(0, 3));
    const unsigned B = ConvertSlice(Code.mid(3, 3));
    const unsigned C = ConvertSlice(Code.mid(6, 3));
    const unsigned D = ConvertSlice(Code.mid(9, 3));
    return QString::asprintf("%u.%u.%u.%u", A, B, C, D);
}

QString ExtractProgramFolder(const QString &Path)
{
    const qsizetype Slash = Path.lastIndexOf(QLatin1Char('/'));
    return Slash < 0 ? QString() : Path.left(Slash + 1);
}

QString GetProgramFolder()
{
    const QString Path = QCoreApplication::instance() != nullptr
                             ? QCoreApplication::applicationFilePath()
                             : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return ExtractProgramFolder(Path);
}

bool LoadResourceToMemory(QIODevice &Source, QBuffer &Dest)
{
    try {
        if (!Source.seek(0))
            return false;
        if (!Dest.isOpen() && !Dest.open(QIODevice::ReadWrite))
            return false;
        Dest.buffer().clear();
        if (!Dest.seek(0))
            return false;
        DecompressStream(Source, Dest);
        return true;
    } catch (...) {
        return false;
    }
}
