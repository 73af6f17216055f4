/*
 * Checks how a version travels from an ELF file to text: GetBuildCode reads the FileVersion entry
 * of a package note and gives a digit code, and FormatBuildCode turns such a code into dotted
 * form. The input is either an executable linked by the build, reached through the NOTE_PROBE
 * macros, or an image put together in memory, which the fixture writes to disk before reading it
 * back through its path. Unusable input is expected to end in twelve zeros, not in an error,
 * whereas FormatBuildCode raises one for a slice that is no number. The last tests cover the
 * folder part of program paths.
 */
#include <elf.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstddef>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ElfWriter.h"
#include "quonbase.h"

namespace {

const QString Zeros = QStringLiteral("000000000000");

QByteArray ReadFile(const QString &Path)
{
    QFile File(Path);
    // ASSERT_TRUE cannot be used here because it needs a function returning void. After a failed
    // open the test is marked as failed and goes on with an empty array.
    EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << Path.toStdString();
    return File.readAll();
}

// Writes Bytes to a file in a fresh temporary folder and returns the build
// code read from it.
class FileCodes : public testing::Test {
protected:
    // With the default name, a later call in the same test replaces the earlier file, so a
    // returned path shows the newest bytes.
    QString Write(const QByteArray &Bytes, const QString &Name = QStringLiteral("probe"))
    {
        const QString Path = FDir.filePath(Name);
        QFile File(Path);
        EXPECT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
        File.write(Bytes);
        return Path;
    }
    // Write's local QFile is closed, and so flushed, when Write returns. GetBuildCode therefore
    // sees the complete file.
    QString CodeOf(const QByteArray &Bytes) { return GetBuildCode(Write(Bytes)); }

    // GoogleTest builds a new fixture object for each test, so no files carry over between tests.
    // The folder and its contents go away with the object.
    QTemporaryDir FDir;
};

// Executables linked with the version note by the build.
TEST_F(FileCodes, ExecutablesCarryTheirBuildVersion)
{
    // Parts are padded to three digits and joined: 10, 0, 25, 100 becomes 010 000 025 100.
    EXPECT_EQ(GetBuildCode(QStringLiteral(NOTE_PROBE_10_0_25_100)), "010000025100");
    EXPECT_EQ(FormatBuildCode(GetBuildCode(QStringLiteral(NOTE_PROBE_10_0_25_100))), "10.0.25.100");
    EXPECT_EQ(GetBuildCode(QStringLiteral(NOTE_PROBE_PROJECT)), PROJECT_BUILD_CODE);
    EXPECT_EQ(FormatBuildCode(GetBuildCode(QStringLiteral(NOTE_PROBE_PROJECT))),
              PROJECT_VERSION_TEXT);
}

// The note written by the build holds the fixed texts and today's release
// date in the form YYYY-MM-DD.
TEST_F(FileCodes, NoteCarriesTheVersionRecordTexts)
{
    const QByteArray Bytes = ReadFile(QStringLiteral(NOTE_PROBE_10_0_25_100));
    // The texts are searched for in the raw bytes of the file, so the match also depends on the
    // JSON having no blanks around its colons.
    for (const char *Text : {"\"CompanyName\":\"Quon\"", "\"FileDescription\":\"Glimra\"",
                             "\"FileVersion\":\"10.0.25.100\"", "\"ProductName\":\"Glimra\"",
                             "\"ProductVersion\":\"10.0.25.100\"", "\"Comments\":\"\"",
                             "\"InternalName\":\"\"", "\"LegalTrademarks\":\"\"",
                             "\"OriginalFilename\":\"\"", "\"LegalCopyright\":\"Copyright"}) {
        SCOPED_TRACE(Text);
        EXPECT_TRUE(Bytes.contains(Text));
    }
    // Latin-1 maps each byte to one character, so the binary parts of the file cannot upset the
    // conversion. The pattern checks the shape of the date, which keeps the result independent of
    // the day of the build.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\"ReleaseDate\":\"\\d{4}-\\d{2}-\\d{2}\""))
                    .match(QString::fromLatin1(Bytes))
                    .hasMatch());
}

struct TVersionCase {
    const char *Json;
    const char *Code;
};

