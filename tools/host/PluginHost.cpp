/*
 * Opens a VST3 module through JUCE's hosting, reports on the instance, sets it up and renders
 * audio through it offline. Loading goes from the path to the module file, then to the types it
 * declares, the first of which becomes the instance. Layout, program and parameters act on that
 * instance, which the caller owns. Rendering prepares it, feeds it blocks, writes the result over
 * the input and releases it, so the layout must be set beforehand.
 */
#include "tools/host/PluginHost.h"

#include <algorithm>
#include <cmath>

namespace
{
bool isIndexText (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789");
}

juce::String channelSetText (const juce::AudioChannelSet& set)
{
    return set.isDisabled() ? juce::String ("disabled") : set.getDescription();
}
}

juce::File VST3ModuleFile (const juce::File& bundleOrBinary)
{
    const bool windows = (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::Windows) != 0;
    if (bundleOrBinary.isDirectory())
    {
        if (! windows)
            return bundleOrBinary;
        // The architecture folder follows the pointer size of this process, as a process can load
        // only a binary of its own width.
        const auto binary = bundleOrBinary.getChildFile ("Contents")
                                .getChildFile (sizeof (void*) == 8 ? "x86_64-win" : "x86-win")
                                .getChildFile (bundleOrBinary.getFileName());
        return binary.existsAsFile() ? binary : bundleOrBinary;
    }

    // <bundle>/Contents/<arch>/<binary>
    const auto archDir = bundleOrBinary.getParentDirectory();
    // Climbs from the binary to the bundle: for Foo.vst3/Contents/x86_64-linux/Foo.so, archDir is
    // x86_64-linux, its parent Contents, and the next one Foo.vst3. The names are tested below, so
    // a binary outside such a tree is returned unchanged.
    const auto bundle = archDir.getParentDirectory().getParentDirectory();
    if (! windows && archDir.getParentDirectory().getFileName() == "Contents"
            && bundle.hasFileExtension (".vst3") && bundle.isDirectory())
        return bundle;
    return bundleOrBinary;
}

bool FindPluginTypes (const juce::File& bundleOrBinary, juce::OwnedArray<juce::PluginDescription>& types,
                      juce::String& error)
{
    if (! bundleOrBinary.exists())
    {
        error = "no such plug-in: " + bundleOrBinary.getFullPathName();
        return false;
    }

    const auto module = VST3ModuleFile (bundleOrBinary);
    juce::VST3PluginFormat format;
    // Adds to types, and success is judged by whether the list holds anything afterwards, so the
    // caller must pass it in empty.
    format.findAllTypesForFile (types, module.getFullPathName());
    if (types.isEmpty())
    {
        error = "no VST3 plug-in found in " + module.getFullPathName();
        return false;
    }
    return true;
}

std::unique_ptr<juce::AudioPluginInstance> LoadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error, juce::PluginDescription* description)
{
    juce::OwnedArray<juce::PluginDescription> types;
    if (! FindPluginTypes (bundle, types, error))
        return nullptr;

    juce::VST3PluginFormat format;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (instance == nullptr)
    {
        if (error.isEmpty())
            error = "could not create an instance of " + types[0]->name;
        return nullptr;
    }

    // Copied by value because types owns the descriptions and deletes them on return.
    if (description != nullptr)
        *description = *types[0];
    return instance;
}

