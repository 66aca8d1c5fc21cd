/*
 * Builds the panel from fixed layout tables and keeps its widgets in step with the processor's
 * parameters. A row's position in a table is also the widget's index in the matching array, so
 * creation, layout and event handling share the same numbers. Knob and toggle edits go to the
 * processor as normalised values, and parameterChanged() carries values back to the widgets: at
 * once for a knob, through the timer's poll for other changes. paramCache holds the values last
 * seen and decides what the poll reports. The same timer feeds the meters from the engine, which
 * may be absent.
 */
#include "editor/TrxEditor.h"

#include "dsp/VmLog.h"
#include "dsp/VmfxC.h"
#include "editor/VmPluginMenuBar.h"
#include "editor/VmPluginPresetMgr.h"
#include "editor/VmPresetMgr.h"
#include "editor/VmTrxVertAxisCtl.h"
#include "plugin/TrxProcessor.h"
#include "plugin/VmParameter.h"
#include "plugin/core/PlugDesc.h"
#include "restoration/VmRestC.h"

#include <cmath>

namespace
{
const char* const logTag = "TrxEditor";

// Row k describes both knobs[k] and valueTexts[k]. Reordering the rows would also shift gainKnob
// and the two knobs that the constructor picks by number for a finer drag.
struct KnobRow
{
    int param;
    int x, y, width, height;
};

// The knob's value text sits under it at (x, y + 36, width, 14).
const KnobRow KnobLayoutTable[TrxEditor::numKnobs] = {
    { 3, 549, 73, 44, 36 },
    { 5, 738, 73, 44, 36 },
    { 7, 550, 193, 44, 36 },
    { 8, 602, 193, 44, 36 },
    { 12, 670, 193, 44, 36 },
    { 10, 738, 193, 44, 36 },
    { 13, 464, 192, 44, 36 },
};
constexpr int valueTextOffset = 36;
constexpr int valueTextHeight = 14;
// Knob 7 shows the output gain, or the monitor gain while monitoring.
constexpr int gainKnob = 6;
constexpr int paramMonitor = 1;
constexpr int paramGain = 13;
constexpr int paramMonitorGain = 14;

struct ToggleRow
{
    int strip;
    int param;
    bool clickingToggles;
    int x, y, width, height;
};

const ToggleRow ToggleLayoutTable[TrxEditor::numToggles] = {
    { 0, 2, true, 542, 39, 58, 32 },
    { 1, 1, true, 637, 116, 58, 32 },
    { 0, 6, true, 542, 159, 58, 32 },
    { 0, 11, true, 662, 159, 58, 32 },
    { 0, 9, true, 731, 159, 58, 32 },
};

struct ChoiceRow
{
    int param;
    juce::Rectangle<int> stepButton;
    juce::Rectangle<int> text;
};

const ChoiceRow ChoiceLayoutTable[1] = {
    { 4, { 678, 74, 32, 32 }, { 623, 77, 54, 24 } },
};

struct StripRow
{
    const char* file;
    int columns;
    int rows;
};

// Positions matter: ToggleRow::strip and the two label strip constants refer to these rows by
// number, so a new image belongs at the end.
const StripRow StripImageTable[4] = {
    { "Velmar_STANDARD_enablebutton.png", 1, 4 },
    { "Velmar_OV_MONITORbutton.png", 1, 4 },
    { "Velmar_OV_DISPLAYlabels_HORIZONTAL.png", 1, 4 },
    { "Velmar_OV_DISPLAYlabels_VERTICAL.png", 1, 14 },
};
constexpr int horizontalLabelStrip = 2;
constexpr int verticalLabelStrip = 3;
constexpr int horizontalLabelFrame = 3;
constexpr int verticalLabelFrame = 1;

// Host parameters whose change redraws the response.
bool affectsResponse (int index)
{
    switch (index)
    {
        case 0: case 2: case 3: case 4: case 5: case 9: case 10: case 11: case 12:
            return true;
        default:
            return false;
    }
}

const juce::Rectangle<int> panelBounds { 0, 0, 798, 268 };
const juce::Rectangle<int> menuBarBounds { 0, 0, 798, 30 };
const juce::Rectangle<int> displayBounds { 41, 67, 393, 177 };
// Relative to the display, not the panel: 1 + 391 + 1 = 393 wide and 1 + 175 + 1 = 177 high, which
// leaves a border of one pixel inside displayBounds.
const juce::Rectangle<int> plotRect { 1, 1, 391, 175 };
const juce::Rectangle<int> verticalLabelBounds { 19, 64, 22, 184 };
const juce::Rectangle<int> axisCtlBounds { 19, 54, 22, 194 };
const juce::Rectangle<int> horizontalLabelBounds { 36, 54, 399, 13 };
const juce::Rectangle<int> leftBarBounds { 457, 67, 11, 109 };
const juce::Rectangle<int> rightBarBounds { 504, 67, 11, 109 };
const juce::Rectangle<int> leftPeakBounds { 452, 48, 18, 15 };
const juce::Rectangle<int> rightPeakBounds { 499, 48, 18, 15 };
// Spans both peak texts, x 446 to 523 and y 44 to 67, so one click area serves the pair.
const juce::Rectangle<int> peakResetBounds { 446, 44, 77, 23 };

juce::Image loadSkinImage (const char* file)
{
    // The panel and the grid are drawn from nothing when missing, silently.
    const juce::File f = VmGuiFile (file);
    return f.existsAsFile() ? juce::ImageFileFormat::loadFrom (f) : juce::Image();
}

// NaN counts as different even from another NaN, so a parameter holding one is passed on at each
// poll until it gets a real number.
bool differs (float a, float b)
{
    return std::isnan (a) || std::isnan (b) || a != b;
}
}

