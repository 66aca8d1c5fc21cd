/*
 * Gives the plug-in tests two ways into the built VST3 bundle: the framework's hosting code, which
 * goes from the bundle path through a cached description to an instance, and Vst3Module, which
 * opens the binary itself and calls its exported functions. Around them are helpers that write
 * preferences and read the log under TestHome(), set parameters, and make and measure audio.
 * Waiting runs the event loop, so it belongs on the message thread. A failed load gives null or a
 * failure text, which the caller has to check before going on.
 */
#include "PluginTestSupport.h"

#include "tests/common/EventLoop.h"
#include "tools/host/HumMeter.h"
#include "tools/host/TestSignal.h"

#include "tests/common/TestPlatform.h"

juce::File TarvexBundle()
{
    return juce::File (TARVEX_VST3_BUNDLE_PATH);
}

juce::File TarvexUserFolder()
{
    return TestHome().getChildFile (kTestUserAppDataInHome).getChildFile ("Velmar").getChildFile ("Tarvex 6");
}

juce::File TarvexPrefsFile()
{
    return TarvexUserFolder().getChildFile ("Tarvex 6 Prefs.xml");
}

juce::File TarvexLogFile()
{
    return TarvexUserFolder().getChildFile ("Tarvex 6 log.txt");
}

// The old file is deleted first because PropertiesFile reads an existing one when constructed, and
// its keys would then survive beside the new values. ASSERT_TRUE leaves only this function, so the
// calling test runs on after a failed save.
void WriteTarvexPrefs (const juce::StringPairArray& values)
{
    TarvexUserFolder().createDirectory();
    TarvexPrefsFile().deleteFile();
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // A negative delay turns off saving by timer, so the file is written by the explicit save()
    // below.
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile prefs (TarvexPrefsFile(), options);
    for (const auto& key : values.getAllKeys())
        prefs.setValue (key, values[key]);
    ASSERT_TRUE (prefs.save()) << "cannot write " << TarvexPrefsFile().getFullPathName();
}

juce::StringArray ReadTarvexLog()
{
    juce::StringArray lines;
    if (TarvexLogFile().existsAsFile())
        TarvexLogFile().readLines (lines);
    // The newline that ends the last line starts no line of its own.
    if (! lines.isEmpty() && lines[lines.size() - 1].isEmpty())
        lines.remove (lines.size() - 1);
    return lines;
}

// Counts lines, not occurrences: a line that holds the text twice adds one.
int CountLinesWith (const juce::StringArray& lines, const juce::String& text)
{
    int n = 0;
    for (const auto& line : lines)
        if (line.contains (text))
            ++n;
    return n;
}

juce::File TarvexModuleBinary()
{
    // Contents/<architecture>-linux/<name>.so or Contents/<architecture>-win/
    // <name>.vst3, as the VST3 bundle layout has it; on Windows the folder of
    // this build's architecture, since one bundle holds both.
#if JUCE_WINDOWS
    const juce::String folder = sizeof (void*) == 8 ? "x86_64-win" : "x86-win";
    const auto binary = TarvexBundle().getChildFile ("Contents").getChildFile (folder).getChildFile (TarvexBundle().getFileName());
    return binary.existsAsFile() ? binary : juce::File();
#else
    // The first .so found in a folder ending in -linux is taken, whatever its architecture; with
    // none, the result is an empty File.
    for (const auto& dir : TarvexBundle().getChildFile ("Contents").findChildFiles (juce::File::findDirectories, false, "*-linux"))
        for (const auto& so : dir.findChildFiles (juce::File::findFiles, false, "*.so"))
            return so;
    return {};
#endif
}

const juce::PluginDescription* TarvexDescription()
{
    // Reading the bundle's types creates and destroys an instance, so it is
    // done once: every later load is one instance and nothing else.
    static std::unique_ptr<juce::PluginDescription> description;
    // Only a success is kept. After a failure the pointer stays null, so the next call searches
    // again and records another failure.
    if (description == nullptr)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        juce::String error;
        if (! FindPluginTypes (TarvexBundle(), types, error))
        {
            ADD_FAILURE() << error;
            return nullptr;
        }
        // Copied because types deletes its elements on return; the copy lives until the program
        // ends, so callers may keep the pointer but must not delete it.
        description = std::make_unique<juce::PluginDescription> (*types[0]);
    }
    return description.get();
}

std::unique_ptr<juce::AudioPluginInstance> LoadTarvex (double sampleRate, int blockSize)
{
    const auto* description = TarvexDescription();
    if (description == nullptr)
        return nullptr;
    juce::String error;
    juce::VST3PluginFormat format;
    auto plugin = format.createInstanceFromDescription (*description, sampleRate, blockSize, error);
    if (plugin == nullptr)
        ADD_FAILURE() << "cannot load " << TarvexBundle().getFullPathName() << ": " << error;
    return plugin;
}

// Leaving out bypass shifts the indices after it: with bypass at 2, entry 2 here is the plug-in's
// parameter 3.
juce::Array<juce::AudioProcessorParameter*> HostParameters (juce::AudioPluginInstance& plugin)
{
    juce::Array<juce::AudioProcessorParameter*> params;
    for (auto* p : plugin.getParameters())
        if (p != plugin.getBypassParameter())
            params.add (p);
    return params;
}

