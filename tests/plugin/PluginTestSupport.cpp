#include "PluginTestSupport.h"

#include <dlfcn.h>

juce::File TarvexBundle()
{
    return juce::File (TARVEX_VST3_BUNDLE_PATH);
}

juce::File TarvexModuleBinary()
{
    // Contents/<architecture>-linux/<name>.so, as the VST3 bundle layout has it.
    for (const auto& dir : TarvexBundle().getChildFile ("Contents").findChildFiles (juce::File::findDirectories, false, "*-linux"))
        for (const auto& so : dir.findChildFiles (juce::File::findFiles, false, "*.so"))
            return so;
    return {};
}

std::unique_ptr<juce::AudioPluginInstance> LoadTarvex (double sampleRate, int blockSize)
{
    juce::String error;
    auto plugin = LoadPlugin (TarvexBundle(), sampleRate, blockSize, error);
    if (plugin == nullptr)
        ADD_FAILURE() << "cannot load " << TarvexBundle().getFullPathName() << ": " << error;
    return plugin;
}

juce::Array<juce::AudioProcessorParameter*> HostParameters (juce::AudioPluginInstance& plugin)
{
    juce::Array<juce::AudioProcessorParameter*> params;
    for (auto* p : plugin.getParameters())
        if (p != plugin.getBypassParameter())
            params.add (p);
    return params;
}

juce::AudioBuffer<float> TestNoise (int numChannels, int numSamples, int seed)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);
    juce::Random random (seed);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const double w = juce::MathConstants<double>::twoPi * (0.01 + 0.003 * ch);
        auto* x = audio.getWritePointer (ch);
        for (int n = 0; n < numSamples; ++n)
            x[n] = 0.25f * (random.nextFloat() * 2.0f - 1.0f) + 0.5f * (float) std::sin (w * n);
    }
    return audio;
}

Vst3Module::Vst3Module (const juce::File& binary)
{
    handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        failure = "dlopen failed: " + juce::String (dlerror());
        return;
    }

    using EntryFn = bool (*) (void*);
    using FactoryFn = Steinberg::IPluginFactory* (*)();
    auto entry = reinterpret_cast<EntryFn> (symbol ("ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryFn> (symbol ("GetPluginFactory"));
    if (entry == nullptr || getFactory == nullptr)
    {
        failure = "the module does not export ModuleEntry and GetPluginFactory";
        return;
    }
    if (! entry (handle))
    {
        failure = "ModuleEntry returned false";
        return;
    }
    entered = true;

    pluginFactory = getFactory();
    if (pluginFactory == nullptr)
        failure = "GetPluginFactory returned null";
}

Vst3Module::~Vst3Module()
{
    if (pluginFactory != nullptr)
        pluginFactory->release();
    if (entered)
        if (auto exit = reinterpret_cast<bool (*)()> (symbol ("ModuleExit")))
            exit();
    if (handle != nullptr)
        dlclose (handle);
}

void* Vst3Module::symbol (const char* name) const
{
    return handle != nullptr ? dlsym (handle, name) : nullptr;
}