// Members are initialised in the order of their declaration in the class, so the preset manager
// exists before the menu bar receives its pointer. The body creates the widgets, lays them out,
// applies the stored preferences and starts the timers last.
TrxEditor::TrxEditor (TrxProcessor& p)
    : VmEditor (p),
      trxProcessor (p),
      view (std::make_unique<PellinView> (*this)),
      dialStrip (VmGuiFile ("Velmar_STANDARDS_dial.png"), 131),
      selectStrip (VmGuiFile ("Velmar_Standards_SelectButton.png"), 2),
      blueFont (VmGuiFile ("Velmar_STANDARDS_displayfont_blue.png")),
      blueNegFont (VmGuiFile ("Velmar_STANDARDS_displayfont_blueneg.png")),
      redFont (VmGuiFile ("Velmar_STANDARDS_displayfont_red.png")),
      bank (std::make_unique<VmPresetMgr> (GetPlugDesc())),
      presetMgr (std::make_unique<VmPluginPresetMgr> (p, this)),
      menuBar (std::make_unique<VmPluginMenuBar> (presetMgr.get(), this, &blueFont)),
      axisCtl (std::make_unique<VmTrxVertAxisCtl> (*this))
{
    // -1 lies outside the normalised range of 0 to 1, so the first poll finds each parameter
    // changed and sets up its widgets. jmax() keeps a negative count from becoming a huge size_t.
    paramCache.assign ((size_t) juce::jmax (0, trxProcessor.getNumParams()), -1.0f);

    for (const auto& row : StripImageTable)
        strips.add (new ImageStrip (VmGuiFile (row.file), row.columns, row.rows));

    setWantsKeyboardFocus (false);

    for (int k = 0; k < numKnobs; ++k)
    {
        const KnobRow& row = KnobLayoutTable[k];
        auto* knob = knobs.add (new VmImageKnob ({}, &trxProcessor, row.param));
        addAndMakeVisible (knob);
        knob->addListener (this);
        knob->setRange (0.0, 1.0, 0.0);
        knob->SetKnobStrip (&dialStrip);
        knob->setLookAndFeel (&lookAndFeel);

        auto* text = valueTexts.add (new VmEditText (&blueFont, &blueNegFont));
        // JUCE takes 0 as no explicit order, hence k + 1: Tab visits the value texts in table
        // order, 1 to 7.
        text->setExplicitFocusOrder (k + 1);
        addAndMakeVisible (text);
        text->BindParam (&trxProcessor, row.param);
    }

    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    // The mains frequency knobs get a finer fine drag than the others.
    knobs[0]->SetFineDivisor (100);
    knobs[2]->SetFineDivisor (100);

    for (const auto& row : ToggleLayoutTable)
    {
        auto* toggle = toggles.add (new VmImageButton ({}));
        toggle->SetButtonStrip (strips[row.strip]);
        addAndMakeVisible (toggle);
        toggle->addListener (this);
        // The button flips its own state before the listener is called, so buttonClicked() reads
        // the new state, not the old one.
        toggle->setClickingTogglesState (row.clickingToggles);
    }

    for (const auto& row : ChoiceLayoutTable)
    {
        auto* step = stepButtons.add (new VmImageButton ({}));
        addAndMakeVisible (step);
        step->SetButtonStrip (&selectStrip);
        step->addListener (this);

        auto* choice = choiceTexts.add (new VmStaticTextPopupCtl (&blueFont, &trxProcessor, row.param));
        addAndMakeVisible (choice);
    }

    addAndMakeVisible (leftBar);
    addAndMakeVisible (rightBar);
    addAndMakeVisible (leftPeakText);
    addAndMakeVisible (rightPeakText);
    addAndMakeVisible (peakReset);

    presetMgr->AddBank (bank.get());
    presetMgr->ReloadPresetFile();

    addAndMakeVisible (*menuBar);

    background.setImage (loadSkinImage ("velmar_Tarvex_panel.png"));
    addAndMakeVisible (background);
    background.toBack();
    addAndMakeVisible (grid);
    grid.setImage (loadSkinImage ("Velmar_OV_DISPLAYgridFREQ.png"));

    vertLabels.setStrip (strips[verticalLabelStrip]);
    addAndMakeVisible (vertLabels);
    vertLabels.SetFrame (verticalLabelFrame);
    horizLabels.setStrip (strips[horizontalLabelStrip]);
    addAndMakeVisible (horizLabels);
    horizLabels.SetFrame (horizontalLabelFrame);

    // Added after the grid, which has the same bounds, so the response lies over it. The axis
    // control likewise comes after the vertical labels it overlaps.
    addAndMakeVisible (*view);
    addAndMakeVisible (*axisCtl);

    setDesignSize (designWidthPx, designHeightPx);
    // Follows the creation of the widgets, because resized() walks the arrays as they stand; a
    // knob added later would be left without bounds.
    setBounds (getX(), getY(), designWidthPx, designHeightPx);

    blueFont.spacing = -1;
    redFont.spacing = -1;

    trxProcessor.addChangeListener (this);

    SetAnalyserMode (trxProcessor.getPrefHumSpectPre());
    setInterfaceScale (trxProcessor.getPrefInterfaceScale());
    setKnobDragMode (trxProcessor.getPrefKnobDragMode());

    // One pass by hand fills the widgets before the first tick. It needs the complete set of
    // knobs, as parameterChanged() reaches for knobs[gainKnob] directly.
    timerCallback();

    const int period = trxProcessor.getPrefMeterUpdateMsec();
    startTimer (period);
    view->startTimer (period);
}

