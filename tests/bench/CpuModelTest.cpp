// The CPU model that the benchmarks print, read from text laid out as /proc/cpuinfo, including the
// lines it has to pass over.
#include "CpuModel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{
std::string modelIn(const std::string& text)
{
    std::istringstream cpuinfo(text);
    return benchsupport::cpuModelIn(cpuinfo);
}

TEST(CpuModel, IsTheFirstModelNameWithAValue)
{
    struct Case
    {
        const char* cpuinfo;
        const char* model;
    };
    const Case cases[] = {
        { "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC 7B13\nmodel name\t: Other\n", "AMD EPYC 7B13" },
        { "model name\t:Cortex-A76\n", "Cortex-A76" },                    // a colon without a space
        { "model name  :   Spaced  Out \t\r\n", "Spaced  Out" },           // blanks around, not inside
        { "model name\nmodel name\t: Second\n", "Second" },                // a line without a colon
        { "model name\t:\nmodel name\t:  \nmodel name\t: Third\n", "Third" }, // empty values
        { "model name\t:\n", "unknown" },
        { "processor\t: 0\nCPU implementer\t: 0x41\nmodel\t\t: 85\n", "unknown" }, // no model name line
        { "cpu model\t: Not this\nmodel names\t: Nor this\n", "unknown" },
        { "", "unknown" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(modelIn(c.cpuinfo), c.model) << c.cpuinfo;
}

TEST(CpuModel, AFileThatCannotBeReadGivesUnknown)
{
    std::ifstream missing("/nonexistent/cpuinfo");
    EXPECT_EQ(benchsupport::cpuModelIn(missing), "unknown");
    EXPECT_FALSE(benchsupport::cpuModel().empty());
}
} // namespace
