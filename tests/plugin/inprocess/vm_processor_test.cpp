// The processor in this process, where what no host reaches can be watched:
// processBlock allocating and locking nothing, a failed re-creation of the
// chain, the operations the editor and the preset manager use, the mirror of
// the enable and the bypass, and the preference accessors.
#include "TestHome.h"
#include "tests/common/CountingMalloc.h"
#include "tests/common/EventLoop.h"

#include "dsp/FxUIParam.h"
#include "dsp/VmLog.h"
#include "plugin/TrxProcessor.h"
#include "plugin/TrxProcessorConfig.h"
#include "plugin/VmParameter.h"
#include "restoration/VmRestC.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

// Every allocation (tests/common/CountingMalloc.h) and mutex lock of this
// program passes through here, so a test can count those its own thread
// makes inside a window.
namespace
{
// The gate, the watched thread and both counters are shared by the replaced functions below and by
// Watch, which sets all four. They are atomics because any thread of the process can enter the
// hooks while a test thread opens or closes a window.
std::atomic<bool> watching { false };
std::atomic<pthread_t> watchedThread {};
std::atomic<long> allocations { 0 };
std::atomic<long> locks { 0 };

bool watched()
{
    return watching.load (std::memory_order_relaxed) && pthread_equal (pthread_self(), watchedThread.load()) != 0;
}
}

void CountAllocation (void*)
{
    if (watched())
        allocations.fetch_add (1, std::memory_order_relaxed);
}

#if TARVEX_COUNTS_ALLOCATIONS
extern "C" {
// glibc's own lock under its internal name, which is exported only with a
// version tag.
int realMutexLock (pthread_mutex_t*);
__asm__ (".symver realMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");

// Counts the attempt before waiting, so a lock is noted whether or not it was contended.
int pthread_mutex_lock (pthread_mutex_t* m)
{
    if (watched())
        locks.fetch_add (1, std::memory_order_relaxed);
    return realMutexLock (m);
}
}
#endif

namespace
{
// Opens a counting window for the calling thread and closes it at the end of the scope. The
// counters keep their values after that, until the next Watch zeroes them, so a test may read them
// once the window is shut. Windows must not nest: an inner one would wipe the outer's counts and
// end its watching.
class Watch
{
public:
    Watch()
    {
        allocations = 0;
        locks = 0;
        watchedThread = pthread_self();
        // Set last: by now the counters are zero and the thread is stored, so no hook can compare
        // against the thread of an earlier window.
        watching = true;
    }
    ~Watch() { watching = false; }
};

// A container whose CreateEffect can be made to fail, as one does when
// memory runs out.
class FlakyRestC : public VmRestC
{
public:
    bool CreateEffect (VmfxContext* context) override
    {
        // The flag is read at each call, so one container can create its chain, refuse the next
        // time and work again after that.
        return refuse ? false : VmRestC::CreateEffect (context);
    }
    bool refuse = false;
};

class FlakyConfig : public TrxProcessorConfig
{
public:
    explicit FlakyConfig (bool refuseFromTheStart = false) : refuse (refuseFromTheStart) {}
    VmfxC* NewEffect() override
    {
        auto* container = new FlakyRestC();
        // The container gets a copy of the flag when it is made. Changing the configuration later
        // does not reach it, which is why the re-creation test flips the container's own flag.
        container->refuse = refuse;
        return container;
    }
    bool refuse;
};

// A configuration that has no memory for a container.
class NoEngineConfig : public TrxProcessorConfig
{
public:
    VmfxC* NewEffect() override { return nullptr; }
};

// Construction and InitProcessor are separate steps, and a test needs both before it has
// parameters to work with. The configuration goes over as a raw pointer that the tests do not
// delete, so each processor is given one of its own.
std::unique_ptr<TrxProcessor> newProcessor (VmProcessorConfig* config = nullptr)
{
    auto processor = std::make_unique<TrxProcessor> (config != nullptr ? config : new TrxProcessorConfig());
    processor->InitProcessor();
    return processor;
}

// Lines the processor logs while an instance lives (the level is the
// process's; a test sets it after the instance has set up the log).
class LogCapture
{
public:
    explicit LogCapture (int level)
    {
        VmLogSetLevel (level);
        // The log keeps the address of this object as its context, so a capture must stay where it
        // is for as long as it is the writer.
        VmLogSetWriter (&LogCapture::write, this);
    }
    ~LogCapture()
    {
        // The writer is detached before the vector of lines is destroyed, so no late line can
        // reach it. The level goes to 0, not back to what it was before the capture.
        VmLogSetWriter (nullptr, nullptr);
        VmLogSetLevel (0);
    }
    // Counts matching lines, not matches: a line holding the text twice adds 1.
    int count (const std::string& text) const
    {
        int n = 0;
        for (const auto& line : lines)
            n += line.find (text) != std::string::npos ? 1 : 0;
        return n;
    }
    std::string all() const
    {
        std::string text;
        for (const auto& line : lines)
            text += line;
        return text;
    }

private:
    static void write (void* context, int, const char* line)
    {
        static_cast<LogCapture*> (context)->lines.emplace_back (line);
    }
    std::vector<std::string> lines;
};

juce::MemoryBlock chunkOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

// Samples lie between -0.5 and 0.5; a random 0.75, for example, becomes 0.5 * (1.5 - 1) = 0.25.
// With a fixed seed in the caller the noise is the same on each run.
void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            buffer.setSample (ch, n, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
}

// A block of noise comes out of processBlock exactly as it went in.
void expectBlockPassesThrough (juce::AudioProcessor& processor)
{
    juce::AudioBuffer<float> block (2, 512);
    juce::Random random (5);
    fillNoise (block, random);
    // A copy of the samples, needed because processBlock writes its output over its input. The
    // comparison below is of bytes, so even a change in the last bit of a sample fails.
    const auto input = block;
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (block.getReadPointer (ch), input.getReadPointer (ch), 512 * sizeof (float)), 0) << ch;
}

