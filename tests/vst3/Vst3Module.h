#pragma once

// Reads a VST3 module the way a host's scanner does, through the SDK's own factory and component
// interfaces, and hands back plain values. Kept free of SDK and JUCE types so that either side can
// include it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vst3test
{
using ClassId = std::array<std::uint8_t, 16>;

struct FactoryRecord
{
    std::string vendor, url, email;
    std::int32_t flags = 0;
    bool fieldsZeroFilled = false; // every byte after each text's terminator is 0
};

// One class record in one of the factory's three forms; the fields a form lacks stay empty.
struct ClassRecord
{
    ClassId cid {};
    std::int32_t cardinality = 0;
    std::string category, name;
    std::uint32_t classFlags = 0;
    std::string subCategories, vendor, version, sdkVersion;
    bool fieldsZeroFilled = false;
};

struct EventBusRecord
{
    std::string name;
    std::int32_t channelCount = 0;
    std::int32_t busType = -1;   // 0 main, 1 aux
    std::uint32_t flags = 0;
};

struct ProgramListRecord
{
    std::string name;
    std::vector<std::string> programNames;
};

// Converts an identifier as the SDK stores it on Linux (four 32-bit words, each big-endian) to the
// COM-compatible order it has on Windows (first word and the two 16-bit halves of the second
// little-endian, the rest unchanged). The bytes of the words are the same; only their order differs.
ClassId toWindowsByteOrder (const ClassId& linuxOrder);

// The 32-bit word at index 0..3 of an identifier in the Linux order.
std::uint32_t wordOf (const ClassId& linuxOrder, int index);

// dlopen()s the module binary, calls ModuleEntry, then GetPluginFactory; the destructor releases the
// factory, calls ModuleExit and closes the library.
class Vst3Module
{
public:
    explicit Vst3Module (const std::string& binaryPath);
    ~Vst3Module();

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;

    bool isLoaded() const noexcept       { return factory != nullptr; }
    const std::string& loadError() const { return error; }

    bool exports (const char* symbol) const;

    FactoryRecord factoryInfo() const;
    int countClasses() const;
    ClassRecord classInfo (int index) const;        // PClassInfo
    ClassRecord classInfo2 (int index) const;       // PClassInfo2, through IPluginFactory2
    ClassRecord classInfoUnicode (int index) const; // PClassInfoW, through IPluginFactory3
    bool answersFactoryInterface (int version) const; // 1, 2 or 3

    // Creates an instance of the class through the factory asking for IComponent, asks it for the
    // interface, and releases everything again.
    bool componentAnswers (const ClassId& classId, const ClassId& interfaceId) const;

private:
    void* library = nullptr;
    void* factory = nullptr; // Steinberg::IPluginFactory*
    bool entered = false;
    std::string error;
};

// Reads through a host's IComponent pointer (as JUCE's hosting hands it out).
std::vector<EventBusRecord> eventBuses (void* component, bool inputs);
bool componentAnswersInterface (void* component, const ClassId& interfaceId);
bool programList (void* component, ProgramListRecord& result);
} // namespace vst3test
