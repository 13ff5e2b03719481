// What a VST3 host reads from the module before it creates anything: exports, factory information,
// the class table and the class identifiers, read through the SDK's factory interfaces.

#include "DynamicSymbols.h"
#include "Vst3Module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace vst3test
{
namespace
{
ClassId idFromWindowsBytes (std::initializer_list<std::uint8_t> firstEight)
{
    ClassId id {};
    std::copy (firstEight.begin(), firstEight.end(), id.begin());
    std::memcpy (id.data() + 8, "QrvlQpxa", 8);
    return id;
}

// Identifiers in the order the SDK uses on Windows, as the module's documentation gives them.
const ClassId audioModuleId = idFromWindowsBytes ({ 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA });
const ClassId controllerId = idFromWindowsBytes ({ 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB });
const ClassId processorLinkId = idFromWindowsBytes ({ 0xAB, 0xAB, 0x01, 0x01, 0xCD, 0xAB, 0x01, 0xEF });

ClassId toLinuxByteOrder (const ClassId& windowsOrder)
{
    return toWindowsByteOrder (windowsOrder); // the swap is its own inverse
}

constexpr std::int32_t manyInstances = 0x7FFFFFFF;
constexpr std::int32_t unicodeFlag = 16;

class ModuleIdentity : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { module = new Vst3Module (PEXA_VST3_BINARY); }
    static void TearDownTestSuite() { delete module; module = nullptr; }

    void SetUp() override { ASSERT_TRUE (module->isLoaded()) << module->loadError(); }

    static Vst3Module* module;
};

Vst3Module* ModuleIdentity::module = nullptr;

TEST_F (ModuleIdentity, ExportsTheLinuxEntryPoints)
{
    EXPECT_TRUE (module->exports ("GetPluginFactory"));
    EXPECT_TRUE (module->exports ("ModuleEntry"));
    EXPECT_TRUE (module->exports ("ModuleExit"));
    // Windows' entry points have no meaning in a Linux module.
    EXPECT_FALSE (module->exports ("InitDll"));
    EXPECT_FALSE (module->exports ("ExitDll"));
}

// Anything else the module exported would bind to same-named code of the host or of another
// plug-in loaded into the same process.
TEST_F (ModuleIdentity, ExportsNothingButTheEntryPoints)
{
    auto exported = exportedSymbols (PEXA_VST3_BINARY);
    std::sort (exported.begin(), exported.end());
    const std::vector<std::string> entryPoints { "GetPluginFactory", "ModuleEntry", "ModuleExit" };
    EXPECT_EQ (exported, entryPoints);
}

TEST_F (ModuleIdentity, FactoryInformation)
{
    const auto info = module->factoryInfo();
    EXPECT_EQ (info.vendor, "Quorvel");
    EXPECT_EQ (info.url, "");
    EXPECT_EQ (info.email, "");
    EXPECT_EQ (info.flags, unicodeFlag);
    EXPECT_TRUE (info.fieldsZeroFilled);

    for (int version : { 1, 2, 3 })
        EXPECT_TRUE (module->answersFactoryInterface (version)) << "IPluginFactory" << version;
}

TEST_F (ModuleIdentity, TwoClassesInEveryRecordForm)
{
    ASSERT_EQ (module->countClasses(), 2);

    struct Expected
    {
        const ClassId& id;
        const char* category;
    };

    const Expected classes[] = { { audioModuleId, "Audio Module Class" },
                                 { controllerId, "Component Controller Class" } };

    for (int index = 0; index < 2; ++index)
    {
        const auto& expected = classes[index];
        SCOPED_TRACE ("class " + std::to_string (index));

        const auto plain = module->classInfo (index);
        EXPECT_EQ (toWindowsByteOrder (plain.cid), expected.id);
        EXPECT_EQ (plain.cardinality, manyInstances);
        EXPECT_EQ (plain.category, expected.category);
        EXPECT_EQ (plain.name, "Quorvel Pexa");
        EXPECT_TRUE (plain.fieldsZeroFilled);

        // The extended record and its UTF-16 twin carry the same texts.
        for (const auto& record : { module->classInfo2 (index), module->classInfoUnicode (index) })
        {
            EXPECT_EQ (record.cid, plain.cid);
            EXPECT_EQ (record.cardinality, manyInstances);
            EXPECT_EQ (record.category, expected.category);
            EXPECT_EQ (record.name, "Quorvel Pexa");
            EXPECT_EQ (record.classFlags, 0u);
            EXPECT_EQ (record.subCategories, "Fx|Pitch|Shift");
            EXPECT_EQ (record.vendor, "Quorvel");
            EXPECT_EQ (record.version, "1.0.0");
            // The version of the SDK the module is built with: the one Debian's JUCE bundles.
            EXPECT_EQ (record.sdkVersion, "VST 3.7.2");
            EXPECT_TRUE (record.fieldsZeroFilled);
        }
    }
}

// On Linux the SDK keeps each of the identifier's four 32-bit words big-endian; on Windows the first
// word and the halves of the second are little-endian. The words themselves are the same.
TEST_F (ModuleIdentity, ClassIdentifiersAsWordsAndBytes)
{
    struct Case
    {
        int index;
        std::uint32_t firstWords[2];
        const ClassId& windowsBytes;
    };

    const Case cases[] = { { 0, { 0xABCDEF01, 0x9182FAEB }, audioModuleId },
                           { 1, { 0xABCDEF01, 0x1234ABCD }, controllerId } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("class " + std::to_string (c.index));
        const auto cid = module->classInfo2 (c.index).cid;

        EXPECT_EQ (wordOf (cid, 0), c.firstWords[0]);
        EXPECT_EQ (wordOf (cid, 1), c.firstWords[1]);
        EXPECT_EQ (wordOf (cid, 2), 0x5172766Cu); // "Qrvl"
        EXPECT_EQ (wordOf (cid, 3), 0x51707861u); // "Qpxa"
        EXPECT_EQ (cid, toLinuxByteOrder (c.windowsBytes));
        EXPECT_EQ (0, std::memcmp (cid.data() + 8, "QrvlQpxa", 8));
    }
}

// The component created for the audio module identifier answers the interface through which the
// wrapper's controller reaches its processor; the controller's identifier gives no component.
TEST_F (ModuleIdentity, ComponentAnswersTheProcessorLinkInterface)
{
    EXPECT_TRUE (module->componentAnswers (toLinuxByteOrder (audioModuleId), toLinuxByteOrder (processorLinkId)));
    EXPECT_FALSE (module->componentAnswers (toLinuxByteOrder (audioModuleId), toLinuxByteOrder (controllerId)));
    EXPECT_FALSE (module->componentAnswers (toLinuxByteOrder (controllerId), toLinuxByteOrder (processorLinkId)));
}
} // namespace
} // namespace vst3test
