// The processor driven from the host's threads at once, as ThreadSanitizer
// watches it: an audio thread processing and applying automation (as the
// VST3 wrapper does inside the processing call), a thread saving and loading
// state, and a thread writing parameters and reading their values and texts;
// once at a fixed rate and once with the audio thread re-creating the chain
// (44.1 and 96 kHz in turn) while the other two go on. Every value read and
// every state saved must be one that a writer gave, whole, never one made
// from records that a re-creation is rebuilding.
#include "TestHome.h"

#include "plugin/TrxProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// How long the three threads run together; the audio thread goes on past it
// until the re-creations it has to make are done and the other two, which a
// loaded machine may leave waiting, have each made a step (up to a bound
// that only a thread that never steps reaches).
constexpr auto runTime = std::chrono::milliseconds (1500);
constexpr auto waitForOthers = std::chrono::seconds (120);
constexpr int minimumRecreations = 6;
constexpr int blocksPerRate = 8;

// The normalised values the writers give; the instance starts at factory
// preset 0, whose values are a third kind.
const float writtenValues[] = { 0.2f, 0.7f };

std::unique_ptr<TrxProcessor> newProcessor()
{
    auto processor = std::make_unique<TrxProcessor>();
    processor->InitProcessor();
    return processor;
}

juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

float floatAt (const juce::MemoryBlock& block, int index)
{
    const auto bits = juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4 * index);
    float value;
    std::memcpy (&value, &bits, 4);
    return value;
}

// What each host parameter may answer while the threads run: the value it
// started with and what it answers after each written value, with the text
// of each; and states made of those values.
struct Expected
{
    struct Answer
    {
        float value;
        juce::String text;
        float valueForText;
    };

    explicit Expected (juce::AudioProcessor& processor)
    {
        const auto& params = processor.getParameters();
        const auto initial = stateOf (processor);
        answers.resize ((size_t) params.size());
        names.resize ((size_t) params.size());
        for (int i = 0; i < params.size(); ++i)
        {
            names[(size_t) i] = params[i]->getName (128);
            add (*params[i], answers[(size_t) i], params[i]->getValue());
        }
        for (float written : writtenValues)
        {
            for (auto* p : params)
                p->setValue (written);
            for (int i = 0; i < params.size(); ++i)
                add (*params[i], answers[(size_t) i], params[i]->getValue());
            states.push_back (stateOf (processor));
        }
        processor.setStateInformation (initial.getData(), (int) initial.getSize());
        states.push_back (initial);
    }

    const Answer* find (int index, float value) const
    {
        for (const auto& answer : answers[(size_t) index])
            if (answer.value == value)
                return &answer;
        return nullptr;
    }

    std::vector<std::vector<Answer>> answers;
    std::vector<juce::String> names;
    std::vector<juce::MemoryBlock> states;

private:
    static void add (juce::AudioProcessorParameter& p, std::vector<Answer>& list, float value)
    {
        for (const auto& answer : list)
            if (answer.value == value)
                return;
        const auto text = p.getText (value, 128);
        list.push_back ({ value, text, p.getValueForText (text) });
    }
};

// The first few faults the threads met, with their count.
class Faults
{
public:
    void add (const std::string& what)
    {
        const std::lock_guard<std::mutex> hold (mutex);
        if (count++ < 5)
            examples += what + "\n";
    }
    int total() const { return count; }
    const std::string& text() const { return examples; }

private:
    std::mutex mutex;
    std::atomic<int> count { 0 };
    std::string examples;
};

struct Counts
{
    std::atomic<long> blocks { 0 }, statesSaved { 0 }, parameterReads { 0 };
    std::atomic<int> recreations { 0 };
};

void checkValue (const Expected& expected, int index, float value, const char* where, Faults& faults)
{
    if (expected.find (index, value) == nullptr)
        faults.add (std::string (where) + ": parameter " + std::to_string (index) + " reads "
                    + std::to_string (value) + ", a value no writer gave");
}

// The state thread: saves, checks every value, loads one of the states.
void saveAndLoadStates (juce::AudioProcessor& processor, const Expected& expected, const std::atomic<bool>& stop,
                        Faults& faults, Counts& counts)
{
    const int numParams = (int) expected.answers.size();
    for (size_t turn = 0; ! stop.load(); ++turn)
    {
        const auto state = stateOf (processor);
        if (state.getSize() != (size_t) numParams * 4)
            faults.add ("a state of " + std::to_string (state.getSize()) + " bytes");
        else
            for (int i = 0; i < numParams; ++i)
                checkValue (expected, i, floatAt (state, i), "saved state", faults);
        counts.statesSaved.fetch_add (1);

        const auto& next = expected.states[turn % expected.states.size()];
        processor.setStateInformation (next.getData(), (int) next.getSize());
    }
}