// RMS of two seconds of a 50 Hz sine at 0.1 through the processor, over its
// last half second.
double sineThrough (juce::AudioProcessor& processor, double rate, int channels)
{
    const int length = (int) rate * 2, block = 512;
    juce::AudioBuffer<float> audio (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int n = 0; n < length; ++n)
            audio.setSample (ch, n, 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * 50.0 * n / rate));
    juce::MidiBuffer midi;
    for (int pos = 0; pos + block <= length; pos += block)
    {
        // Refers to the memory of audio at this offset and copies nothing, so the processed
        // samples replace the sine in place.
        juce::AudioBuffer<float> part (audio.getArrayOfWritePointers(), channels, pos, block);
        processor.processBlock (part, midi);
    }
    // The first one and a half seconds give the filters time to settle. Samples after the last
    // full block are never processed, so the window ends one block early: at 44100 Hz, 172 blocks
    // reach sample 88064 of 88200, and the window runs from 66150 to 87688. An untouched sine
    // would read 0.1 / sqrt(2), about 0.0707.
    return audio.getRMSLevel (0, length - (int) rate / 2, (int) rate / 2 - block);
}

// Records what a host would be told. The parameter index is dropped, so each watched parameter
// needs a listener of its own.
struct HostListener : public juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float newValue) override { values.push_back (newValue); }
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }
    std::vector<float> values;
    std::vector<bool> gestures;
};

// Stands in for the preset manager and keeps its calls as text in order of arrival, such as "set 3
// 50 quiet", so that one comparison checks order, index, value and the noPush flag together.
struct EditRecorder : public ParamEditIFace
{
    void BeginEdit() override
    {
        editing = true;
        calls.push_back ("begin");
    }
    void SetParam (int index, float value, bool noPush) override
    {
        calls.push_back ("set " + std::to_string (index) + " " + juce::String (value).toStdString()
                         + (noPush ? " quiet" : " push"));
    }
    void EndEdit() override
    {
        editing = false;
        calls.push_back ("end");
    }
    bool IsEditing() override { return editing; }

    bool editing = false;
    std::vector<std::string> calls;
};
}