TrxEditor::~TrxEditor()
{
    // No tick may arrive once the widgets start to go, since timerCallback() relies on them.
    stopTimer();
    // A component must let go of a look and feel before that object is destroyed. A knob that has
    // since been given another one is left alone.
    for (auto* knob : knobs)
        if (&knob->getLookAndFeel() == &lookAndFeel)
            knob->setLookAndFeel (nullptr);
    paramCache.clear();
    trxProcessor.removeChangeListener (this);

    // In the reverse order of construction, so that nothing outlives what it
    // points at: the axis menu and the menu bar before the manager, the
    // manager (which leaves the processor) before the bank.
    axisCtl.reset();
    choiceTexts.clear();
    stepButtons.clear();
    valueTexts.clear();
    knobs.clear();
    menuBar.reset();
    presetMgr.reset();
    bank.reset();
    // Before the strips, because the toggles were given pointers to elements of that array.
    toggles.clear();
    strips.clear();
    view.reset();
}

void TrxEditor::paint (juce::Graphics&)
{
}

void TrxEditor::resized()
{
    for (int k = 0; k < knobs.size(); ++k)
    {
        const KnobRow& row = KnobLayoutTable[k];
        knobs[k]->setBounds (row.x, row.y, row.width, row.height);
        valueTexts[k]->setBounds (row.x, row.y + valueTextOffset, row.width, valueTextHeight);
    }
    for (int t = 0; t < toggles.size(); ++t)
    {
        const ToggleRow& row = ToggleLayoutTable[t];
        toggles[t]->setBounds (row.x, row.y, row.width, row.height);
    }
    for (int c = 0; c < stepButtons.size(); ++c)
    {
        stepButtons[c]->setBounds (ChoiceLayoutTable[c].stepButton);
        choiceTexts[c]->setBounds (ChoiceLayoutTable[c].text);
    }
    leftBar.setBounds (leftBarBounds);
    rightBar.setBounds (rightBarBounds);
    leftPeakText.setBounds (leftPeakBounds);
    rightPeakText.setBounds (rightPeakBounds);
    peakReset.setBounds (peakResetBounds);

    // view, axisCtl and menuBar are null once the destructor has reset them, so a late layout call
    // has to pass them by.
    if (view != nullptr)
    {
        view->SetPlotRect (plotRect.getX(), plotRect.getY(), plotRect.getWidth(), plotRect.getHeight());
        view->setBounds (displayBounds);
    }
    vertLabels.setBounds (verticalLabelBounds);
    if (axisCtl != nullptr)
        axisCtl->setBounds (axisCtlBounds);
    horizLabels.setBounds (horizontalLabelBounds);
    if (menuBar != nullptr)
        menuBar->setBounds (menuBarBounds);
    grid.setBounds (displayBounds);
    background.setBounds (panelBounds);
}

