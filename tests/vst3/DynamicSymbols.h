#pragma once

#include <string>
#include <vector>

namespace vst3test
{
// The names a shared library exports: the symbols of its dynamic symbol table that it defines
// itself with global, weak or unique binding, read from the ELF file without loading it. Empty when
// the file is not a 64-bit ELF file with a dynamic symbol table.
std::vector<std::string> exportedSymbols (const std::string& libraryPath);
} // namespace vst3test
