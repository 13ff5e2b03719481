/*
 * Reads the whole library into memory and walks its section headers to each dynamic symbol table,
 * collecting the names that pass the export test. Offsets taken from the file are checked against
 * its size before use, and an entry that fails is skipped. An unreadable file gives no bytes,
 * fails the header read and yields an empty list.
 */
#include "DynamicSymbols.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace vst3test
{
namespace
{
std::vector<char> fileBytes (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// A copy of the record at the offset, or false when it does not lie inside the file.
template <typename Record>
bool readAt (const std::vector<char>& bytes, std::uint64_t offset, Record& record)
{
    // Comparing the offset first keeps the subtraction from wrapping around, and no sum is formed
    // that could overflow.
    if (offset > bytes.size() || bytes.size() - offset < sizeof (Record))
        return false;
    // Copying avoids reading a record through a pointer that may not be aligned for it.
    std::memcpy (&record, bytes.data() + offset, sizeof (Record));
    return true;
}

bool isExported (const Elf64_Sym& symbol)
{
    const auto binding = ELF64_ST_BIND (symbol.st_info);
    // An undefined section index marks a symbol the library imports.
    return symbol.st_shndx != SHN_UNDEF
        && (binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE);
}
} // namespace

std::vector<std::string> exportedSymbols (const std::string& libraryPath)
{
    const auto bytes = fileBytes (libraryPath);
    Elf64_Ehdr header {};
    if (! readAt (bytes, 0, header) || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof (Elf64_Shdr))
        return {};

    const auto section = [&] (std::uint64_t index, Elf64_Shdr& result) {
        return index < header.e_shnum && readAt (bytes, header.e_shoff + index * sizeof (Elf64_Shdr), result);
    };

    std::vector<std::string> names;
    for (std::uint64_t i = 0; i < header.e_shnum; ++i)
    {
        Elf64_Shdr symbols {}, strings {};
        // For a dynamic symbol table, sh_link is the index of the section holding its names.
        if (! section (i, symbols) || symbols.sh_type != SHT_DYNSYM || symbols.sh_entsize != sizeof (Elf64_Sym)
            || ! section (symbols.sh_link, strings) || strings.sh_offset > bytes.size()
            || bytes.size() - strings.sh_offset < strings.sh_size)
            continue;

        // Entry 0 of an ELF symbol table is a reserved null symbol.
        for (std::uint64_t k = 1; k < symbols.sh_size / sizeof (Elf64_Sym); ++k)
        {
            Elf64_Sym symbol {};
            if (! readAt (bytes, symbols.sh_offset + k * sizeof (Elf64_Sym), symbol) || ! isExported (symbol)
                || symbol.st_name >= strings.sh_size)
                continue;
            const char* name = bytes.data() + strings.sh_offset + symbol.st_name;
            // The length limit stops a name without a terminator at the end of the string table.
            names.emplace_back (name, strnlen (name, strings.sh_size - symbol.st_name));
        }
    }
    return names;
}
} // namespace vst3test