void TrxEditor::setKnobDragMode (int mode)
{
    juce::Slider::SliderStyle style;
    switch (mode)
    {
        case 0: style = juce::Slider::Rotary; break;
        case 1: style = juce::Slider::RotaryHorizontalDrag; break;
        case 3: style = juce::Slider::RotaryHorizontalVerticalDrag; break;
        default: style = juce::Slider::RotaryVerticalDrag; break;
    }
    for (auto* knob : knobs)
        knob->setSliderStyle (style);
}

void TrxEditor::setShowValuePopups (bool)
{
}

void TrxEditor::setMeterUpdateMsec (int ms)
{
    startTimer (ms);
    if (view != nullptr)
        view->startTimer (ms);
}

void TrxEditor::presetChanged (bool)
{
}

// Index 0 is the one peakReset is built with. Just the texts are cleared; leftPeak and rightPeak,
// which feed the bars, are not touched.
void TrxEditor::resetPeak (int index)
{
    if (index != 0)
        return;
    leftPeakText.reset();
    rightPeakText.reset();
}

bool TrxEditor::isValueText (const juce::Component* c) const
{
    for (auto* text : valueTexts)
        if (text == c)
            return true;
    return false;
}

void TrxEditor::commitTextEntry()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Focus may lie in an unrelated component or nowhere; then nothing is committed and the focus
    // stays put. The check also makes the static_cast below valid.
    if (focused == nullptr || ! isValueText (focused))
        return;
    static_cast<VmEditText*> (focused)->CommitText();
    if (juce::Component::getCurrentlyFocusedComponent() != nullptr)
        juce::Component::unfocusAllComponents();
}

void TrxEditor::reloadPrefs()
{
    VmEditor::reloadPrefs();
    if (view != nullptr)
        view->repaint();
}

bool TrxEditor::IsEffectEnabled()
{
    const float enable = trxProcessor.getParamValue (0);
    return std::isnan (enable) || enable != 0.0f;
}

