/*
 * Loads a plug-in binary, fetches its factory, and copies what the factory and its components
 * report into the plain records of the header. Text goes through textOf and zeroFilled, and
 * interfaces obtained by a query are held in Queried, so their references end with the scope. The
 * factory is kept as a void pointer and cast back by factoryOf. Check isLoaded() before
 * factoryInfo, countClasses, classInfo or componentAnswers, which call through the factory without
 * a null check. The free functions at the end borrow a component pointer and leave the caller's
 * reference alone.
 */
#include "Vst3Module.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <dlfcn.h>

#include <cstring>

namespace vst3test
{
namespace
{
using namespace Steinberg;

// Stops at the terminator or at capacity, whichever comes first, so an unterminated field is never
// read past its end.
std::string toUtf8 (const char16* text, std::size_t capacity)
{
    std::string result;

    for (std::size_t i = 0; i < capacity && text[i] != 0; ++i)
    {
        std::uint32_t c = static_cast<std::uint16_t> (text[i]);

        // A high surrogate consumes the next unit too: d83d de00 gives 0x10000 + (0x3d << 10) +
        // 0x200 = 0x1f600, written below as f0 9f 98 80. The capacity test keeps ++i inside the
        // field.
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < capacity)
            c = 0x10000 + ((c - 0xd800) << 10) + (static_cast<std::uint16_t> (text[++i]) - 0xdc00u);

        if (c < 0x80)
        {
            result += static_cast<char> (c);
        }
        else if (c < 0x800)
        {
            result += static_cast<char> (0xc0 | (c >> 6));
            result += static_cast<char> (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            result += static_cast<char> (0xe0 | (c >> 12));
            result += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
            result += static_cast<char> (0x80 | (c & 0x3f));
        }
        else
        {
            result += static_cast<char> (0xf0 | (c >> 18));
            result += static_cast<char> (0x80 | ((c >> 12) & 0x3f));
            result += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
            result += static_cast<char> (0x80 | (c & 0x3f));
        }
    }

    return result;
}

// Taking the array by reference lets the compiler deduce its capacity, so no caller can pass a
// wrong length. 8-bit text is copied byte for byte; wider text is converted to UTF-8.
template <typename Char, std::size_t capacity>
std::string textOf (const Char (&field)[capacity])
{
    if constexpr (sizeof (Char) == 1)
        return std::string (field, strnlen (field, capacity));
    else
        return toUtf8 (field, capacity);
}

// True when the field is terminated inside its capacity and nothing but zeros follows.
template <typename Char, std::size_t capacity>
bool zeroFilled (const Char (&field)[capacity])
{
    std::size_t i = 0;

    while (i < capacity && field[i] != 0)
        ++i;

    if (i == capacity)
        return false;

    // The records are filled with 0x5a before the factory writes to them, so a factory that copies
    // only "A" and its terminator leaves 0x5a behind and fails here.
    for (; i < capacity; ++i)
        if (field[i] != 0)
            return false;

    return true;
}

ClassId idOf (const TUID& tuid)
{
    ClassId result;
    std::memcpy (result.data(), tuid, result.size());
    return result;
}

// Takes the pointer a query returned and releases it when done.
template <typename Interface>
struct Queried
{
    Interface* ptr = nullptr;

    Queried (FUnknown* source, const TUID iid)
    {
        void* obj = nullptr;

        // A successful query hands over a reference, which the destructor gives back. On failure,
        // or with a null source, ptr stays null and there is nothing to release.
        if (source != nullptr && source->queryInterface (iid, &obj) == kResultOk)
            ptr = static_cast<Interface*> (obj);
    }

    ~Queried()
    {
        if (ptr != nullptr)
            ptr->release();
    }

    // A copy would release the same reference a second time.
    Queried (const Queried&) = delete;
    Queried& operator= (const Queried&) = delete;

    Interface* operator->() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }
};

IPluginFactory* factoryOf (void* p) { return static_cast<IPluginFactory*> (p); }
} // namespace

// Bytes 00 01 02 03 04 05 06 07 become 03 02 01 00 05 04 07 06 and the last eight stay put.
// Applying it twice restores the input.
ClassId toWindowsByteOrder (const ClassId& id)
{
    return { id[3], id[2], id[1], id[0], id[5], id[4], id[7], id[6],
             id[8], id[9], id[10], id[11], id[12], id[13], id[14], id[15] };
}