TEST (ProcessorRealTime, ProcessBlockAllocatesNothingAndTakesNoLock)
{
    if (! TARVEX_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "the counting allocator needs glibc, and no sanitizer's allocator in its place";

    // The watch itself sees what it is to count.
    {
        juce::CriticalSection section;
        Watch watch;
        auto block = std::make_unique<std::vector<float>> (64);
        const juce::ScopedLock hold (section);
        EXPECT_GE (allocations.load(), 1);
        EXPECT_GE (locks.load(), 1);
    }

    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        auto processor = newProcessor();
        auto layout = processor->getBusesLayout();
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        layout.inputBuses.getReference (0) = set;
        layout.outputBuses.getReference (0) = set;
        ASSERT_TRUE (processor->setBusesLayout (layout));
        processor->prepareToPlay (48000.0, 512);

        auto& params = processor->getParameters();
        juce::AudioBuffer<float> buffer (channels, 512);
        juce::MidiBuffer midi;
        juce::Random random (7);
        const int sizes[] = { 512, 1, 7, 333, 64, 256, 511 };
        long allocated = 0, locked = 0;

        for (int block = 0; block < 400; ++block)
        {
            // Now and then the host moves every control; the engine takes the
            // new values inside the next block.
            if (block % 25 == 10)
                for (auto* p : params)
                    p->setValue (random.nextFloat());
            if (block % 50 == 30)
                processor->getBypassParameter()->setValue (block % 100 == 30 ? 1.0f : 0.0f);

            const int n = sizes[block % 7];
            buffer.setSize (channels, n, false, false, true);
            fillNoise (buffer, random);
            {
                Watch watch;
                processor->processBlock (buffer, midi);
            }
            // The first blocks may complete the engine's own start-up.
            if (block >= 20)
            {
                allocated += allocations;
                locked += locks;
            }
        }
        processor->releaseResources();

        EXPECT_EQ (allocated, 0);
        EXPECT_EQ (locked, 0);
    }
}

TEST (ProcessorRecreation, AFailedRecreationKeepsTheHostValuesForTheNextOne)
{
    auto processor = newProcessor (new FlakyConfig());
    auto* container = dynamic_cast<FlakyRestC*> (processor->getEffect());
    ASSERT_NE (container, nullptr);
    // Installed after the processor exists, because starting an instance sets the log level and
    // would undo this one.
    LogCapture log (VM_LOG_INFO);

    processor->setParamValue (3, 50.0f);   // Hum freq
    processor->setParamValue (4, 7.0f);    // Hum #harm
    processor->setParamValue (6, 1.0f);    // Buzz enable
    const auto before = chunkOf (*processor);

    // From here the existing container refuses, and the new rate of 44100 Hz forces prepareToPlay
    // to create the chain again.
    container->refuse = true;
    processor->prepareToPlay (44100.0, 512);
    EXPECT_EQ (log.count ("CreateEffect failed: numIn 2 numSc 0 numOut 2, sampRate 44100.000000"), 1) << log.all();
    EXPECT_EQ (log.count ("keeping 15 host parameter values for the next re-creation"), 1);
    EXPECT_EQ (chunkOf (*processor), before);
    EXPECT_EQ (processor->getParamValue (3), 50.0f);
    EXPECT_EQ (processor->getParamText (4), "7");
    // A rate of 0 is how the processor shows that it has no chain; the host values above are still
    // readable.
    EXPECT_EQ (processor->getEngineSampleRate(), 0.0f);

    // Without a chain blocks pass through as they are.
    expectBlockPassesThrough (*processor);

    // What the host writes meanwhile waits for the next chain as well.
    processor->getParameters()[5]->setValue (0.75f);
    EXPECT_EQ (processor->getParameters()[5]->getValue(), 0.75f);

    container->refuse = false;
    processor->prepareToPlay (44100.0, 512);
    // The capture holds the lines of both prepareToPlay calls. The refused attempt announced
    // itself too, so the count is 2.
    EXPECT_EQ (log.count ("re-creating effect: numIn 2 numSc 0 numOut 2, sampRate 44100.000000"), 2);
    EXPECT_EQ (processor->getEngineSampleRate(), 44100.0f);
    EXPECT_EQ (processor->getParamDesc (3)->GetValue(), 50.0f);
    EXPECT_EQ (processor->getParamDesc (4)->GetValue(), 7.0f);
    EXPECT_EQ (processor->getParamDesc (6)->GetValue(), 1.0f);
    // Compared with a tolerance because the normalized value has been converted to the plain one
    // and back; the three above were set as plain values and must match exactly.
    EXPECT_FLOAT_EQ (processor->getParamDesc (5)->GetNormalized(), 0.75f);

    // And the new chain removes the hum it was tuned to.
    EXPECT_LT (sineThrough (*processor, 44100.0, 2), 0.1 / std::sqrt (2.0) * 1.0e-3);
}

