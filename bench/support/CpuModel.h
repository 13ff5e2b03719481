#pragma once

#include <istream>
#include <string>

// The processor model that benchmark figures are printed with: a figure means little without the
// machine it was measured on.
namespace benchsupport
{
// The model name in text laid out as /proc/cpuinfo: the value of the first "model name" line that
// has one, without the white space around it; "unknown" when no line has one (also for a stream
// that cannot be read).
std::string cpuModelIn(std::istream& cpuinfo);

// This machine's, from /proc/cpuinfo.
std::string cpuModel();
} // namespace benchsupport