// Without an engine the structure is left untouched, so the caller has to initialise it
// beforehand.
void TrxEditor::GetAnalyserSize (SpectDataSize* size)
{
    if (VmfxC* engine = trxProcessor.getEffect())
        engine->Dispatcher (OpGetAnalyserSize, 0, 0, size, nullptr, 0.0f);
}

// Each pointer in rows needs room for capacity floats. The result tells whether the engine
// delivered; a count written back by it is not passed on.
bool TrxEditor::ReadAnalyserSpect (float* const* rows, int capacity)
{
    VmfxC* engine = trxProcessor.getEffect();
    if (engine == nullptr)
        return false;
    // The engine copies at most the capacity into each row.
    int count = capacity;
    return engine->Dispatcher (OpGetAnalyserSpect, 0, 0, const_cast<float**> (rows), &count, 0.0f) != 0;
}

bool TrxEditor::GetTransparentPlot()
{
    return trxProcessor.getPrefHumTransPlot();
}

int TrxEditor::GetMeterUpdateMsec()
{
    return trxProcessor.getPrefMeterUpdateMsec();
}

// With no engine the request is dropped, not kept for later.
void TrxEditor::SetAnalyserMode (bool pre)
{
    if (VmfxC* engine = trxProcessor.getEffect())
        engine->Dispatcher (OpSetAnalyserMode, 1, pre ? 1 : 0, nullptr, nullptr, 0.0f);
}

int TrxEditor::ToggleParam (int t)
{
    return ToggleLayoutTable[t].param;
}

int TrxEditor::toggleRow (const juce::Button* b) const
{
    for (int t = 0; t < toggles.size(); ++t)
        if (toggles[t] == b)
            return t;
    return -1;
}

int TrxEditor::stepRow (const juce::Button* b) const
{
    for (int c = 0; c < stepButtons.size(); ++c)
        if (stepButtons[c] == b)
            return c;
    return -1;
}

int TrxEditor::knobRow (const juce::Slider* s) const
{
    for (int k = 0; k < knobs.size(); ++k)
        if (knobs[k] == s)
            return k;
    return -1;
}

// Reads the value from the processor, not from a widget, so an edit must be stored before the
// call. Widgets receive the normalised value, the parameter edit interface the plain one.
void TrxEditor::parameterChanged (int index)
{
    auto* param = dynamic_cast<VmParameter*> (trxProcessor.getParam (index));
    if (param == nullptr)
        return;
    const float v = param->getValue();
    const float plain = param->getPlainValue();
    // Cached before anything else reacts, so the next poll does not report the same value again.
    if (index >= 0 && index < (int) paramCache.size())
        paramCache[(size_t) index] = v;

    if (VmLogLevel >= VM_LOG_INFO)
        VmLogInfo (logTag, "parameterChanged: %d paramVal %f", index, (double) plain);

    if (ParamEditIFace* iface = trxProcessor.getParamEditIFace())
        iface->SetParam (index, plain, true);

    if (index == 0 && menuBar != nullptr)
        menuBar->SetBypassShown (v == 0.0f);

    if (affectsResponse (index) && view != nullptr)
    {
        view->SetResponseDirty();
        view->repaint();
    }

    for (int k = 0; k < knobs.size(); ++k)
    {
        // Matched by the index the knob is bound to, not by its table row, since the gain knob
        // switches between 13 and 14. A change to the gain not shown finds no knob here.
        if (knobs[k]->isVisible() && knobs[k]->GetParamIndex() == index)
        {
            // With a notification the knob would call sliderValueChanged(), which writes the
            // parameter and comes back here.
            knobs[k]->setValue (v, juce::dontSendNotification);
            valueTexts[k]->RefreshText();
            break;
        }
    }

    for (auto* choice : choiceTexts)
    {
        if (choice->GetParamIndex() == index)
        {
            choice->RefreshChoiceText();
            break;
        }
    }

    for (int t = 0; t < toggles.size(); ++t)
    {
        if (ToggleLayoutTable[t].param == index)
        {
            toggles[t]->setToggleState (v != 0.0f, juce::dontSendNotification);
            break;
        }
    }

    if (index == paramMonitor)
    {
        // Turning parameter 1 on binds knob 6 and its text to 14; turning it off returns them to
        // 13. The poll goes upwards, so on the first pass index 1 is handled ahead of 13 and 14
        // and the gain's value arrives after the switch.
        const int gainParam = v != 0.0f ? paramMonitorGain : paramGain;
        knobs[gainKnob]->BindParam (gainParam);
        valueTexts[gainKnob]->SetParamIndex (gainParam);
    }
}