// What the FileVersion entry of a well-formed note turns into.
TEST_F(FileCodes, VersionTextsTable)
{
    // A version needs exactly four parts of one to five digits, each at most 65535. So 00001
    // passes and gives 001, 000001 fails for its sixth digit, and 70000 fails for its value
    // although it has five digits. Signs, blanks and hex prefixes are refused, as are a value that
    // is no string and JSON that is cut short or followed by other text.
    const TVersionCase Cases[] = {
        {R"({"FileVersion":"10.0.25.100"})", "010000025100"},
        {R"({"FileVersion":"1.2.1.0"})", "001002001000"},
        {R"({"FileVersion":"0.0.0.0"})", "000000000000"},
        {R"({"FileVersion":"999.999.999.999"})", "999999999999"},
        {R"({"FileVersion":"00001.2.3.4"})", "001002003004"},
        // A part above 999 keeps all its digits, as the format writes them.
        {R"({"FileVersion":"65535.0.0.1"})", "65535000000001"},
        {R"({"ProductVersion":"9.9.9.9","FileVersion":"3.4.5.6"})", "003004005006"},
        {R"({"FileVersion":"1.2.3"})", "000000000000"},
        {R"({"FileVersion":"1.2.3.4.5"})", "000000000000"},
        {R"({"FileVersion":"1.2.3.70000"})", "000000000000"},
        {R"({"FileVersion":"65536.0.0.0"})", "000000000000"},
        {R"({"FileVersion":"000001.2.3.4"})", "000000000000"},
        {R"({"FileVersion":"1..3.4"})", "000000000000"},
        {R"({"FileVersion":"-1.2.3.4"})", "000000000000"},
        {R"({"FileVersion":"+1.2.3.4"})", "000000000000"},
        {R"({"FileVersion":" 1.2.3.4"})", "000000000000"},
        {R"({"FileVersion":"1.2.3.4 "})", "000000000000"},
        {R"({"FileVersion":"a.b.c.d"})", "000000000000"},
        {R"({"FileVersion":"0x1.2.3.4"})", "000000000000"},
        {R"({"FileVersion":""})", "000000000000"},
        {R"({"FileVersion":1.2})", "000000000000"},
        {R"({"FileVersion":["1","2","1","0"]})", "000000000000"},
        {R"({"ProductVersion":"1.2.1.0"})", "000000000000"},
        {R"(["FileVersion","1.2.1.0"])", "000000000000"},
        {R"({"FileVersion":"1.2.1.0")", "000000000000"},
        {R"({"FileVersion":"1.2.1.0"} trailing)", "000000000000"},
        {R"()", "000000000000"},
    };
    for (const TVersionCase &Case : Cases) {
        SCOPED_TRACE(Case.Json);
        EXPECT_EQ(CodeOf(PackageElf(Case.Json)), Case.Code);
    }
}

