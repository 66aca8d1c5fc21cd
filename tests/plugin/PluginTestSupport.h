// What the plug-in tests share: the built bundle, instances loaded from it
// through the framework's VST3 hosting as a host application loads them, and
// the module opened directly to read its factory. The tests run on the main
// thread, which PluginTestMain makes the framework's message thread.
#pragma once

#include "tools/host/PluginHost.h"
#include "tools/host/PluginState.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <gtest/gtest.h>

#include <memory>

// "Tarvex 6.vst3" as the build made it.
juce::File TarvexBundle();

// The home folder of this test program, a fresh temporary folder that HOME
// points at while the tests run: the plug-in's per-user files appear under
// TestHome()/.config.
juce::File TestHome();

// The shared library inside the bundle for this machine.
juce::File TarvexModuleBinary();

// A new instance of the bundle's plug-in, created as a host creates one;
// adds a test failure and returns null when it cannot be loaded.
std::unique_ptr<juce::AudioPluginInstance> LoadTarvex (double sampleRate = 48000.0, int blockSize = 512);

// The host parameters: the instance's parameters less its bypass parameter.
juce::Array<juce::AudioProcessorParameter*> HostParameters (juce::AudioPluginInstance& plugin);

// Noise and tones in every channel, different in each; reproducible by seed.
juce::AudioBuffer<float> TestNoise (int numChannels, int numSamples, int seed);

// The module opened with the platform's loader and entered as a host enters
// it (ModuleEntry), with one reference to its factory. The destructor
// releases the factory, leaves the module (ModuleExit) and closes it.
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
    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* pluginFactory = nullptr;
    juce::String failure;
};