// The parameter thread: writes values, reads them back with their texts,
// names and units as a host's generic editor does.
void writeAndReadParameters (juce::AudioProcessor& processor, const Expected& expected,
                             const std::atomic<bool>& stop, Faults& faults, Counts& counts)
{
    const auto& params = processor.getParameters();
    auto* bypass = processor.getBypassParameter();
    juce::Random random (11);
    while (! stop.load())
    {
        const int i = random.nextInt (params.size());
        auto* p = params[i];
        p->setValue (writtenValues[random.nextInt (2)]);

        const float value = p->getValue();
        checkValue (expected, i, value, "getValue", faults);

        // Texts of values a writer gave, against what they were before the
        // threads started.
        const auto& list = expected.answers[(size_t) i];
        const auto& answer = list[(size_t) random.nextInt ((int) list.size())];
        const auto text = p->getText (answer.value, 128);
        if (text != answer.text)
            faults.add ("parameter " + std::to_string (i) + " text '" + text.toStdString() + "' for "
                        + std::to_string (answer.value) + ", was '" + answer.text.toStdString() + "'");
        const float parsed = p->getValueForText (answer.text);
        if (parsed != answer.valueForText)
            faults.add ("parameter " + std::to_string (i) + " reads '" + answer.text.toStdString() + "' as "
                        + std::to_string (parsed));
        if (p->getName (128) != expected.names[(size_t) i])
            faults.add ("parameter " + std::to_string (i) + " named '" + p->getName (128).toStdString() + "'");
        p->getLabel();
        p->getCurrentValueAsText();
        p->getDefaultValue();

        if (bypass != nullptr)
        {
            const float bypassed = bypass->getValue();
            if (bypassed != 0.0f && bypassed != 1.0f)
                faults.add ("bypass reads " + std::to_string (bypassed));
            bypass->getText (bypassed, 128);
        }
        counts.parameterReads.fetch_add (1);
    }
}

// The audio thread: automation for one parameter, then a block, in turn;
// with recreate, a new rate every few blocks (the host calls prepareToPlay
// while it is not processing, here between blocks on the same thread).
void processWithAutomation (juce::AudioProcessor& processor, bool recreate,
                            const std::chrono::steady_clock::time_point deadline, Faults& faults, Counts& counts)
{
    const auto& params = processor.getParameters();
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (3);
    double rate = 48000.0;

    for (long block = 0;; ++block)
    {
        const bool recreationsDone = ! recreate || counts.recreations.load() >= minimumRecreations;
        const bool othersStepped = counts.statesSaved.load() > 0 && counts.parameterReads.load() > 0;
        const auto now = std::chrono::steady_clock::now();
        if ((now >= deadline && recreationsDone && othersStepped) || now >= deadline + waitForOthers)
            break;

        if (recreate && block % blocksPerRate == 0)
        {
            rate = rate == 44100.0 ? 96000.0 : 44100.0;
            processor.setRateAndBufferSizeDetails (rate, 512);
            processor.prepareToPlay (rate, 512);
            counts.recreations.fetch_add (1);
        }

        params[(int) (block % params.size())]->setValue (writtenValues[random.nextInt (2)]);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < 512; ++n)
                buffer.setSample (ch, n, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < 512; ++n)
                if (! std::isfinite (buffer.getSample (ch, n)))
                {
                    faults.add ("a non-finite output sample in block " + std::to_string (block));
                    ch = 2;
                    break;
                }
        counts.blocks.fetch_add (1);
    }
}

void runHostThreads (bool recreate)
{
    auto processor = newProcessor();
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
    const Expected expected (*processor);
    ASSERT_EQ (expected.states.size(), 3u);

    Faults faults;
    Counts counts;
    std::atomic<bool> stop { false };
    const auto deadline = std::chrono::steady_clock::now() + runTime;

    std::thread state ([&] { saveAndLoadStates (*processor, expected, stop, faults, counts); });
    std::thread parameters ([&] { writeAndReadParameters (*processor, expected, stop, faults, counts); });
    processWithAutomation (*processor, recreate, deadline, faults, counts);
    stop = true;
    state.join();
    parameters.join();

    EXPECT_EQ (faults.total(), 0) << faults.text();
    EXPECT_GT (counts.blocks.load(), 0);
    EXPECT_GT (counts.statesSaved.load(), 0);
    EXPECT_GT (counts.parameterReads.load(), 0);
    if (recreate)
    {
        EXPECT_GE (counts.recreations.load(), minimumRecreations);
    }

    // Afterwards the values are current: what was last written is read, and
    // the state holds it.
    const auto& params = processor->getParameters();
    for (auto* p : params)
        p->setValue (writtenValues[1]);
    for (int i = 0; i < params.size(); ++i)
        EXPECT_EQ (params[i]->getValue(), floatAt (expected.states[1], i)) << "parameter " << i;
    EXPECT_EQ (stateOf (*processor), expected.states[1]);
}
}

TEST (VmProcessorThreads, AudioStateAndParameterThreadsAtOnce)
{
    runHostThreads (false);
}

TEST (VmProcessorThreads, RecreationsWhileStateAndParameterThreadsRun)
{
    runHostThreads (true);
}