// Files that are no usable carrier of the note.
TEST_F(FileCodes, MalformedFilesGiveZeros)
{
    const QByteArray Json(R"({"FileVersion":"1.2.1.0"})");
    // The hand-made records get the closing NUL as part of their descriptor, so a missing
    // terminator is not what makes them fail.
    const QByteArray JsonZ = Json + QByteArray(1, '\0');
    struct TCase {
        const char *Name;
        QByteArray Bytes;
    };
    QByteArray WrongClass = PackageElf(Json);
    // ELF defines 1 for 32-bit and 2 for 64-bit files, so 7 names no known layout.
    WrongClass[EI_CLASS] = 7;
    QByteArray HeadersBeyondEnd = PackageElf(Json);
    // The cast relies on the image starting with a 64-bit ELF header. The new offset of 1 MiB lies
    // past the end of the small image.
    reinterpret_cast<Elf64_Ehdr *>(HeadersBeyondEnd.data())->e_shoff = 1 << 20;
    QByteArray BadNamesIndex = PackageElf(Json);
    // e_shstrndx selects the section that holds the section names. With a bad index, .note.package
    // cannot be recognised by its name.
    reinterpret_cast<Elf64_Ehdr *>(BadNamesIndex.data())->e_shstrndx = 40;
    // A good note at the front of a section one byte above the 128 KiB cap.
    const QByteArray Note = PackageNote(Json);
    // The padding brings the section to 131073 bytes. The note in front is whole, so the zeros
    // expected here come from the size of the section and not from its content.
    const QByteArray OverCap = ElfWithSection(
        ".note.package", SHT_NOTE, Note + QByteArray(128 * 1024 + 1 - Note.size(), '\0'));
    // The huge sizes sit just below 2^32: in 32-bit arithmetic 0xfffffff0 + 16 wraps to 0, so a
    // bounds check done in that width would let them through. The cut of 7 bytes ends inside the
    // 12-byte note header of three 4-byte words.
    const TCase Cases[] = {
        {"empty file", QByteArray()},
        {"text", "#!/bin/sh\necho 1.2.1.0\n"},
        {"ELF magic only", QByteArray(ELFMAG, SELFMAG)},
        {"unknown ELF class", WrongClass},
        {"section headers beyond the end", HeadersBeyondEnd},
        {"bad section-name index", BadNamesIndex},
        {"note in another section", ElfWithSection(".note.other", SHT_NOTE, PackageNote(Json))},
        {"package section not of note type",
         ElfWithSection(".note.package", SHT_PROGBITS, PackageNote(Json))},
        {"other owner",
         ElfWithSection(".note.package", SHT_NOTE, NoteRecord("GNU", 0xcafe1a7e, JsonZ))},
        {"owner without NUL",
         ElfWithSection(".note.package", SHT_NOTE, NoteRecord("FDO", 0xcafe1a7e, JsonZ, 3))},
        {"other type", ElfWithSection(".note.package", SHT_NOTE, NoteRecord("FDO", 1, JsonZ))},
        {"descriptor size beyond section",
         ElfWithSection(".note.package", SHT_NOTE, NoteRecord("FDO", 0xcafe1a7e, JsonZ, -1, 4096))},
        {"descriptor size huge",
         ElfWithSection(".note.package", SHT_NOTE,
                        NoteRecord("FDO", 0xcafe1a7e, JsonZ, -1, 0xfffffff0))},
        {"name size huge", ElfWithSection(".note.package", SHT_NOTE,
                                          NoteRecord("FDO", 0xcafe1a7e, JsonZ, 0xfffffff0))},
        {"note header cut short",
         ElfWithSection(".note.package", SHT_NOTE, PackageNote(Json).left(7))},
        {"empty note section", ElfWithSection(".note.package", SHT_NOTE, QByteArray())},
        {"note section above the size cap", OverCap},
        {"note section claiming 2 GiB of a short file",
         WithSectionSize(PackageElf(Json), 1u << 31)},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(CodeOf(Case.Bytes), Zeros);
    }
}

// A section that claims 2 GiB, and a file that really is that long (sparse):
// nothing of it is read, and the memory in use does not grow with it.
TEST_F(FileCodes, HugeNoteSectionIsNotRead)
{
    // The cast comes before the shift because 1 << 31 does not fit a positive int.
    const uint64_t Claimed = uint64_t(1) << 31;
    const QString Path =
        Write(WithSectionSize(PackageElf(R"({"FileVersion":"1.2.1.0"})"), Claimed));
    QFile File(Path);
    // The file grows to 64 + 2147483648 + 4096 bytes, more than the section claims. The claim is
    // then no longer refused merely because the file is short, as it is in the table of malformed
    // files.
    ASSERT_TRUE(File.resize(qint64(sizeof(Elf64_Ehdr) + Claimed + 4096)));
    rusage Before{}, After{};
    getrusage(RUSAGE_SELF, &Before);
    EXPECT_EQ(GetBuildCode(Path), Zeros);
    getrusage(RUSAGE_SELF, &After);
    // ru_maxrss is the peak in KiB.
    EXPECT_LT(After.ru_maxrss - Before.ru_maxrss, 16 * 1024);
}

// A note of ours behind another note in the same section is found.
TEST_F(FileCodes, FindsPackageNoteBehindOtherNotes)
{
    // The length of 3 takes in the literal's NUL. As that descriptor does not fill a multiple of
    // four bytes, the reader has to step over padding to reach the next record. The second record
    // has the right owner but another type, so the search must go on past it.
    const QByteArray Section = NoteRecord("GNU", 3, QByteArray(20, 'x')) +
                               NoteRecord("FDO", 7, QByteArray("{}", 3)) +
                               PackageNote(R"({"FileVersion":"7.6.5.4"})");
    EXPECT_EQ(CodeOf(ElfWithSection(".note.package", SHT_NOTE, Section)), "007006005004");
}

