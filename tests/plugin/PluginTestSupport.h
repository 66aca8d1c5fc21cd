// What the plug-in tests share: the built bundle, instances loaded from it
// through the framework's VST3 hosting as a host application loads them, and
// the module opened directly to read its factory. The tests run on the main
// thread, which PluginTestMain makes the framework's message thread.
#pragma once

#include "TestHome.h"
#include "tools/host/PluginHost.h"
#include "tools/host/PluginState.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class TestLibrary;

// "Tarvex 6.vst3" as the build made it.
juce::File TarvexBundle();


// The plug-in's per-user folder under TestHome() (.config/Velmar/Tarvex 6 on
// Linux, AppData\Roaming\Velmar\Tarvex 6 on Windows)
// and its preferences and log files there.
juce::File TarvexUserFolder();
juce::File TarvexPrefsFile();
juce::File TarvexLogFile();

// Replaces the preferences file with exactly these keys and values, written
// as the framework writes a properties file.
void WriteTarvexPrefs (const juce::StringPairArray& values);

// The log file's lines; none when there is no file.
juce::StringArray ReadTarvexLog();

// How many of lines contain text.
int CountLinesWith (const juce::StringArray& lines, const juce::String& text);

// The shared library inside the bundle for this machine.
juce::File TarvexModuleBinary();

// The bundle's plug-in type, read once per test program.
const juce::PluginDescription* TarvexDescription();

// A new instance of the bundle's plug-in, created as a host creates one;
// adds a test failure and returns null when it cannot be loaded.
std::unique_ptr<juce::AudioPluginInstance> LoadTarvex (double sampleRate = 48000.0, int blockSize = 512);

// The host parameters: the instance's parameters less its bypass parameter.
juce::Array<juce::AudioProcessorParameter*> HostParameters (juce::AudioPluginInstance& plugin);

// Sets a host parameter found by name from a value text, as a host's
// generic editor does; adds a test failure when that is refused.
void SetHostValue (juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text);

// Polls condition every few milliseconds until it holds or timeoutMs have
// passed, running the host's timers meanwhile as a host's event loop does;
// returns its last result. Once the condition holds the timers run on until
// the host's parameter timer has delivered what it queued on the way. For
// what the plug-in tells the host from its own message thread (the side of
// the bypass / enable pair the host did not write). The time is only a bound
// for a condition that never comes: a loaded machine may take long.
bool WaitUntil (const std::function<bool()>& condition, int timeoutMs = 60000);

// Programme tones over 50 Hz hum (the fundamental and four harmonics, no
// buzz), seconds long.
juce::AudioBuffer<float> HumSignal (double sampleRate, int numChannels, double seconds);

// How far the five hum harmonics of HumSignal fell from before to after, in
// dB (positive for less hum), leaving out the first 0.4 s.
double HumDropDb (const juce::AudioBuffer<float>& before, const juce::AudioBuffer<float>& after, double sampleRate);

// Noise and tones in every channel, different in each; reproducible by seed.
juce::AudioBuffer<float> TestNoise (int numChannels, int numSamples, int seed);

// The module opened with the platform's loader and entered as a host enters
// it (ModuleEntry on Linux, InitDll on Windows), with one reference to its
// factory. The destructor releases the factory, leaves the module
// (ModuleExit, ExitDll) and closes it.
class Vst3Module
{
public:
    explicit Vst3Module (const juce::File& binary);
    ~Vst3Module();

    // Null when the module has no such exported symbol.
    void* symbol (const char* name) const;

    // Null when the module could not be opened or entered; error() says why.
    Steinberg::IPluginFactory* factory() const { return pluginFactory; }
    const juce::String& error() const { return failure; }

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;

private:
    std::unique_ptr<TestLibrary> library;
    bool entered = false;
    Steinberg::IPluginFactory* pluginFactory = nullptr;
    juce::String failure;
};