void TrxEditor::PollParameters()
{
    for (int i = 0; i < trxProcessor.getNumParams(); ++i)
    {
        const float cached = i < (int) paramCache.size() ? paramCache[(size_t) i] : -1.0f;
        if (differs (trxProcessor.getParamNormalized (i), cached))
            parameterChanged (i);
    }
}

void TrxEditor::readLevels()
{
    VmfxC* engine = trxProcessor.getEffect();
    if (engine == nullptr)
        return;
    // Starts as not valid, so an engine that leaves the structure alone does not produce a false
    // reading of 0.
    VmRestOutputLevels levels { 0.0f, 0.0f, 0 };
    engine->Dispatcher (OpGetOutputLevels, 0, 0, &levels, nullptr, 0.0f);
    const bool valid = levels.valid != 0;
    leftLevel.set (levels.left, valid);
    leftPeak.set (levels.left, valid);
    rightLevel.set (levels.right, valid);
    rightPeak.set (levels.right, valid);
    // The meters are told of an invalid reading, but the peak texts skip it and keep what they
    // show.
    if (valid)
    {
        leftPeakText.UpdatePeakText (levels.left);
        rightPeakText.UpdatePeakText (levels.right);
    }
}

void TrxEditor::timerCallback()
{
    PollParameters();
    readLevels();

    // The peak's flag is taken only when the level's was clear, as the bar
    // repaints for either.
    if (leftLevel.TakeChanged() || leftPeak.TakeChanged())
        leftBar.repaint();
    if (rightLevel.TakeChanged() || rightPeak.TakeChanged())
        rightBar.repaint();
}

void TrxEditor::sliderValueChanged (juce::Slider* slider)
{
    const int k = knobRow (slider);
    if (k < 0)
        return;
    // Asked of the knob, because the gain knob may be bound to 14 while its table row says 13.
    const int index = knobs[k]->GetParamIndex();
    trxProcessor.setParamNormalized (index, (float) slider->getValue());
    // Must follow the write, as it reads the value back. It refreshes the value text without
    // waiting for the poll.
    parameterChanged (index);
}

void TrxEditor::sliderDragStarted (juce::Slider* slider)
{
    const int k = knobRow (slider);
    if (k < 0)
        return;
    const int index = knobs[k]->GetParamIndex();
    if (index < 0)
        return;
    // The parameter is named before the gesture opens, as beginParamGesture() takes no index, and
    // neither does the matching end.
    trxProcessor.addGestureParam (index);
    trxProcessor.beginParamGesture();
}

void TrxEditor::sliderDragEnded (juce::Slider* slider)
{
    if (knobRow (slider) >= 0)
        trxProcessor.endParamGesture();
}

// A toggle just writes its parameter; the rest follows on the next poll. Switching on row 1 stores
// 1.0 in parameter 1, the tick compares it with a cached 0.0, and parameterChanged() moves the
// gain knob to 14.
void TrxEditor::buttonClicked (juce::Button* button)
{
    const int t = toggleRow (button);
    if (t >= 0)
    {
        const int index = ToggleLayoutTable[t].param;
        if (index >= 0)
            trxProcessor.setParamNormalized (index, button->getToggleState() ? 1.0f : 0.0f);
        return;
    }
    const int c = stepRow (button);
    if (c >= 0)
        choiceTexts[c]->StepChoice (! juce::ModifierKeys::getCurrentModifiers().isShiftDown());
}

void TrxEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
}