// Every prefix of a file is no longer readable, down to the empty file.
TEST_F(FileCodes, TruncatedFilesGiveZeros)
{
    const QByteArray Built = PackageElf(R"({"FileVersion":"4.3.2.1"})");
    // Without this check the zeros below would prove nothing, since an image that was never
    // readable gives them too.
    ASSERT_EQ(CodeOf(Built), "004003002001");
    // The longest prefix lacks just the last byte and must still fail, so the image has to keep
    // something the reader needs at its very end.
    for (qsizetype Length = 0; Length < Built.size(); ++Length) {
        SCOPED_TRACE(Length);
        EXPECT_EQ(CodeOf(Built.left(Length)), Zeros);
    }
    const QByteArray Real = ReadFile(QStringLiteral(NOTE_PROBE_10_0_25_100));
    // 16 bytes hold just the ELF identification and 64 the whole 64-bit header, so these cuts fall
    // at the borders of the first structures.
    for (qsizetype Length :
         {qsizetype(0), qsizetype(16), qsizetype(64), Real.size() / 2, Real.size() - 1}) {
        SCOPED_TRACE(Length);
        EXPECT_EQ(CodeOf(Real.left(Length)), Zeros);
    }
}

// Paths that are no regular file: nothing is opened for long or read.
TEST_F(FileCodes, MissingFilesAndNonFilesGiveZeros)
{
    EXPECT_EQ(GetBuildCode(FDir.filePath(QStringLiteral("missing"))), Zeros);
    EXPECT_EQ(GetBuildCode(QString()), Zeros);
    EXPECT_EQ(GetBuildCode(FDir.path()), Zeros);
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. A
    // reader that opened it that way would hang the test instead of failing it.
    const QString Fifo = FDir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
    EXPECT_EQ(GetBuildCode(Fifo), Zeros);
}

TEST(FormatBuildCode, SlicesToDottedText)
{
    struct TCase {
        const char *Code;
        const char *Text;
    };
    // The code is cut into threes from the left and what follows the twelfth character is ignored.
    // So 65535000000001 is read as 655, 350, 000, 000, and a part above 999 does not come back as
    // it was. The last slice may be shorter: 0010020011 ends in 1.
    const TCase Cases[] = {
        {"001002001000", "1.2.1.0"},  {"010000025100", "10.0.25.100"},
        {"000000000000", "0.0.0.0"},  {"999999999999", "999.999.999.999"},
        {"0010020010009", "1.2.1.0"}, {"65535000000001", "655.350.0.0"},
        {"00100200100", "1.2.1.0"},   {"0010020011", "1.2.1.1"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Code);
        EXPECT_EQ(FormatBuildCode(QString::fromLatin1(Case.Code)), Case.Text);
    }
}

TEST(FormatBuildCode, NonNumericSliceRaises)
{
    struct TCase {
        const char *Code;
        const char *Message;
    };
    // An empty slice is an error: 001002001 leaves nothing for the fourth part. A sign or a blank
    // is refused too, although many integer parsers accept them. The message quotes the first
    // slice that fails.
    const TCase Cases[] = {
        {"", "'' is not a valid integer value"},
        {"00100200", "'' is not a valid integer value"},
        {"001002001", "'' is not a valid integer value"},
        {"00100x001000", "'00x' is not a valid integer value"},
        {"001-02001000", "'-02' is not a valid integer value"},
        {"001 02001000", "' 02' is not a valid integer value"},
        {"abc002001000", "'abc' is not a valid integer value"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Code);
        try {
            FormatBuildCode(QString::fromLatin1(Case.Code));
            // Reached when nothing was thrown. An exception of another type passes the handler and
            // GoogleTest reports it as a failure.
            ADD_FAILURE() << "no error raised";
        } catch (const EIntegerConversionError &Error) {
            EXPECT_STREQ(Error.what(), Case.Message);
        }
    }
}

TEST(GetProgramFolder, CutsAfterLastSlash)
{
    struct TCase {
        const char *Path;
        const char *Folder;
    };
    // The slash stays in the result, so a file name can be appended directly. A path without a
    // slash gives an empty folder.
    const TCase Cases[] = {
        {"/usr/local/bin/glimra", "/usr/local/bin/"},
        {"/glimra", "/"},
        {"relative/dir/glimra", "relative/dir/"},
        {"glimra", ""},
        {"", ""},
        {"/opt/glimra/", "/opt/glimra/"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Path);
        EXPECT_EQ(ExtractProgramFolder(QString::fromLatin1(Case.Path)), Case.Folder);
    }
}

TEST(GetProgramFolder, IsTheFolderOfThisTestExecutable)
{
    const QString Folder = GetProgramFolder();
    ASSERT_TRUE(Folder.endsWith(QLatin1Char('/')));
    // Ties the test to the name of its executable: renaming the build target means changing this
    // text as well.
    EXPECT_TRUE(QFile::exists(Folder + QStringLiteral("build_code_tests")));
}

}  // namespace