std::uint32_t wordOf (const ClassId& id, int index)
{
    // Index 1 starts at byte 4; bytes 12 34 56 78 there give 0x12345678. The index is not checked,
    // so it must stay within 0..3.
    const auto* b = id.data() + 4 * index;
    return (std::uint32_t (b[0]) << 24) | (std::uint32_t (b[1]) << 16) | (std::uint32_t (b[2]) << 8) | b[3];
}

Vst3Module::Vst3Module (const std::string& binaryPath)
{
    // RTLD_NOW makes an unresolved symbol fail here with a message instead of at some later call;
    // RTLD_LOCAL keeps the module's symbols from resolving references in libraries loaded
    // afterwards.
    library = dlopen (binaryPath.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        error = dlerror();
        return;
    }

    using EntryFunction = bool (*) (void*);
    using FactoryFunction = IPluginFactory* (PLUGIN_API*) ();

    auto* entry = reinterpret_cast<EntryFunction> (dlsym (library, "ModuleEntry"));

    if (entry == nullptr || ! entry (library))
    {
        error = "ModuleEntry missing or failed";
        return;
    }

    // Set before the factory lookup, so that ModuleExit still balances a successful ModuleEntry
    // when GetPluginFactory is missing or returns null.
    entered = true;
    auto* getFactory = reinterpret_cast<FactoryFunction> (dlsym (library, "GetPluginFactory"));

    if (getFactory == nullptr)
    {
        error = "GetPluginFactory missing";
        return;
    }

    factory = getFactory();

    if (factory == nullptr)
        error = "GetPluginFactory returned null";
}

