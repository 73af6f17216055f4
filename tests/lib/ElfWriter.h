// Builds small ELF files with one note section, for the build-code tests.
#pragma once

#include <elf.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <QByteArray>

// One note record: owner name (NUL added), type and descriptor, each part
// padded to four bytes. NameSize and DescSize, when not negative, replace
// the sizes written in the header (to make damaged notes).
inline QByteArray NoteRecord(const QByteArray &Owner, uint32_t Type, const QByteArray &Desc,
                             int64_t NameSize = -1, int64_t DescSize = -1)
{
    auto Pad = [](QByteArray Bytes) {
        while (Bytes.size() % 4 != 0)
            Bytes.append('\0');
        return Bytes;
    };
    const QByteArray Name = Owner + QByteArray(1, '\0');
    Elf64_Nhdr Header{};
    Header.n_namesz = static_cast<uint32_t>(NameSize >= 0 ? NameSize : Name.size());
    Header.n_descsz = static_cast<uint32_t>(DescSize >= 0 ? DescSize : Desc.size());
    Header.n_type = Type;
    return QByteArray(reinterpret_cast<const char *>(&Header), sizeof Header) + Pad(Name) +
           Pad(Desc);
}

// The FDO package note with a JSON text (NUL-terminated, as written by the
// build).
inline QByteArray PackageNote(const QByteArray &Json)
{
    return NoteRecord("FDO", 0xcafe1a7e, Json + QByteArray(1, '\0'));
}

// A 64-bit little-endian ELF file with no program headers and three
// sections: the null section, Section (named Name, of type Type, holding
// Contents) and the section-name table.
inline QByteArray ElfWithSection(const QByteArray &Name, uint32_t Type, const QByteArray &Contents)
{
    const QByteArray Names =
        QByteArray(1, '\0') + Name + QByteArray(1, '\0') + ".shstrtab" + QByteArray(1, '\0');
    const uint64_t ContentsOffset = sizeof(Elf64_Ehdr);
    const uint64_t NamesOffset = ContentsOffset + static_cast<uint64_t>(Contents.size());
    uint64_t HeadersOffset = NamesOffset + static_cast<uint64_t>(Names.size());
    HeadersOffset = (HeadersOffset + 7) & ~uint64_t(7);

    Elf64_Ehdr File{};
    std::memcpy(File.e_ident, ELFMAG, SELFMAG);
    File.e_ident[EI_CLASS] = ELFCLASS64;
    File.e_ident[EI_DATA] = ELFDATA2LSB;
    File.e_ident[EI_VERSION] = EV_CURRENT;
    File.e_type = ET_EXEC;
    File.e_machine = EM_X86_64;
    File.e_version = EV_CURRENT;
    File.e_ehsize = sizeof(Elf64_Ehdr);
    File.e_shoff = HeadersOffset;
    File.e_shentsize = sizeof(Elf64_Shdr);
    File.e_shnum = 3;
    File.e_shstrndx = 2;

    Elf64_Shdr Sections[3]{};
    Sections[1].sh_name = 1;
    Sections[1].sh_type = Type;
    Sections[1].sh_flags = SHF_ALLOC;
    Sections[1].sh_offset = ContentsOffset;
    Sections[1].sh_size = static_cast<uint64_t>(Contents.size());
    Sections[1].sh_addralign = 4;
    Sections[2].sh_name = static_cast<uint32_t>(1 + Name.size() + 1);
    Sections[2].sh_type = SHT_STRTAB;
    Sections[2].sh_offset = NamesOffset;
    Sections[2].sh_size = static_cast<uint64_t>(Names.size());
    Sections[2].sh_addralign = 1;

    QByteArray Out(reinterpret_cast<const char *>(&File), sizeof File);
    Out += Contents;
    Out += Names;
    Out.append(static_cast<qsizetype>(HeadersOffset) - Out.size(), '\0');
    Out.append(reinterpret_cast<const char *>(Sections), sizeof Sections);
    return Out;
}

inline QByteArray PackageElf(const QByteArray &Json)
{
    return ElfWithSection(".note.package", SHT_NOTE, PackageNote(Json));
}

// A file made by ElfWithSection whose section header claims Size bytes.
inline QByteArray WithSectionSize(QByteArray File, uint64_t Size)
{
    Elf64_Ehdr Header;
    std::memcpy(&Header, File.constData(), sizeof Header);
    const size_t At = Header.e_shoff + sizeof(Elf64_Shdr) + offsetof(Elf64_Shdr, sh_size);
    std::memcpy(File.data() + At, &Size, sizeof Size);
    return File;
}
