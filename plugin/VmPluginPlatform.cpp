#include "plugin/VmPluginPlatform.h"

juce::File VmUserAppDataFolder()
{
    // Only the base: the framework's own default for properties files
    // (~/.config/<name> on Linux) leaves out the maker's folder, so the
    // product builds its paths from this base itself.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File VmCommonAppDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
}

const char* VmPlatformName()
{
#if JUCE_WINDOWS
    return "Windows";
#elif JUCE_MAC
    return "macOS";
#elif JUCE_LINUX
    return "Linux";
#else
    return "unknown";
#endif
}

const char* VmWordSizeText()
{
    return sizeof (void*) == 8 ? "64-bit" : "32-bit";
}

const char* VmArchitectureText()
{
#if JUCE_INTEL
    return "x86";
#elif JUCE_ARM
    return "arm";
#else
    return "unknown";
#endif
}

const char* VmBuildTypeText()
{
#if JUCE_DEBUG
    return "Debug";
#else
    return "Release";
#endif
}

bool VmOpenDocument (const juce::File& document)
{
    return document.existsAsFile() && document.startAsProcess();
}
