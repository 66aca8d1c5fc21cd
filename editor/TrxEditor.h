// The product's editor window: the panel of 798 x 268 design pixels with the
// knobs, toggles, value texts and the harmonics choice of the 15 host
// parameters, the response and spectrum display, the output meters and the
// menu bar with the preset controls. A timer polls the host parameters and
// the engine's levels; widget edits go to the processor through its parameter
// operations. Message thread only.
#pragma once

#include "editor/PellinEditor.h"
#include "editor/PellinView.h"
#include "editor/VmComponents.h"
#include "editor/VmEditor.h"
#include "editor/VmImageButton.h"
#include "editor/VmLookAndFeel.h"
#include "editor/VmMeters.h"
#include "editor/VmSlider.h"
#include "editor/VmStaticText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class TrxProcessor;
class VmPluginMenuBar;
class VmPluginPresetMgr;
class VmPresetMgr;
class VmTrxVertAxisCtl;

class TrxEditor : public VmEditor,
                  public juce::Slider::Listener,
                  public juce::Button::Listener,
                  public juce::Timer,
                  public PellinEditor,
                  public juce::ChangeListener
{
public:
    static constexpr int designWidthPx = 798;
    static constexpr int designHeightPx = 268;
    static constexpr int numKnobs = 7;
    static constexpr int numToggles = 5;

    explicit TrxEditor (TrxProcessor& processor);
    ~TrxEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // VmEditor. Knob drag modes: 0 circular, 1 horizontal, 3 both, any
    // other vertical.
    void setKnobDragMode (int mode) override;
    void setShowValuePopups (bool show) override;
    // Restarts the editor's and the display's timers.
    void setMeterUpdateMsec (int ms) override;
    void presetChanged (bool firstBank) override;
    // Index 0 resets both peak texts.
    void resetPeak (int index) override;
    // Commits the value text being edited and drops the keyboard focus.
    void commitTextEntry() override;
    // VmEditor's, then the display repaints.
    void reloadPrefs() override;

    // PellinEditor.
    bool IsEffectEnabled() override;
    int MapParamIndex (int index) override { return index; }
    int GetBandFreqParam (bool lowPass) override { return lowPass ? 10 : 12; }
    int GetBandEnableParam (bool lowPass) override { return lowPass ? 9 : 11; }
    void GetAnalyserSize (SpectDataSize* size) override;
    bool ReadAnalyserSpect (float* const* rows, int capacity) override;
    bool HasAnalyser() override { return true; }
    bool GetTransparentPlot() override;
    int GetMeterUpdateMsec() override;
    TrxProcessor* GetProcessor() override { return &trxProcessor; }

    // The engine's analyser on, before (pre) or after the hum module.
    void SetAnalyserMode (bool pre);

    // Brings the widgets, the preset manager and the display up to host
    // parameter index's current value.
    void parameterChanged (int index);
    // parameterChanged for every host parameter whose value moved since it
    // was last seen.
    void PollParameters();

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    // The widgets, for the product's tests and the menu bar.
    PellinView& GetView() { return *view; }
    VmImageKnob* GetKnob (int k) const { return knobs[k]; }
    VmEditText* GetValueText (int k) const { return valueTexts[k]; }
    VmImageButton* GetToggle (int t) const { return toggles[t]; }
    VmImageButton* GetStepButton() const { return stepButtons[0]; }
    VmStaticTextPopupCtl* GetChoiceText() const { return choiceTexts[0]; }
    VmPluginMenuBar* GetMenuBar() const { return menuBar.get(); }
    VmPluginPresetMgr* GetPresetMgr() const { return presetMgr.get(); }
    VmPresetMgr* GetBank() const { return bank.get(); }
    VmTrxVertAxisCtl* GetAxisCtl() const { return axisCtl.get(); }
    VmPeakText& GetPeakText (bool right) { return right ? rightPeakText : leftPeakText; }
    VmMeterBar& GetMeterBar (bool right) { return right ? rightBar : leftBar; }
    // The host index the toggle of row t shows.
    static int ToggleParam (int t);

private:
    // Position of b among the toggles / step buttons; -1 when it is none.
    int toggleRow (const juce::Button* b) const;
    int stepRow (const juce::Button* b) const;
    int knobRow (const juce::Slider* s) const;
    bool isValueText (const juce::Component* c) const;
    void readLevels();

    TrxProcessor& trxProcessor;

    std::unique_ptr<PellinView> view;
    ImageStrip dialStrip;
    ImageStrip selectStrip;
    BitmapFont blueFont;
    BitmapFont blueNegFont;
    BitmapFont redFont;
    std::unique_ptr<VmPresetMgr> bank;
    std::unique_ptr<VmPluginPresetMgr> presetMgr;
    std::unique_ptr<VmPluginMenuBar> menuBar;
    VmImageStripComponent vertLabels;
    VmImageStripComponent horizLabels;
    std::unique_ptr<VmTrxVertAxisCtl> axisCtl;
    VmValidMeterVal leftLevel { -96.0f };
    VmValidMeterVal rightLevel { -96.0f };
    VmPeakIndMeterVal leftPeak { -96.0f, 24.0f };
    VmPeakIndMeterVal rightPeak { -96.0f, 24.0f };
    VmMeterBar leftBar { &leftLevel, &leftPeak };
    VmMeterBar rightBar { &rightLevel, &rightPeak };
    VmPeakText leftPeakText { &blueFont, &redFont };
    VmPeakText rightPeakText { &blueFont, &redFont };
    VmPeakResetCtl peakReset { this, 0 };
    VmBackgroundImageComponent background { this };
    juce::ImageComponent grid;
    VmLookAndFeel lookAndFeel;
    std::vector<float> paramCache;

    juce::OwnedArray<ImageStrip> strips;
    juce::OwnedArray<VmImageKnob> knobs;
    juce::OwnedArray<VmEditText> valueTexts;
    juce::OwnedArray<VmImageButton> toggles;
    juce::OwnedArray<VmImageButton> stepButtons;
    juce::OwnedArray<VmStaticTextPopupCtl> choiceTexts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrxEditor)
};
