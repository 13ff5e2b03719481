#include "CpuModel.h"

#include <fstream>

namespace benchsupport
{
namespace
{
std::string trimmed(const std::string& text)
{
    constexpr const char* blanks = " \t\r";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}
} // namespace

std::string cpuModelIn(std::istream& cpuinfo)
{
    // Lines are "key<tabs>: value"; a line without a colon or with an empty value is passed over.
    for (std::string line; std::getline(cpuinfo, line);)
    {
        const auto colon = line.find(':');
        if (colon == std::string::npos || trimmed(line.substr(0, colon)) != "model name")
            continue;
        if (auto value = trimmed(line.substr(colon + 1)); ! value.empty())
            return value;
    }
    return "unknown";
}

std::string cpuModel()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    return cpuModelIn(cpuinfo);
}
} // namespace benchsupport