juce::String DescribePlugin (const juce::PluginDescription& d, juce::AudioPluginInstance& plugin)
{
    juce::String text;
    auto line = [&text] (const juce::String& key, const juce::String& value) {
        text << key.paddedRight (' ', 18) << value << "\n";
    };

    line ("name:", d.name);
    line ("descriptive name:", d.descriptiveName);
    line ("manufacturer:", d.manufacturerName);
    line ("version:", d.version);
    line ("category:", d.category);
    line ("format:", d.pluginFormatName);
    line ("file:", d.fileOrIdentifier);
    line ("unique id:", juce::String::toHexString (d.uniqueId).paddedLeft ('0', 8));
    line ("instrument:", d.isInstrument ? "yes" : "no");

    for (int dir = 0; dir < 2; ++dir)
    {
        const bool isInput = dir == 0;
        for (int i = 0; i < plugin.getBusCount (isInput); ++i)
        {
            auto* bus = plugin.getBus (isInput, i);
            line (isInput ? "input bus:" : "output bus:",
                  "\"" + bus->getName() + "\", " + channelSetText (bus->getCurrentLayout()));
        }
    }

    // Asks about a modified copy of the layout, so the instance keeps the one it has.
    line ("mono in place:", plugin.checkBusesLayoutSupported ([&plugin] {
        auto layout = plugin.getBusesLayout();
        layout.getChannelSet (true, 0) = juce::AudioChannelSet::mono();
        layout.getChannelSet (false, 0) = juce::AudioChannelSet::mono();
        return layout;
    }()) ? "supported" : "refused");

    line ("latency:", juce::String (plugin.getLatencySamples()) + " samples");
    line ("tail:", juce::String (plugin.getTailLengthSeconds()) + " s");
    line ("MIDI:", juce::String (plugin.acceptsMidi() ? "in " : "") + (plugin.producesMidi() ? "out" : "")
                       + (plugin.acceptsMidi() || plugin.producesMidi() ? "" : "none"));

    juce::StringArray programs;
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        programs.add (juce::String (i) + " \"" + plugin.getProgramName (i) + "\"");
    line ("programs:", programs.isEmpty() ? juce::String ("none") : programs.joinIntoString (", "));

    const auto& params = plugin.getParameters();
    line ("parameters:", juce::String (params.size()));
    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = params[i];
        juce::String entry;
        // The number printed first is the index that FindParameter accepts in place of a name.
        entry << "  " << juce::String (i).paddedLeft (' ', 3) << "  \"" << p->getName (128) << "\" = "
              << p->getCurrentValueAsText();
        if (p->getLabel().isNotEmpty())
            entry << " " << p->getLabel();
        entry << "  (normalised " << juce::String (p->getValue(), 6) << ", default "
              << juce::String (p->getDefaultValue(), 6) << ", steps " << p->getNumSteps()
              << (p->isAutomatable() ? ", automatable" : "") << (p == plugin.getBypassParameter() ? ", bypass" : "")
              << ")";
        text << entry << "\n";
    }
    return text;
}

// Starts from the current layout so that buses after the first keep their channel sets. The empty
// tests cover a plug-in without an input or output bus, which has no first element to replace.
juce::AudioProcessor::BusesLayout InPlaceLayout (const juce::AudioProcessor& plugin, int numChannels)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono()
                                      : juce::AudioChannelSet::canonicalChannelSet (numChannels);
    auto layout = plugin.getBusesLayout();
    if (! layout.inputBuses.isEmpty())
        layout.inputBuses.getReference (0) = set;
    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = set;
    return layout;
}

bool SetChannels (juce::AudioPluginInstance& plugin, int numChannels)
{
    return plugin.setBusesLayout (InPlaceLayout (plugin, numChannels));
}

// Names are tried before indices, so a parameter called "3" is found ahead of the one at index 3.
// Of equal names the first wins; later ones can be reached by index.
juce::AudioProcessorParameter* FindParameter (juce::AudioPluginInstance& plugin, const juce::String& nameOrIndex)
{
    const auto wanted = nameOrIndex.trim();
    const auto& params = plugin.getParameters();

    for (auto* p : params)
        if (p->getName (1024).trim().equalsIgnoreCase (wanted))
            return p;

    if (isIndexText (wanted))
    {
        const int index = wanted.getIntValue();
        if (index < params.size())
            return params[index];
    }
    return nullptr;
}

bool SetParameter (juce::AudioPluginInstance& plugin, const juce::String& nameOrIndex, const juce::String& value,
                   bool normalised, juce::String& error)
{
    auto* param = FindParameter (plugin, nameOrIndex);
    if (param == nullptr)
    {
        error = "the plug-in has no parameter \"" + nameOrIndex + "\"";
        return false;
    }

    float v;
    if (normalised)
    {
        const auto text = value.trim();
        if (! text.containsOnly ("0123456789.eE+-") || ! text.containsAnyOf ("0123456789"))
        {
            error = "not a number: \"" + value + "\"";
            return false;
        }
        v = (float) text.getDoubleValue();
        if (! (v >= 0.0f && v <= 1.0f))
        {
            error = "a normalised value lies in 0..1: \"" + value + "\"";
            return false;
        }
    }
    else
    {
        v = param->getValueForText (value.trim());
        // Has to precede the clamp: jlimit would let a NaN through and turn positive infinity into
        // 1. A finite result out of range is accepted and clamped, 1.2 to 1.0, whereas the
        // normalised path refuses it.
        if (! std::isfinite (v))
        {
            error = "the plug-in cannot read \"" + value + "\" for \"" + param->getName (128) + "\"";
            return false;
        }
        v = juce::jlimit (0.0f, 1.0f, v);
    }

    // Begin and end must pair up around the change, so nothing may return between them.
    param->beginChangeGesture();
    param->setValueNotifyingHost (v);
    param->endChangeGesture();
    return true;
}

