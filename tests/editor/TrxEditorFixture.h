// What the product editor's tests share: a processor made as the plug-in's
// factory makes one with the product editor opened on it, the host's view of
// its notifications and gestures, and tones played through the processor.
#pragma once

#include "EditorTestSupport.h"
#include "widget_test_support.h"

#include "dsp/FxUIParam.h"
#include "editor/TrxEditor.h"
#include "plugin/TrxProcessor.h"
#include "plugin/VmParameter.h"
#include "plugin/VmProcessor.h"

#include <cmath>
#include <utility>
#include <vector>

// Every host notification and gesture the processor sends.
struct HostRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back ({ index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins.push_back (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends.push_back (index); }

    std::vector<std::pair<int, float>> changes;
    std::vector<int> begins, ends;
};

class TrxEditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base = MakeTestProcessor();
        ASSERT_NE (base, nullptr);
        processor = dynamic_cast<TrxProcessor*> (base.get());
        ASSERT_NE (processor, nullptr);
    }

    void TearDown() override
    {
        editor.reset();
        if (processor != nullptr)
            processor->releaseResources();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }

    // As a host starts playback.
    void prepare (double rate) { processor->prepareToPlay (rate, 512); }
    void open() { editor = std::make_unique<TrxEditor> (*processor); }

    // As a host sets a value: the parameter itself, no editor involved.
    void hostSets (int index, float normalised) { processor->getParam (index)->setValue (normalised); }

    float normalised (int index, float plain) const
    {
        return dynamic_cast<VmParameter*> (processor->getParam (index))->getRecord()->ToNormalized (plain);
    }

    // The parameter's value text as the editor shows it.
    juce::String formatted (int index) const
    {
        auto* p = dynamic_cast<VmParameter*> (processor->getParam (index));
        return processor->formatParamValue (p, p->getValue());
    }

    // Runs seconds of sine tones (Hz, linear amplitude) through the processor
    // at rate; the right channel carries them scaled by rightScale.
    void play (double rate, double seconds, const std::vector<std::pair<double, float>>& tones, float rightScale = 1.0f)
    {
        const int block = 512;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        const int total = (int) (seconds * rate);
        for (int start = 0; start < total; start += block)
        {
            for (int n = 0; n < block; ++n)
            {
                float s = 0.0f;
                for (const auto& [f, a] : tones)
                    s += a * (float) std::sin (juce::MathConstants<double>::twoPi * f * (start + n) / rate);
                buffer.setSample (0, n, s);
                buffer.setSample (1, n, rightScale * s);
            }
            processor->processBlock (buffer, midi);
        }
    }

    std::unique_ptr<VmProcessor> base;
    TrxProcessor* processor = nullptr;
    std::unique_ptr<TrxEditor> editor;
};