// The order matters: release() runs code inside the module, so it comes before ModuleExit, and
// dlclose may unmap that code, so it comes last. Each step is guarded separately because the
// constructor can stop after any of its stages.
Vst3Module::~Vst3Module()
{
    if (factory != nullptr)
        factoryOf (factory)->release();

    if (entered)
        if (auto* exitFunction = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
            exitFunction();

    if (library != nullptr)
        dlclose (library);
}

bool Vst3Module::exports (const char* symbol) const
{
    // Needs only the opened library, so it also answers when the entry call or the factory failed.
    return library != nullptr && dlsym (library, symbol) != nullptr;
}

FactoryRecord Vst3Module::factoryInfo() const
{
    PFactoryInfo info;
    std::memset (static_cast<void*> (&info), 0x5a, sizeof (info)); // any byte the factory leaves alone shows up

    FactoryRecord result;

    // On failure the caller gets a default record, with empty texts and fieldsZeroFilled false.
    if (factoryOf (factory)->getFactoryInfo (&info) != kResultOk)
        return result;

    result.vendor = textOf (info.vendor);
    result.url = textOf (info.url);
    result.email = textOf (info.email);
    result.flags = info.flags;
    result.fieldsZeroFilled = zeroFilled (info.vendor) && zeroFilled (info.url) && zeroFilled (info.email);
    return result;
}

int Vst3Module::countClasses() const
{
    return factoryOf (factory)->countClasses();
}

bool Vst3Module::answersFactoryInterface (int version) const
{
    const auto check = [this] (const TUID iid)
    {
        // The temporary releases its reference at the end of this statement; only the yes or no
        // leaves the lambda.
        return static_cast<bool> (Queried<FUnknown> (factoryOf (factory), iid));
    };

    switch (version)
    {
        case 1: return check (INLINE_UID_OF (IPluginFactory));
        case 2: return check (INLINE_UID_OF (IPluginFactory2));
        case 3: return check (INLINE_UID_OF (IPluginFactory3));
        default: return false;
    }
}

ClassRecord Vst3Module::classInfo (int index) const
{
    PClassInfo info;
    std::memset (static_cast<void*> (&info), 0x5a, sizeof (info));
    ClassRecord result;

    if (factoryOf (factory)->getClassInfo (index, &info) != kResultOk)
        return result;

    result.cid = idOf (info.cid);
    result.cardinality = info.cardinality;
    result.category = textOf (info.category);
    result.name = textOf (info.name);
    result.fieldsZeroFilled = zeroFilled (info.category) && zeroFilled (info.name);
    return result;
}

// The extended class record, in 8-bit (PClassInfo2) or UTF-16 (PClassInfoW) form.
template <typename Info>
ClassRecord extendedRecordOf (const Info& info)
{
    ClassRecord result;
    result.cid = idOf (info.cid);
    result.cardinality = info.cardinality;
    result.category = textOf (info.category);
    result.name = textOf (info.name);
    result.classFlags = info.classFlags;
    // textOf picks the conversion field by field, since PClassInfoW mixes 8-bit fields such as
    // this one with UTF-16 ones such as the vendor.
    result.subCategories = textOf (info.subCategories);
    result.vendor = textOf (info.vendor);
    result.version = textOf (info.version);
    result.sdkVersion = textOf (info.sdkVersion);
    result.fieldsZeroFilled = zeroFilled (info.category) && zeroFilled (info.name)
                           && zeroFilled (info.subCategories) && zeroFilled (info.vendor)
                           && zeroFilled (info.version) && zeroFilled (info.sdkVersion);
    return result;
}

ClassRecord Vst3Module::classInfo2 (int index) const
{
    Queried<IPluginFactory2> factory2 (factoryOf (factory), INLINE_UID_OF (IPluginFactory2));
    ClassRecord result;

    // A factory without the extended interface yields the same default record as a failed call;
    // answersFactoryInterface tells the two apart.
    if (! factory2)
        return result;

    PClassInfo2 info;
    std::memset (static_cast<void*> (&info), 0x5a, sizeof (info));

    if (factory2->getClassInfo2 (index, &info) != kResultOk)
        return result;

    return extendedRecordOf (info);
}

ClassRecord Vst3Module::classInfoUnicode (int index) const
{
    Queried<IPluginFactory3> factory3 (factoryOf (factory), INLINE_UID_OF (IPluginFactory3));
    ClassRecord result;

    if (! factory3)
        return result;

    PClassInfoW info;
    std::memset (static_cast<void*> (&info), 0x5a, sizeof (info));

    if (factory3->getClassInfoUnicode (index, &info) != kResultOk)
        return result;

    return extendedRecordOf (info);
}

bool Vst3Module::componentAnswers (const ClassId& classId, const ClassId& interfaceId) const
{
    TUID cid;
    std::memcpy (cid, classId.data(), sizeof (cid));
    void* obj = nullptr;

    if (factoryOf (factory)->createInstance (cid, INLINE_UID_OF (Vst::IComponent), &obj) != kResultOk || obj == nullptr)
        return false;

    auto* component = static_cast<Vst::IComponent*> (obj);
    // Asked before release(), which may destroy the instance. The component is never initialised
    // here, so the answer reflects queryInterface on a freshly created object.
    const auto answered = componentAnswersInterface (component, interfaceId);
    component->release();
    return answered;
}

std::vector<EventBusRecord> eventBuses (void* componentPointer, bool inputs)
{
    // The void pointer carries no type, so it must have been made from an IComponent pointer; a
    // pointer to another interface of the same object would not do.
    auto* component = static_cast<Vst::IComponent*> (componentPointer);
    const auto direction = inputs ? Vst::kInput : Vst::kOutput;
    std::vector<EventBusRecord> result;

    for (int32 i = 0; i < component->getBusCount (Vst::kEvent, direction); ++i)
    {
        Vst::BusInfo info {};

        // A bus that gives no info is skipped, so positions in the result match bus indices only
        // when every call succeeds.
        if (component->getBusInfo (Vst::kEvent, direction, i, info) != kResultOk)
            continue;

        result.push_back ({ textOf (info.name), info.channelCount, info.busType, info.flags });
    }

    return result;
}

bool componentAnswersInterface (void* componentPointer, const ClassId& interfaceId)
{
    TUID iid;
    std::memcpy (iid, interfaceId.data(), sizeof (iid));
    return static_cast<bool> (Queried<FUnknown> (static_cast<Vst::IComponent*> (componentPointer), iid));
}

bool programList (void* componentPointer, ProgramListRecord& result)
{
    Queried<Vst::IUnitInfo> units (static_cast<Vst::IComponent*> (componentPointer), INLINE_UID_OF (Vst::IUnitInfo));

    // Exactly one program list is accepted; a component with none or several returns false and
    // leaves result untouched.
    if (! units || units->getProgramListCount() != 1)
        return false;

    Vst::ProgramListInfo info {};

    if (units->getProgramListInfo (0, info) != kResultOk)
        return false;

    result.name = textOf (info.name);
    // Lets the caller reuse a record without names from an earlier call piling up.
    result.programNames.clear();

    for (int32 i = 0; i < info.programCount; ++i)
    {
        Vst::String128 name {};

        // One failing name fails the whole call, with the names read so far still in result, so
        // use it only after true.
        if (units->getProgramName (info.id, i, name) != kResultOk)
            return false;

        result.programNames.push_back (textOf (name));
    }

    return true;
}
} // namespace vst3test