TEST (ProcessorStartUp, WithoutAnEngineTheInstancePassesAudioThrough)
{
    // An instance alive meanwhile keeps the process's log set up, so the
    // capture's level stays.
    auto keeper = newProcessor();
    struct Case
    {
        const char* what;
        VmProcessorConfig* config;
        const char* initLine;
        const char* prepareLine;
    };
    // The texts differ by stage as well as by cause: the line at start-up has no numSc, and its
    // rate is 48000, while prepareToPlay names all three channel counts and the rate it was given.
    const Case cases[] = {
        { "no container", new NoEngineConfig(), "error creating vmfx!", "vmfx is NULL!" },
        { "no chain", new FlakyConfig (true), "CreateEffect failed: numIn 2 numOut 2, sampRate 48000.000000",
          "CreateEffect failed: numIn 2 numSc 0 numOut 2, sampRate 44100.000000" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LogCapture log (VM_LOG_INFO);
        // Declared after the capture, so it is destroyed first and its closing lines still find a
        // living writer. The capture comes first here because the start-up lines are what is being
        // checked.
        auto processor = newProcessor (c.config);
        EXPECT_EQ (log.count (c.initLine), 1) << log.all();
        // Without a chain there are no parameters at all, so callers must expect a null bypass
        // parameter as well.
        EXPECT_EQ (processor->getParameters().size(), 0);
        EXPECT_EQ (processor->getBypassParameter(), nullptr);

        processor->prepareToPlay (44100.0, 512);
        EXPECT_EQ (log.count (c.prepareLine), 1) << log.all();

        expectBlockPassesThrough (*processor);
        processor->releaseResources();
    }
}

TEST (ProcessorRecreation, EngineParametersBeyondTheHostOnesReturnToTheirDefaults)
{
    auto processor = newProcessor();
    // Engine and host number their parameters separately: this is index 1 of the engine, while the
    // host's "Tarvex gain" is index 13. The name check guards against a change in that order.
    auto* gain = processor->getEffect()->GetParam (1);   // the chain's "Gain"
    ASSERT_STREQ (gain->GetNameText(), "Gain");
    gain->SetValue (6.0f);
    processor->setParamValue (13, -3.0f);                 // "Tarvex gain"

    processor->prepareToPlay (96000.0, 256);
    // Fetched again instead of using the pointer from above, since prepareToPlay at a new rate has
    // rebuilt the chain in between.
    EXPECT_EQ (processor->getEffect()->GetParam (1)->GetValue(), 0.0f);
    EXPECT_EQ (processor->getParamValue (13), -3.0f);
    // The host parameters' defaults are factory preset 0's again.
    EXPECT_EQ (processor->getParamDesc (0)->GetDefault(), 1.0f);
    EXPECT_EQ (processor->getParamDesc (3)->GetDefault(), 60.0f);
    processor->releaseResources();
}

TEST (ProcessorParameters, EditsTellTheHostAndThePresetManager)
{
    auto processor = newProcessor();
    auto* humFreq = processor->getParam (3);
    HostListener host;
    humFreq->addListener (&host);
    EditRecorder manager;
    processor->setParamEditIFace (&manager);

    processor->setParamValue (3, 50.0f);
    ASSERT_EQ (host.values.size(), 1u);
    EXPECT_FLOAT_EQ (host.values[0], processor->getParamDesc (3)->ToNormalized (50.0f));
    // A single edit outside a gesture is wrapped in its own begin and end, and the value arrives
    // with noPush set.
    EXPECT_EQ (manager.calls, (std::vector<std::string> { "begin", "set 3 50 quiet", "end" }));
    EXPECT_EQ (processor->getParamValue (3), 50.0f);

    // The quiet forms tell nobody.
    processor->setParamNormalizedQuiet (3, processor->getParamDesc (3)->ToNormalized (55.0f));
    processor->setParamValueQuiet (4, 7.0f);
    // Both counts are as before although the two values below have changed.
    EXPECT_EQ (host.values.size(), 1u);
    EXPECT_EQ (manager.calls.size(), 3u);
    EXPECT_FLOAT_EQ (processor->getParamValue (3), 55.0f);
    EXPECT_EQ (processor->getParamValue (4), 7.0f);

    // A drag: both parameters' gestures open and close together, and the
    // values in between are reported without edits of their own.
    processor->addGestureParam (3);
    processor->addGestureParam (10);
    HostListener lowpass;
    processor->getParam (10)->addListener (&lowpass);
    manager.calls.clear();
    processor->beginParamGesture();
    processor->setParamNormalized (3, processor->getParamDesc (3)->ToNormalized (60.0f));
    processor->setParamNormalized (10, 0.5f);
    processor->endParamGesture();
    EXPECT_EQ (host.gestures, (std::vector<bool> { true, false }));
    EXPECT_EQ (lowpass.gestures, (std::vector<bool> { true, false }));
    // Begin, one set for each of the two parameters, and end. Had each edit opened its own pair
    // there would be six calls.
    ASSERT_EQ (manager.calls.size(), 4u);
    EXPECT_EQ (manager.calls[0], "begin");
    EXPECT_EQ (manager.calls[1], "set 3 60 quiet");
    EXPECT_EQ (manager.calls[3], "end");

    // The list was emptied.
    processor->beginParamGesture();
    processor->endParamGesture();
    // Still the one pair from the drag: endParamGesture forgets its parameters, so each drag has
    // to add them anew.
    EXPECT_EQ (host.gestures.size(), 2u);

    // With no preset manager the host is still told.
    processor->setParamEditIFace (nullptr);
    processor->setParamValue (3, 45.0f);
    // The three are 50, 60 and 45. The quiet write of 55 left no entry.
    EXPECT_EQ (host.values.size(), 3u);

    // The listeners are locals that die before the processor does, so they are taken off first.
    humFreq->removeListener (&host);
    processor->getParam (10)->removeListener (&lowpass);
}

TEST (ProcessorParameters, TextsForTheEditorAndTheHost)
{
    auto processor = newProcessor();
    EXPECT_EQ (processor->getNumParams(), 15);
    // An index outside 0 to 14 gives a null pointer, on either side.
    EXPECT_EQ (processor->getParam (15), nullptr);
    EXPECT_EQ (processor->getParam (-1), nullptr);
    EXPECT_EQ (processor->getParamName (3), "Hum freq");
    // This text has no unit; formatParamValue below adds one, as in "50.000 Hz".
    EXPECT_EQ (processor->getParamText (3), "60.000");

    struct Case
    {
        int index;
        float plain;
        const char* text;
    };
    const Case cases[] = {
        { 0, 1.0f, "On" },       { 0, 0.0f, "Off" },          { 3, 50.0f, "50.000 Hz" },
        { 4, 5.0f, "5" },        { 5, 0.1f, "0.100 oct" },    { 8, 40.0f, "40.0 Hz" },
        { 10, 8000.0f, "8.00 kHz" }, { 12, 40.0f, "40 Hz" }, { 13, -3.0f, "-3.0 dB" },
    };
    for (const auto& c : cases)
    {
        auto* param = static_cast<VmParameter*> (processor->getParam (c.index));
        // The formatter takes a normalized value, so the plain one is converted first; 8000 comes
        // out as "8.00 kHz", which shows the switch of unit.
        EXPECT_EQ (processor->formatParamValue (param, param->getRecord()->ToNormalized (c.plain)), c.text)
            << c.index << " at " << c.plain;
    }
}

TEST (ProcessorParameters, TheHostHearsBothSidesOfTheEnableAndTheBypass)
{
    auto processor = newProcessor();
    auto* enable = processor->getParam (0);
    auto* bypass = processor->getBypassParameter();
    HostListener enableHost, bypassHost;
    enable->addListener (&enableHost);
    bypass->addListener (&bypassHost);

    // The editor switches the module off: both at once.
    processor->setParamNormalized (0, 0.0f);
    EXPECT_EQ (enableHost.values, (std::vector<float> { 0.0f }));
    EXPECT_EQ (bypassHost.values, (std::vector<float> { 1.0f }));

    // The host writes one side; the other is told from the message thread.
    bypass->setValue (0.0f);
    EXPECT_EQ (enable->getValue(), 1.0f);
    EXPECT_TRUE (RunEventLoopUntil ([&] { return enableHost.values.size() >= 2; }));
    EXPECT_EQ (enableHost.values, (std::vector<float> { 0.0f, 1.0f }));

    enable->setValue (0.0f);
    EXPECT_TRUE (RunEventLoopUntil ([&] { return bypassHost.values.size() >= 2; }));
    EXPECT_EQ (bypassHost.values, (std::vector<float> { 1.0f, 1.0f }));

    // A state load switching the module on.
    juce::MemoryBlock chunk = chunkOf (*processor);
    const float on = 1.0f;
    std::memcpy (chunk.getData(), &on, 4);
    processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_TRUE (RunEventLoopUntil ([&] { return bypassHost.values.size() >= 3; }));
    EXPECT_EQ (bypass->getValue(), 0.0f);
    EXPECT_EQ (bypassHost.values.back(), 0.0f);

    enable->removeListener (&enableHost);
    bypass->removeListener (&bypassHost);
}

// The plug-in wrapper, told of a value, writes it back into the processor
// when it differs from what the parameter holds. That is so when the host
// changed the pair after the value was read: the write-back must not undo
// the host's newer write.
TEST (ProcessorParameters, AToldSideWrittenBackDoesNotUndoTheHostsNewerWrite)
{
    auto processor = newProcessor();
    auto* enable = processor->getParam (0);
    auto* bypass = processor->getBypassParameter();

    struct Wrapper : public juce::AudioProcessorParameter::Listener
    {
        juce::AudioProcessorParameter* enable = nullptr;
        juce::AudioProcessorParameter* bypass = nullptr;
        std::vector<float> told;
        void parameterValueChanged (int, float value) override
        {
            told.push_back (value);
            if (told.size() > 1)
                return;
            // The host's write of the enable lands on its own thread between
            // the reading of the bypass and this call.
            std::thread host ([this] { enable->setValue (1.0f); });
            host.join();
            bypass->setValue (value);
        }
        void parameterGestureChanged (int, bool) override {}
    } wrapper;
    wrapper.enable = enable;
    wrapper.bypass = bypass;
    bypass->addListener (&wrapper);

    // The editor switches the module off; the bypass is told as on.
    processor->setParamNormalized (0, 0.0f);
    ASSERT_EQ (wrapper.told, (std::vector<float> { 1.0f }));
    EXPECT_EQ (enable->getValue(), 1.0f) << "the told bypass undid the host's enable";
    EXPECT_EQ (bypass->getValue(), 0.0f);
    // The host then hears of the bypass as it now stands.
    EXPECT_TRUE (RunEventLoopUntil ([&] { return wrapper.told.size() >= 2; }));
    EXPECT_EQ (wrapper.told.back(), 0.0f);
    EXPECT_EQ (enable->getValue(), 1.0f);

    bypass->removeListener (&wrapper);
}

TEST (ProcessorShared, InstancesShareOnePresetChangeManagerAndFindTheManual)
{
    auto first = newProcessor();
    auto second = newProcessor();
    ASSERT_NE (first->getPresetChangeMgr(), nullptr);
    EXPECT_EQ (first->getPresetChangeMgr(), second->getPresetChangeMgr());
    // The manager must outlive the instance that was made first, and a new one must be available
    // after the last instance has gone.
    first.reset();
    EXPECT_NE (second->getPresetChangeMgr(), nullptr);
    second.reset();
    auto third = newProcessor();
    EXPECT_NE (third->getPresetChangeMgr(), nullptr);

    // The manual lies in the machine-wide product folder.
    EXPECT_EQ (third->getConfig()->GetManualPath(),
               juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
                   .getChildFile ("Velmar")
                   .getChildFile ("Tarvex 6")
                   .getChildFile ("Orvane Suite 6 Manual.pdf"));
}

TEST (ProcessorPrefs, AccessorsReadTheUsersFileWithClampsAndWriteBack)
{
    const auto file = TestHome().getChildFile (kTestUserAppDataInHome).getChildFile ("Velmar/Tarvex 6/Tarvex 6 Prefs.xml");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;
    {
        file.deleteFile();
        juce::PropertiesFile writer (file, options);
        writer.setValue ("InterfaceScale", juce::var (0));
        writer.setValue ("KnobDragMode", 7);
        writer.setValue ("MeterUpdateMsec", 1000);
        writer.setValue ("LogLevel", -2);
        writer.setValue ("HumTransPlot", false);
        ASSERT_TRUE (writer.save());
    }

    {
        auto processor = newProcessor();
        EXPECT_EQ (processor->getPrefInterfaceScale(), 100);
        EXPECT_EQ (processor->getPrefKnobDragMode(), 3);
        EXPECT_EQ (processor->getPrefMeterUpdateMsec(), 500);
        EXPECT_EQ (processor->getPrefLogLevel(), 0);
        EXPECT_TRUE (processor->getPrefShowValuePopups());
        EXPECT_FALSE (processor->getPrefHumTransPlot());
        EXPECT_TRUE (processor->getPrefHumSpectPre());
        EXPECT_EQ (processor->getInterfaceScales(), (juce::Array<int> { 100, 125, 150, 200 }));

        processor->setPrefInterfaceScale (150);
        processor->setPrefHumSpectPre (false);
        EXPECT_EQ (processor->getPrefInterfaceScale(), 150);
    }

    juce::PropertiesFile reader (file, options);
    EXPECT_EQ (reader.getIntValue ("InterfaceScale"), 150);
    EXPECT_FALSE (reader.getBoolValue ("HumSpectPre", true));
    EXPECT_EQ (reader.getIntValue ("KnobDragMode"), 7);
}

TEST (ProcessorLog, ALevelSetAboveZeroOpensTheLogAtOnceAndOnlyOnceInTheProcess)
{
    const auto folder = TestHome().getChildFile (kTestUserAppDataInHome).getChildFile ("Velmar").getChildFile ("Tarvex 6");
    const auto prefsFile = folder.getChildFile ("Tarvex 6 Prefs.xml");
    const auto logFile = folder.getChildFile ("Tarvex 6 log.txt");
    prefsFile.deleteFile();
    logFile.deleteFile();
    auto banners = [&] {
        juce::StringArray lines;
        logFile.readLines (lines);
        int n = 0;
        for (const auto& line : lines)
            n += line.contains ("============================== Log started at level") ? 1 : 0;
        return n;
    };

    {
        auto first = newProcessor();
        ASSERT_EQ (VmLogGetLevel(), 0);
        ASSERT_FALSE (VmLogFileOpen());

        first->setPrefLogLevel (3);
        first->applyLogLevel (first->getPrefLogLevel());
        EXPECT_EQ (VmLogGetLevel(), 3);
        ASSERT_TRUE (logFile.existsAsFile()) << "the log opens without a restart";
        EXPECT_TRUE (logFile.loadFileAsString().contains ("VmLog ============================== Log started at level 3"));

        // Another instance, and later levels, use the open log.
        auto second = newProcessor();
        second->applyLogLevel (4);
        EXPECT_EQ (VmLogGetLevel(), 4);
        if (VmLogLevel >= VM_LOG_INFO)
            VmLogInfo ("Test", "level four line");
        first->applyLogLevel (0);
        first->applyLogLevel (2);

        first->setPrefLogLevel (0);
        second->setPrefLogLevel (0);
    }
    EXPECT_FALSE (VmLogFileOpen()) << "the last instance closed it";
    EXPECT_EQ (banners(), 1);
    EXPECT_TRUE (logFile.loadFileAsString().contains ("Test level four line"));
    VmLogSetLevel (0);
    prefsFile.deleteFile();
    logFile.deleteFile();
}
