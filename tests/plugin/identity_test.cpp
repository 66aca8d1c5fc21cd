// The module's identity as a host reads it before any instance exists: the
// exported entry points, the factory and its two classes, read through the
// VST3 factory interfaces themselves and through the framework's hosting.
#include "PluginTestSupport.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <cstring>
#include <string>

namespace
{
// Opens the built plug-in binary and compares what its factory reports with literal expected
// values. The fixture loads the module for each of its tests and gives access to the factory,
// while query reaches the factory's newer interfaces. The tests outside the fixture go through
// FindPluginTypes, so the same strings are also checked as a host sees them. Class IDs are
// compared in two forms: fuidText gives a text that is the same on each platform, hex the bytes in
// their stored order.
std::string hex (const Steinberg::TUID id)
{
    // Group size 0 puts no spaces between the bytes, so 16 bytes become 32 digits. They come out
    // in lower case, while the expected literals are in upper case.
    return juce::String::toHexString (id, 16, 0).toUpperCase().toStdString();
}

// A four-character code read big-endian, as the class IDs hold them.
Steinberg::uint32 fourCharCode (const char* code)
{
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended over the higher
    // bytes where char is signed. "Vlmr" gives 0x566C6D72.
    return ((Steinberg::uint32) (unsigned char) code[0] << 24) | ((Steinberg::uint32) (unsigned char) code[1] << 16)
           | ((Steinberg::uint32) (unsigned char) code[2] << 8) | (Steinberg::uint32) (unsigned char) code[3];
}

std::string fuidText (const Steinberg::TUID id)
{
    // Room for 32 hex digits and the terminating zero.
    char text[40] = {};
    Steinberg::FUID::fromTUID (id).toString (text);
    return text;
}

struct ExpectedClass
{
    // Written as fuidText prints it, not in stored byte order.
    const char* fuid;
    const char* category;
};

// The position is the factory's class index: entry i is compared with class i, so reordering
// either side fails. The two IDs differ only in their second word, 9182FAEB against 1234ABCD.
const ExpectedClass expectedClasses[] = {
    { "ABCDEF019182FAEB566C6D7254525836", "Audio Module Class" },
    { "ABCDEF011234ABCD566C6D7254525836", "Component Controller Class" },
};

class PluginIdentity : public testing::Test
{
protected:
    // A failed assertion here keeps the test body from running, so the tests use module->factory()
    // without checking it again.
    void SetUp() override
    {
        ASSERT_TRUE (TarvexModuleBinary().existsAsFile()) << "no module in " << TarvexBundle().getFullPathName();
        module = std::make_unique<Vst3Module> (TarvexModuleBinary());
        ASSERT_NE (module->factory(), nullptr) << module->error();
    }

    template <class Interface>
    Steinberg::IPtr<Interface> query()
    {
        // Yields null when the factory lacks the interface, so callers assert the result before
        // using it. The pointer releases its reference when it goes out of scope.
        return Steinberg::FUnknownPtr<Interface> (module->factory());
    }

    // As a fixture member it outlives the interface pointers held in a test body, which must be
    // released before the module goes.
    std::unique_ptr<Vst3Module> module;
};
}

#if ! JUCE_WINDOWS
TEST_F (PluginIdentity, ModuleExportsTheLinuxEntryPoints)
{
    EXPECT_NE (module->symbol ("GetPluginFactory"), nullptr);
    EXPECT_NE (module->symbol ("ModuleEntry"), nullptr);
    EXPECT_NE (module->symbol ("ModuleExit"), nullptr);
    // The Windows entry points exist only in the Windows build.
    EXPECT_EQ (module->symbol ("InitDll"), nullptr);
    EXPECT_EQ (module->symbol ("ExitDll"), nullptr);
    // Nothing of the engine or of the framework leaks out of the module.
    EXPECT_EQ (module->symbol ("createPluginFilter"), nullptr);
    EXPECT_EQ (module->symbol ("VmLogInfo"), nullptr);
}
#else
TEST_F (PluginIdentity, ModuleExportsTheWindowsEntryPoints)
{
    // Undecorated names: a 32-bit build must not export GetPluginFactory@0.
    EXPECT_NE (module->symbol ("GetPluginFactory"), nullptr);
    EXPECT_NE (module->symbol ("InitDll"), nullptr);
    EXPECT_NE (module->symbol ("ExitDll"), nullptr);
    EXPECT_EQ (module->symbol ("ModuleEntry"), nullptr);
    EXPECT_EQ (module->symbol ("ModuleExit"), nullptr);
    EXPECT_EQ (module->symbol ("createPluginFilter"), nullptr);
    EXPECT_EQ (module->symbol ("VmLogInfo"), nullptr);
}

// Windows hosts are given either the bundle folder or the DLL inside it.
TEST (PluginIdentityOnWindows, BundleFolderAndItsDllBothLoad)
{
    for (const auto& path : { TarvexBundle(), TarvexModuleBinary() })
    {
        juce::OwnedArray<juce::PluginDescription> types;
        juce::String error;
        // A failed search ends the test here, before types[0] is read.
        ASSERT_TRUE (FindPluginTypes (path, types, error)) << path.getFullPathName() << ": " << error;
        EXPECT_EQ (types[0]->name, "Tarvex 6");
    }
}
#endif