void SetHostValue (juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text)
{
    juce::String error;
    EXPECT_TRUE (SetParameter (plugin, name, text, false, error)) << error;
}

// The condition is called repeatedly and once more at the end, so it should have no side effects.
// Each of the two waits has its own timeout: with 1000 ms the call can take about 2000 ms.
bool WaitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    if (! RunEventLoopUntil (condition, timeoutMs))
        return false;
    // Then until a timer started now has fired. The framework calls its
    // timers in the order they fall due, and the host's parameter timer
    // (1/60 s) falls due twice before one of 40 ms: by then it has passed on
    // what it held, however late the machine delivers the timers.
    struct Tick : juce::Timer
    {
        void timerCallback() override
        {
            stopTimer();
            fired = true;
        }
        bool fired = false;
    } tick;
    tick.startTimer (40);
    RunEventLoopUntil ([&tick] { return tick.fired; }, timeoutMs);
    return condition();
}

juce::AudioBuffer<float> HumSignal (double sampleRate, int numChannels, double seconds)
{
    TestSignalSpec spec;
    spec.sampleRate = sampleRate;
    spec.seconds = seconds;
    spec.numChannels = numChannels;
    spec.mainsHz = 50.0;
    // As an amplitude, -400 dB is a factor of 1e-20, which leaves the hum practically alone in the
    // signal.
    spec.buzzDb = -400.0;
    return MakeTestSignal (spec);
}

// Positive when the hum got weaker: -20 dB before and -60 dB after give 40. The 50 Hz here has to
// match the mains frequency in HumSignal.
double HumDropDb (const juce::AudioBuffer<float>& before, const juce::AudioBuffer<float>& after, double sampleRate)
{
    const auto harmonics = MainsHarmonics (sampleRate, 50.0, 250.0);
    return ToneLevelDb (before, sampleRate, harmonics, 0.4) - ToneLevelDb (after, sampleRate, harmonics, 0.4);
}

// The same arguments give the same samples. Noise within 0.25 plus a sine of 0.5 keeps peaks at or
// below 0.75.
juce::AudioBuffer<float> TestNoise (int numChannels, int numSamples, int seed)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);
    juce::Random random (seed);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        // Cycles per sample, different for each channel: at 48000 Hz channel 0 gets 480 Hz and
        // channel 1 gets 624 Hz.
        const double w = juce::MathConstants<double>::twoPi * (0.01 + 0.003 * ch);
        auto* x = audio.getWritePointer (ch);
        for (int n = 0; n < numSamples; ++n)
            x[n] = 0.25f * (random.nextFloat() * 2.0f - 1.0f) + 0.5f * (float) std::sin (w * n);
    }
    return audio;
}

namespace
{
std::filesystem::path toPath (const juce::File& file)
{
#if JUCE_WINDOWS
    // The wide form keeps characters that a narrow string would lose in the Windows code page.
    return std::filesystem::path (file.getFullPathName().toWideCharPointer());
#else
    return std::filesystem::path (file.getFullPathName().toStdString());
#endif
}
}

Vst3Module::Vst3Module (const juce::File& binary)
    : library (std::make_unique<TestLibrary> (toPath (binary)))
{
    if (! library->isOpen())
    {
        failure = juce::String (library->error());
        return;
    }

    // The module's entry is InitDll on Windows and ModuleEntry (given the
    // library's handle) on Linux; its exit ExitDll or ModuleExit.
    using FactoryFn = Steinberg::IPluginFactory* (*)();
    auto getFactory = reinterpret_cast<FactoryFn> (symbol ("GetPluginFactory"));
#if JUCE_WINDOWS
    auto entry = reinterpret_cast<bool (*)()> (symbol ("InitDll"));
    const char* const entryName = "InitDll";
#else
    auto entry = reinterpret_cast<bool (*) (void*)> (symbol ("ModuleEntry"));
    const char* const entryName = "ModuleEntry";
#endif
    if (entry == nullptr || getFactory == nullptr)
    {
        failure = juce::String ("the module does not export ") + entryName + " and GetPluginFactory";
        return;
    }
#if JUCE_WINDOWS
    const bool entryDone = entry();
#else
    const bool entryDone = entry (library->nativeHandle());
#endif
    if (! entryDone)
    {
        failure = juce::String (entryName) + " returned false";
        return;
    }
    // Set before the factory is asked for, so that the destructor calls the module's exit even
    // when no factory comes back.
    entered = true;

    pluginFactory = getFactory();
    if (pluginFactory == nullptr)
        failure = "GetPluginFactory returned null";
}

// The factory is released before the module's exit runs, since its code and state belong to the
// module. The library member is destroyed after this body, so the exit function can still be
// looked up here.
Vst3Module::~Vst3Module()
{
    if (pluginFactory != nullptr)
        pluginFactory->release();
#if JUCE_WINDOWS
    const char* const exitName = "ExitDll";
#else
    const char* const exitName = "ModuleExit";
#endif
    if (entered)
        if (auto exit = reinterpret_cast<bool (*)()> (symbol (exitName)))
            exit();
}

void* Vst3Module::symbol (const char* name) const
{
    return library != nullptr ? library->symbol (name) : nullptr;
}
