// The graph in the middle of the editor: on a logarithmic axis from 20 Hz to
// 20 kHz the engine analyser's spectrum as a filled area, over it the
// magnitude response of the hum notches and the band limits worked out from
// the host parameter values, and two handles on the band-limit cutoffs that
// drag left and right. It draws no grid and no labels. Message thread only.
#pragma once

#include "dsp/BinMap.h"
#include "dsp/BiquadResponse.h"
#include "dsp/SpectData.h"
#include "editor/VmComponents.h"
#include "editor/VmMeters.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class PellinEditor;
class TrxProcessor;

class PellinView : public juce::Component, public juce::Timer
{
public:
    // A handle on a band-limit cutoff, in plot coordinates.
    struct Handle
    {
        bool visible;
        int x;
        int y;
    };

    // Handle 0 marks the high-pass cutoff, handle 1 the low-pass one.
    static constexpr int highPassHandle = 0;
    static constexpr int lowPassHandle = 1;

    // Frequency range of the plot, Hz.
    static constexpr float minFreq = 20.0f;
    static constexpr float maxFreq = 20000.0f;

    // Reads the analyser size and the handle images and starts the timer at
    // the editor's meter period.
    explicit PellinView (PellinEditor& editor);
    ~PellinView() override;

    // The plot rectangle inside the view; sets the axes and makes every
    // buffer for its width. Call before the view's bounds are set.
    void SetPlotRect (int x, int y, int width, int height);
    juce::Rectangle<int> GetPlotRect() const { return plot; }

    // The response is worked out again at the next paint.
    void SetResponseDirty() { responseDirty = true; }
    bool IsResponseDirty() const { return responseDirty; }

    // Works the response out from the current parameter values: one dB value
    // per plot pixel column (-144 where the response is 0).
    void ComputeResponse();
    // The response in dB, one value per plot pixel; empty before SetPlotRect.
    const std::vector<float>& GetResponseDb() const { return response; }
    // The frequency of plot pixel column i, Hz.
    float PixelFrequency (int i) const;
    // y in view coordinates of a response level (dB) and of a spectrum level.
    float ResponseY (float db) const;
    float SpectrumY (float db) const;

    // Places the handles from the band-limit parameters.
    void UpdateHandles();
    Handle GetHandle (int which) const { return handles[which]; }

    // The spectrum of the last new analyser reading, dB per plot pixel.
    const std::vector<float>& GetSpectrumDb() const { return spectrumDb; }
    bool IsSpectrumVisible() const { return spectrumVisible; }
    // The FFT size the spectrum buffers are made for.
    int GetSpectrumFftSize() const { return analyserSize.fftSize; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    // Reads a new spectrum; hides the spectrum 0.5 s after the last one.
    void timerCallback() override;

private:
    // Remakes the spectrum row buffers and the bin map for the analyser size
    // and the engine's current sample rate.
    void makeSpectrumBuffers();
    // Remakes the response's frequency table for the processor's rate.
    void makeResponseBuffers();
    // The response's sample rate: the processor's, or the engine's while the
    // host has not given one yet.
    float responseSampleRate() const;
    void fillSpectrum (juce::Graphics& g);
    void strokeSpectrum (juce::Graphics& g);
    void drawResponse (juce::Graphics& g);
    void drawHandles (juce::Graphics& g);
    // The frequency parameter of a handle and its enable.
    int handleFreqParam (int which) const;
    int handleEnableParam (int which) const;
    // The handle under (x, y) in view coordinates; -1 for none.
    int hitHandle (float x, float y) const;

    PellinEditor& editor;
    TrxProcessor* processor;

    juce::Rectangle<int> plot;
    AxisMap responseAxis;
    AxisMap spectrumAxis;
    AxisMap freqAxis;

    juce::Colour spectrumFill { 0xff0000ff };
    float spectrumFillOpacity = 0.5f;
    juce::Colour spectrumOutline { 0xffadd8e6 };
    float spectrumOutlineWidth = 1.0f;

    SpectDataSize analyserSize { 0, 0 };
    int bins = 0;
    BinMap binMap;
    float binMapSampleRate = 0.0f;
    // One buffer per analyser row (the analyser mixes to one row).
    std::vector<std::vector<float>> spectrumRows;
    std::vector<float*> spectrumRowPointers;
    std::vector<float> spectrumDb;
    std::vector<float> spectrumY;

    float responseRate = 0.0f;
    std::vector<ComplexPoint> responsePoints;
    std::vector<float> response;

    bool buffersMade = false;
    bool responseDirty = true;
    bool spectrumVisible = false;
    double lastSpectrumTime = 0.0;

    ImageStrip handleStrips[2];
    Handle handles[2] = { { false, 0, 0 }, { false, 0, 0 } };

    bool dragging = false;
    int dragHandle = -1;
    juce::Point<float> dragStart;
    juce::Point<float> dragOffset;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PellinView)
};