TEST_F (PluginIdentity, FactoryInfoNamesTheVendor)
{
    Steinberg::PFactoryInfo info;
    ASSERT_EQ (module->factory()->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Velmar");
    // Equality rather than a bit test: an additional flag would fail too. The literal below pins
    // the number itself, apart from the SDK's name for it.
    EXPECT_EQ (info.flags, Steinberg::PFactoryInfo::kUnicode);
    EXPECT_EQ (info.flags, 16);
}

TEST_F (PluginIdentity, ClassesCarryTheProductsStrings)
{
    auto factory2 = query<Steinberg::IPluginFactory2>();
    auto factory3 = query<Steinberg::IPluginFactory3>();
    ASSERT_TRUE (factory2 != nullptr);
    ASSERT_TRUE (factory3 != nullptr);
    // The loop below asks for exactly the indices 0 and 1.
    ASSERT_EQ (module->factory()->countClasses(), 2);

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (expectedClasses[i].category);

        Steinberg::PClassInfo basic;
        // The same index is read through three generations of class record, and the IDs are
        // compared across them so that they cannot drift apart.
        ASSERT_EQ (module->factory()->getClassInfo (i, &basic), Steinberg::kResultOk);
        EXPECT_STREQ (basic.category, expectedClasses[i].category);
        EXPECT_STREQ (basic.name, "Tarvex 6");
        EXPECT_EQ (basic.cardinality, Steinberg::PClassInfo::kManyInstances);
        EXPECT_EQ (basic.cardinality, 0x7FFFFFFF);

        Steinberg::PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), Steinberg::kResultOk);
        EXPECT_EQ (fuidText (info.cid), expectedClasses[i].fuid);
        EXPECT_EQ (hex (info.cid), hex (basic.cid));
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        EXPECT_STREQ (info.category, expectedClasses[i].category);
        EXPECT_STREQ (info.name, "Tarvex 6");
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_STREQ (info.subCategories, "Fx|Restoration");
        EXPECT_STREQ (info.vendor, "Velmar");
        EXPECT_STREQ (info.version, "6.03");
        // The version text of the SDK the module was built with.
        EXPECT_STREQ (info.sdkVersion, kVstVersionString);
        // Compares six characters only, so the minor version is left open.
        EXPECT_EQ (std::strncmp (info.sdkVersion, "VST 3.", 6), 0) << info.sdkVersion;

        Steinberg::PClassInfoW wide;
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &wide), Steinberg::kResultOk);
        // The cast changes only the pointer type: both sides are 16-bit units.
        EXPECT_EQ (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) wide.name)),
                   "Tarvex 6");
        EXPECT_EQ (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) wide.vendor)),
                   "Velmar");
        EXPECT_STREQ (wide.subCategories, "Fx|Restoration");
        EXPECT_EQ (hex (wide.cid), hex (info.cid));
    }
}

TEST_F (PluginIdentity, ClassIdsAreBuiltFromTheMakerAndPluginCodes)
{
    Steinberg::PClassInfo component, controller;
    ASSERT_EQ (module->factory()->getClassInfo (0, &component), Steinberg::kResultOk);
    ASSERT_EQ (module->factory()->getClassInfo (1, &controller), Steinberg::kResultOk);

    const auto id = Steinberg::FUID::fromTUID (component.cid);
    // The four words are read as numbers, so these expectations hold for either stored byte order.
    EXPECT_EQ (id.getLong1(), 0xABCDEF01u);
    EXPECT_EQ (id.getLong2(), 0x9182FAEBu);
    EXPECT_EQ (id.getLong3(), fourCharCode ("Vlmr"));
    EXPECT_EQ (id.getLong4(), fourCharCode ("TRX6"));
    EXPECT_EQ (Steinberg::FUID::fromTUID (controller.cid).getLong2(), 0x1234ABCDu);

    // The 16 stored bytes follow the platform's order: COM-compatible on
    // Windows, the four words big-endian elsewhere.
#if COM_COMPATIBLE
    EXPECT_EQ (hex (component.cid), "01EFCDAB8291EBFA566C6D7254525836");
    // The first word is stored reversed and the second reversed within each half: 1234ABCD becomes
    // 3412 CDAB. The last eight bytes keep their order.
    EXPECT_EQ (hex (controller.cid), "01EFCDAB3412CDAB566C6D7254525836");
#else
    EXPECT_EQ (hex (component.cid), "ABCDEF019182FAEB566C6D7254525836");
    EXPECT_EQ (hex (controller.cid), "ABCDEF011234ABCD566C6D7254525836");
#endif
}

TEST_F (PluginIdentity, EveryCallReturnsTheSameCountedFactory)
{
    using FactoryFn = Steinberg::IPluginFactory* (*)();
    auto getFactory = reinterpret_cast<FactoryFn> (module->symbol ("GetPluginFactory"));
    ASSERT_NE (getFactory, nullptr);

    auto* first = getFactory();
    auto* second = getFactory();
    EXPECT_EQ (first, module->factory());
    EXPECT_EQ (second, first);

    // Each call added one reference: releasing them counts down by one each.
    const auto afterOne = second->release();
    // release returns the count that remains. Starting from one reference, the two calls make
    // three, and the releases return 2 and then 1.
    const auto afterTwo = first->release();
    EXPECT_EQ (afterOne, afterTwo + 1);
    // The module's own reference must remain, as the fixture still uses the factory.
    EXPECT_GE (afterTwo, 1u);
}

TEST (PluginDescription, HostSeesOneEffectWithTheProductsStrings)
{
    juce::OwnedArray<juce::PluginDescription> types;
    juce::String error;
    ASSERT_TRUE (FindPluginTypes (TarvexBundle(), types, error)) << error;
    // The factory lists two classes, but the controller belongs to the effect and is no plug-in of
    // its own to a host.
    ASSERT_EQ (types.size(), 1);

    const auto& d = *types[0];
    EXPECT_EQ (d.name, "Tarvex 6");
    EXPECT_EQ (d.manufacturerName, "Velmar");
    EXPECT_EQ (d.version, "6.03");
    EXPECT_EQ (d.category, "Fx|Restoration");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}