bool SelectProgram (juce::AudioPluginInstance& plugin, const juce::String& indexOrName, juce::String& error)
{
    const auto wanted = indexOrName.trim();
    int index = -1;

    // index doubles as the stop flag: the first matching name ends the loop. Names go before
    // indices here as well, so a program called "2" beats the one at index 2.
    for (int i = 0; i < plugin.getNumPrograms() && index < 0; ++i)
        if (plugin.getProgramName (i).trim().equalsIgnoreCase (wanted))
            index = i;

    if (index < 0 && isIndexText (wanted) && wanted.getIntValue() < plugin.getNumPrograms())
        index = wanted.getIntValue();

    if (index < 0)
    {
        error = "the plug-in has no program \"" + indexOrName + "\" (it has "
                + juce::String (plugin.getNumPrograms()) + ")";
        return false;
    }

    plugin.setCurrentProgram (index);
    return true;
}

void RenderThrough (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, double sampleRate,
                    int blockSize, bool compensateLatency)
{
    RenderThroughBlocks (plugin, audio, sampleRate, blockSize, {}, compensateLatency);
}

// With compensation the plug-in is fed latency extra samples of silence, and its first latency
// output samples are dropped. For 1000 samples, latency 64 and blocks of 512, total is 1064: the
// first block writes samples 0 to 447 from its offset 64, the second 448 to 959, and a last block
// of 40 writes 960 to 999.
void RenderThroughBlocks (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, double sampleRate,
                          int maxBlockSize, const std::vector<int>& blockSizes, bool compensateLatency)
{
    // With 0 a block would have no length, pos would stand still and the loop would not end.
    maxBlockSize = std::max (1, maxBlockSize);
    plugin.prepareToPlay (sampleRate, maxBlockSize);

    const int length = audio.getNumSamples();
    // Read after prepareToPlay, since a plug-in may settle its latency there.
    const int latency = compensateLatency ? std::max (0, plugin.getLatencySamples()) : 0;
    const int total = length + latency;
    const int channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    // Channels of audio beyond this count are left as they were; plug-in channels beyond it get
    // silence and their output is dropped.
    const int keptChannels = std::min (audio.getNumChannels(), channels);

    juce::AudioBuffer<float> block (channels, maxBlockSize);
    juce::MidiBuffer midi;
    size_t nextSize = 0;

    for (int pos = 0; pos < total;)
    {
        int n = maxBlockSize;
        if (! blockSizes.empty())
        {
            // Sizes {64, 1000} with a maximum of 512 give 64, 512, 64 and so on. The lower limit
            // of 1 keeps pos moving.
            n = juce::jlimit (1, maxBlockSize, blockSizes[nextSize]);
            nextSize = (nextSize + 1) % blockSizes.size();
        }
        n = std::min (n, total - pos);

        // Sets the length the plug-in sees to n without new memory, as the buffer was created at
        // the maximum size.
        block.setSize (channels, n, false, false, true);
        // Without this the previous block's output would come back as input wherever no audio is
        // copied in.
        block.clear();
        // Falls to 0 once pos passes the end of the audio; in the 1000-sample case the second
        // block takes 488 and the last none.
        const int fromInput = juce::jlimit (0, n, length - pos);
        for (int ch = 0; ch < keptChannels; ++ch)
            if (fromInput > 0)
                block.copyFrom (ch, 0, audio, ch, pos, fromInput);

        // The plug-in may leave its own MIDI output here, which would otherwise return as input.
        midi.clear();
        plugin.processBlock (block, midi);

        // Output sample pos - latency + i of this block is input sample
        // pos + i; every input sample it overwrites has already been read.
        const int outStart = pos - latency;
        // first skips output that belongs before sample 0, and last stops at the end of audio.
        // With latency 1000 and blocks of 512 the first block has first 1000 and last 512, so
        // nothing of it is kept.
        const int first = std::max (0, -outStart);
        const int last = std::min (n, length - outStart);
        for (int ch = 0; ch < keptChannels; ++ch)
            if (last > first)
                audio.copyFrom (ch, outStart + first, block, ch, first, last - first);

        pos += n;
    }

    plugin.releaseResources();
}
