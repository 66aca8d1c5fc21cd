// The product editor on a processor of its own: its layout, what its first
// poll shows, widget edits reaching the host parameters (with their
// gestures), host automation followed within one poll without echoing it
// back, the knob drag modes and timer periods from the preferences, the
// meters, typed values committed from the panel background, the analyser
// switch of the axis menu and what the editor leaves behind when it closes.
#include "TrxEditorFixture.h"

#include "editor/PellinView.h"
#include "editor/VmPluginMenuBar.h"
#include "editor/VmPluginPresetMgr.h"
#include "editor/VmTrxVertAxisCtl.h"
#include "plugin/core/PresetData.h"
#include "restoration/RestFx.h"
#include "restoration/VmRestC.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Last: it removes the X headers' macros again.
#include "VirtualDisplay.h"

namespace
{
// Before main, so that the framework finds the atoms when it opens the display.
const bool displayPrepared = PrepareVirtualDisplay();

// The values are the processor's parameter indices, passed as they are to setParamValue, hostSets
// and the preset slot's values array. The numbering has gaps (7, 8 and 12), so each entry has to
// carry its explicit number.
enum
{
    pEnable = 0,
    pMonitor = 1,
    pHumEnable = 2,
    pHumFreq = 3,
    pHumHarmonics = 4,
    pHumWidth = 5,
    pBuzzEnable = 6,
    pLowEnable = 9,
    pLowFreq = 10,
    pHighEnable = 11,
    pGain = 13,
    pMonitorGain = 14
};

// Builds an event for a direct call of a component's mouse handler. The press point is passed
// separately and stays the same through a drag, so the component sees the distance from where the
// drag began.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::Point<float> down, juce::ModifierKeys mods)
{
    return MakeMouseEvent (c, at.x, at.y, mods, 1, juce::Time::getCurrentTime(), down.x, down.y);
}

class TrxEditorTest : public TrxEditorFixture
{
protected:
    // Prepares the processor at 48 kHz before each test body; play() has to feed its audio at the
    // same rate.
    void SetUp() override
    {
        TrxEditorFixture::SetUp();
        // A fatal assertion in the base SetUp would leave only that function, not this one, so the
        // pointer is tested before prepare() uses it.
        if (processor != nullptr)
            prepare (48000.0);
    }

    // A tone on the left, a tenth of it on the right.
    void play (double seconds, float amplitude)
    {
        // The qualified name is needed: this two-argument play() hides the base class's overload,
        // and an unqualified call would not find it.
        TrxEditorFixture::play (48000.0, seconds, { { 997.0, amplitude } }, 0.1f);
    }
};
}

TEST_F (TrxEditorTest, PanelLayoutAndStacking)
{
    open();
    // getComponentAt() finds nothing in a component that is itself invisible, so the hit tests at
    // the end need this.
    editor->setVisible (true);
    EXPECT_EQ (editor->getWidth(), 798);
    EXPECT_EQ (editor->getHeight(), 268);

    struct Case
    {
        const char* what;
        juce::Component* c;
        juce::Rectangle<int> bounds;
    };
    // The rectangles are in editor coordinates. A value text begins where its knob ends (73 + 36 =
    // 109, 192 + 36 = 228), and the right meter and its peak text both sit 47 pixels right of the
    // left ones.
    const Case cases[] = {
        { "display", &editor->GetView(), { 41, 67, 393, 177 } },
        { "menu bar", (juce::Component*) editor->GetMenuBar(), { 0, 0, 798, 30 } },
        { "axis menu area", editor->GetAxisCtl(), { 19, 54, 22, 194 } },
        { "left meter", &editor->GetMeterBar (false), { 457, 67, 11, 109 } },
        { "right meter", &editor->GetMeterBar (true), { 504, 67, 11, 109 } },
        { "left peak", &editor->GetPeakText (false), { 452, 48, 18, 15 } },
        { "right peak", &editor->GetPeakText (true), { 499, 48, 18, 15 } },
        { "knob 1", editor->GetKnob (0), { 549, 73, 44, 36 } },
        { "value text 1", editor->GetValueText (0), { 549, 109, 44, 14 } },
        { "knob 7", editor->GetKnob (6), { 464, 192, 44, 36 } },
        { "value text 7", editor->GetValueText (6), { 464, 228, 44, 14 } },
        { "hum toggle", editor->GetToggle (0), { 542, 39, 58, 32 } },
        { "monitor toggle", editor->GetToggle (1), { 637, 116, 58, 32 } },
        { "low-pass toggle", editor->GetToggle (4), { 731, 159, 58, 32 } },
        { "step button", editor->GetStepButton(), { 678, 74, 32, 32 } },
        { "choice text", editor->GetChoiceText(), { 623, 77, 54, 24 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Fatal, because the lines after it dereference the pointer.
        ASSERT_NE (c.c, nullptr);
        // Being a direct child is what makes the bounds below comparable with editor coordinates.
        EXPECT_EQ (c.c->getParentComponent(), editor.get());
        EXPECT_EQ (c.c->getBounds(), c.bounds);
        EXPECT_TRUE (c.c->isVisible());
    }
    // This rectangle is relative to the display, not to the editor: the 393 x 177 display less a
    // one-pixel border on each side.
    EXPECT_EQ (editor->GetView().GetPlotRect(), juce::Rectangle<int> (1, 1, 391, 175));

    // The panel image lies behind everything; the display in front of its grid
    // and the axis menu area in front of the labels under it.
    auto* background = FindFirst<VmBackgroundImageComponent> (*editor);
    ASSERT_NE (background, nullptr);
    // Child 0 is the rearmost in JUCE's stacking order.
    EXPECT_EQ (editor->getIndexOfChildComponent (background), 0);
    EXPECT_EQ (editor->getComponentAt (41 + 200, 67 + 80), &editor->GetView());
    EXPECT_EQ (editor->getComponentAt (25, 150), (juce::Component*) editor->GetAxisCtl());
}

TEST_F (TrxEditorTest, TheFirstPollBringsEveryWidgetAndThePresetManagerToTheCurrentValues)
{
    // All five values are set before open() and no timerCallback() is called by hand, so whatever
    // the widgets show must have been brought in by the time open() returns.
    processor->setParamValue (pHumFreq, 75.0f);
    processor->setParamValue (pHumEnable, 0.0f);
    processor->setParamValue (pHumHarmonics, 3.0f);
    processor->setParamValue (pMonitor, 1.0f);
    processor->setParamValue (pMonitorGain, 6.0f);
    open();

    // Knobs hold the normalised value from 0 to 1, while the texts show the formatted plain value.
    EXPECT_FLOAT_EQ ((float) editor->GetKnob (0)->getValue(), normalised (pHumFreq, 75.0f));
    EXPECT_EQ (editor->GetValueText (0)->getText(), formatted (pHumFreq));
    EXPECT_FALSE (editor->GetToggle (0)->getToggleState());
    EXPECT_TRUE (editor->GetToggle (1)->getToggleState());
    EXPECT_EQ (editor->GetChoiceText()->getText(), formatted (pHumHarmonics));
    // Monitoring: knob 7 and its text show the monitor gain.
    EXPECT_EQ (editor->GetKnob (6)->GetParamIndex(), pMonitorGain);
    EXPECT_EQ (editor->GetValueText (6)->GetParamIndex(), pMonitorGain);
    EXPECT_FLOAT_EQ ((float) editor->GetKnob (6)->getValue(), normalised (pMonitorGain, 6.0f));

    // The preset manager's working values are the processor's.
    const PresetData* slot = editor->GetPresetMgr()->GetActiveSlot();
    ASSERT_NE (slot, nullptr);
    // Covers the whole parameter list, including those this test never set, since the slot has to
    // be a full copy.
    for (int i = 0; i < processor->getNumParams(); ++i)
        EXPECT_FLOAT_EQ (slot->values[i], processor->getParamValue (i)) << "parameter " << i;
}

TEST_F (TrxEditorTest, HostAutomationShowsWithinOnePollWithoutBeingSentBack)
{
    open();
    HostRecorder host;
    // Attached after open(), so that nothing sent while the editor is being built is counted.
    processor->addListener (&host);

    hostSets (pHumFreq, 0.25f);
    hostSets (pHumEnable, 0.0f);
    hostSets (pLowEnable, 1.0f);
    hostSets (pEnable, 0.0f);
    // Between polls the widgets keep their old values; the message loop does not run here, so no
    // timer can slip in a poll first.
    EXPECT_NE ((float) editor->GetKnob (0)->getValue(), 0.25f);

    // Calling the callback directly stands for exactly one poll, with no waiting on the real
    // timer.
    editor->timerCallback();
    EXPECT_FLOAT_EQ ((float) editor->GetKnob (0)->getValue(), processor->getParamNormalized (pHumFreq));
    EXPECT_EQ (editor->GetValueText (0)->getText(), formatted (pHumFreq));
    EXPECT_FALSE (editor->GetToggle (0)->getToggleState());
    EXPECT_TRUE (editor->GetToggle (4)->getToggleState());
    // The Bypass button is on exactly while the module is off.
    EXPECT_TRUE (editor->GetMenuBar()->GetButton (VmPluginMenuBar::itemBypass)->getToggleState());
    EXPECT_TRUE (editor->GetView().IsResponseDirty());
    EXPECT_FLOAT_EQ (editor->GetPresetMgr()->GetActiveSlot()->values[pHumFreq], processor->getParamValue (pHumFreq));
    // The recorder was attached before the hostSets calls, so the empty lists cover both those
    // writes and the poll that followed. A widget updated with notification would show up here as
    // a change or a gesture.
    EXPECT_TRUE (host.changes.empty());
    EXPECT_TRUE (host.begins.empty());

    hostSets (pEnable, 1.0f);
    editor->timerCallback();
    EXPECT_FALSE (editor->GetMenuBar()->GetButton (VmPluginMenuBar::itemBypass)->getToggleState());
    // The recorder is a local object, so it must leave the processor's listener list before the
    // test body ends.
    processor->removeListener (&host);
}

TEST_F (TrxEditorTest, TheMonitorSwitchMovesKnobSevenBetweenTheTwoGains)
{
    processor->setParamValue (pGain, -6.0f);
    processor->setParamValue (pMonitorGain, 9.0f);
    open();
    // Monitoring has not been switched on here, so knob 7 starts on the output gain.
    EXPECT_EQ (editor->GetKnob (6)->GetParamIndex(), pGain);
    EXPECT_FLOAT_EQ ((float) editor->GetKnob (6)->getValue(), normalised (pGain, -6.0f));

    hostSets (pMonitor, 1.0f);
    editor->timerCallback();
    // The poll changes the parameter index of both the knob and its text, not just their values;
    // an edit made afterwards goes to the new index.
    EXPECT_EQ (editor->GetKnob (6)->GetParamIndex(), pMonitorGain);
    EXPECT_EQ (editor->GetValueText (6)->GetParamIndex(), pMonitorGain);
    EXPECT_FLOAT_EQ ((float) editor->GetKnob (6)->getValue(), normalised (pMonitorGain, 9.0f));
    EXPECT_EQ (editor->GetValueText (6)->getText(), formatted (pMonitorGain));

    // Now the knob edits the monitor gain and leaves the output gain alone.
    editor->GetKnob (6)->setValue (normalised (pMonitorGain, 3.0f), juce::sendNotificationSync);
    // The synchronous notification runs the knob's listeners inside setValue(), so the parameter
    // can be read without another poll.
    EXPECT_NEAR (processor->getParamValue (pMonitorGain), 3.0f, 1e-3);
    EXPECT_FLOAT_EQ (processor->getParamValue (pGain), -6.0f);

    hostSets (pMonitor, 0.0f);
    editor->timerCallback();
    EXPECT_EQ (editor->GetKnob (6)->GetParamIndex(), pGain);
    // The knob takes up the output gain's own value again and does not carry over the 3 dB set
    // while it showed the monitor gain.
    EXPECT_FLOAT_EQ ((float) editor->GetKnob (6)->getValue(), normalised (pGain, -6.0f));
}

TEST_F (TrxEditorTest, AKnobDragIsOneGestureAroundItsValueChanges)
{
    open();
    HostRecorder host;
    processor->addListener (&host);

    auto* knob = editor->GetKnob (1);   // "Hum width"
    // Places the knob at a known start without telling anyone, so the recorder holds nothing from
    // before the drag.
    knob->setValue (0.2, juce::dontSendNotification);
    // The centre of a 44 x 36 knob.
    const juce::Point<float> start (22.0f, 18.0f);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    knob->mouseDown (mouseAt (*knob, start, start, left));
    // Ten moves of 10 pixels each, upwards since y decreases. Several moves are needed to show
    // that they share one gesture.
    for (int dy = 10; dy <= 100; dy += 10)
        knob->mouseDrag (mouseAt (*knob, start.translated (0.0f, (float) -dy), start, left));
    knob->mouseUp (mouseAt (*knob, start.translated (0.0f, -100.0f), start, {}));

    // 100 pixels of travel raise the value from 0.2 to 0.6, that is 0.4 per 100 pixels or 250
    // pixels for the full range.
    EXPECT_NEAR (processor->getParamNormalized (pHumWidth), 0.6f, 1e-3);
    // Comparing the whole vector checks the count as well as the index: a begin for every move
    // would give ten entries.
    EXPECT_EQ (host.begins, std::vector<int> { pHumWidth });
    EXPECT_EQ (host.ends, std::vector<int> { pHumWidth });
    ASSERT_FALSE (host.changes.empty());
    for (const auto& c : host.changes)
        EXPECT_EQ (c.first, pHumWidth);
    EXPECT_EQ (editor->GetValueText (1)->getText(), formatted (pHumWidth));
    processor->removeListener (&host);
}

TEST_F (TrxEditorTest, TogglesAndTheStepButtonSetTheirParameters)
{
    open();
    HostRecorder host;
    processor->addListener (&host);

    struct Case
    {
        int toggle;
        int param;
    };
    // Toggle order is not parameter order: toggle 3 is the high-pass switch (parameter 11) and
    // toggle 4 the low-pass one (parameter 9).
    for (const Case c : { Case { 0, pHumEnable }, Case { 1, pMonitor }, Case { 2, pBuzzEnable },
                          Case { 3, pHighEnable }, Case { 4, pLowEnable } })
    {
        SCOPED_TRACE (c.param);
        EXPECT_EQ (TrxEditor::ToggleParam (c.toggle), c.param);
        // Read anew for each toggle, because the switches need not start in the same state; the
        // test expects the opposite of whatever it finds.
        const float before = processor->getParamNormalized (c.param);
        // triggerClick() only posts a message, so the click takes effect once the event loop runs.
        editor->GetToggle (c.toggle)->triggerClick();
        EXPECT_TRUE (RunEventLoopUntil ([&] { return processor->getParamNormalized (c.param) != before; }));
        EXPECT_FLOAT_EQ (processor->getParamNormalized (c.param), before == 0.0f ? 1.0f : 0.0f);
        EXPECT_EQ (host.changes.back().first, c.param);
    }

    // "Hum #harm" steps up on a click, down on a Shift-click, wrapping.
    processor->setParamValue (pHumHarmonics, 9.0f);
    // Calls the click handler directly with the global modifier state set to the wanted key. The
    // state is cleared again at once, or a held Shift would leak into later steps and tests.
    auto step = [&] (bool shift) {
        juce::ModifierKeys::currentModifiers = shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier)
                                                     : juce::ModifierKeys();
        editor->buttonClicked (editor->GetStepButton());
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        return processor->getParamValue (pHumHarmonics);
    };
    // The range is 1 to 10: from 9 two clicks give 10 and then 1, and two Shift-clicks go back
    // over the same edge to 10 and 9.
    EXPECT_FLOAT_EQ (step (false), 10.0f);
    EXPECT_FLOAT_EQ (step (false), 1.0f);
    EXPECT_FLOAT_EQ (step (true), 10.0f);
    EXPECT_FLOAT_EQ (step (true), 9.0f);
    EXPECT_EQ (editor->GetChoiceText()->getText(), formatted (pHumHarmonics));
    processor->removeListener (&host);
}

TEST_F (TrxEditorTest, KnobDragModesAndTimerPeriodsFollowThePreferences)
{
    struct Case
    {
        int dragMode;
        juce::Slider::SliderStyle style;
        int meterMsec;
        int period;
    };
    // Drag modes outside 0 to 3 still give a style: -1 acts like 0, and 7 like 3. The meter period
    // is limited to 20 to 500 ms, so 5 becomes 20 and 900 becomes 500, while values in between
    // pass unchanged.
    const Case cases[] = {
        { -1, juce::Slider::Rotary, 5, 20 },
        { 0, juce::Slider::Rotary, 50, 50 },
        { 1, juce::Slider::RotaryHorizontalDrag, 100, 100 },
        { 2, juce::Slider::RotaryVerticalDrag, 500, 500 },
        { 3, juce::Slider::RotaryHorizontalVerticalDrag, 900, 500 },
        { 7, juce::Slider::RotaryHorizontalVerticalDrag, 250, 250 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dragMode);
        // Both preferences are set before open(), and every case gets a new editor, so the results
        // show what is read at construction.
        processor->setPrefKnobDragMode (c.dragMode);
        processor->setPrefMeterUpdateMsec (c.meterMsec);
        open();
        for (int k = 0; k < TrxEditor::numKnobs; ++k)
            EXPECT_EQ (editor->GetKnob (k)->getSliderStyle(), c.style);
        EXPECT_EQ (editor->getTimerInterval(), c.period);
        EXPECT_EQ (editor->GetView().getTimerInterval(), c.period);
        editor.reset();
    }
    // Knobs 1 and 3 (the mains frequencies) drag ten times finer than the rest.
    open();
    // A larger divisor means a finer drag. Index k counts from 0, so k of 0 and 2 are the knobs
    // called 1 and 3.
    for (int k = 0; k < TrxEditor::numKnobs; ++k)
        EXPECT_EQ (editor->GetKnob (k)->GetFineDivisor(), (k == 0 || k == 2) ? 100 : 10) << "knob " << k + 1;

    // A preference reload applies the new period to both timers.
    processor->setPrefMeterUpdateMsec (120);
    // The editor stays open here; 120 lies inside the limits and so arrives unchanged.
    editor->reloadPrefs();
    EXPECT_EQ (editor->getTimerInterval(), 120);
    EXPECT_EQ (editor->GetView().getTimerInterval(), 120);
}

TEST_F (TrxEditorTest, InterfaceScaleScalesThePanelButKeepsItsDesignSize)
{
    // Zero and negative percentages stand for no scaling, a factor of 1.0; 150 gives 1.5.
    for (int percent : { 0, -5, 150, 200 })
    {
        SCOPED_TRACE (percent);
        processor->setPrefInterfaceScale (percent);
        open();
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), percent <= 0 ? 1.0f : percent / 100.0f);
        // JUCE reports sizes in logical units, so the desktop-wide factor enlarges the window
        // without altering these numbers or the layout coordinates.
        EXPECT_EQ (editor->getWidth(), 798);
        EXPECT_EQ (editor->getHeight(), 268);
        editor.reset();
    }
}

TEST_F (TrxEditorTest, MetersShowTheOutputLevelsAndThePeakAreaResetsThem)
{
    // With the gain at 0 dB and the hum filter off, the tone should reach the meters at the level
    // it was played.
    processor->setParamValue (pGain, 0.0f);
    processor->setParamValue (pHumEnable, 0.0f);
    open();
    // The text shown at the bottom of the scale, before any audio has been played.
    EXPECT_EQ (editor->GetPeakText (false).getText(), "-96");

    play (0.2, 0.5f);
    editor->timerCallback();
    // 0.5 full scale is -6 dB on the left, a tenth of it -26 dB on the right.
    EXPECT_EQ (editor->GetPeakText (false).getText(), "-6.0");
    // 20 log10 of 0.05 is -26.02. The decimal is dropped here, while -6.02 on the left keeps one,
    // so the text format depends on the level.
    EXPECT_EQ (editor->GetPeakText (true).getText(), "-26");
    // -6 dB lies two thirds of the way along the 109-pixel bar, about 72.7 pixels; the tolerance
    // of one allows for whole-pixel rounding.
    EXPECT_NEAR (editor->GetMeterBar (false).levelSegment (-6.0f).getLength(), 109.0 * 2.0 / 3.0, 1.0);

    // An argument of 1 leaves the peaks standing; 0 clears both channels, and the texts change at
    // once without a poll.
    editor->resetPeak (1);
    EXPECT_EQ (editor->GetPeakText (false).getText(), "-6.0");
    editor->resetPeak (0);
    EXPECT_EQ (editor->GetPeakText (false).getText(), "-96");
    EXPECT_EQ (editor->GetPeakText (true).getText(), "-96");
}

TEST_F (TrxEditorTest, ValueTextsTabInOrderAndTheBackgroundCommitsATypedValue)
{
    // Keyboard focus needs a real window, and that needs the display prepared before main.
    ASSERT_TRUE (displayPrepared);
    open();
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);

    // The order starts at 1 because JUCE takes 0 to mean that no explicit order was set.
    for (int k = 0; k < TrxEditor::numKnobs; ++k)
        EXPECT_EQ (editor->GetValueText (k)->getExplicitFocusOrder(), k + 1);
    auto traverser = editor->createKeyboardFocusTraverser();
    for (int k = 0; k + 1 < TrxEditor::numKnobs; ++k)
        EXPECT_EQ (traverser->getNextComponent (editor->GetValueText (k)), editor->GetValueText (k + 1));

    auto* text = editor->GetValueText (0);
    text->grabKeyboardFocus();
    // The window system grants focus asynchronously, so the test runs the event loop until it
    // arrives; keys sent earlier would not meet an editing text.
    ASSERT_TRUE (RunEventLoopUntil ([&] { return text->hasKeyboardFocus (false); }));
    // Selects the whole text, so that the first typed key replaces the old value instead of adding
    // to it.
    text->SetSelection (0, -1);
    for (const char* key : { "8", "0" })
        text->keyPressed (juce::KeyPress (key[0], {}, (juce::juce_wchar) key[0]));
    EXPECT_EQ (text->getText(), "80");

    auto* background = FindFirst<VmBackgroundImageComponent> (*editor);
    ASSERT_NE (background, nullptr);
    background->mouseDown (mouseAt (*background, { 300.0f, 10.0f }, { 300.0f, 10.0f },
                                    juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    // The typed 80 is taken as a plain value, not a normalised one, and the text is then rewritten
    // in the parameter's own format.
    EXPECT_NEAR (processor->getParamValue (pHumFreq), 80.0f, 1e-3);
    EXPECT_EQ (text->getText(), formatted (pHumFreq));
    // The click also takes the focus away from the text without giving it to another component.
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);

    // With no value text being edited a click on the panel changes nothing.
    background->mouseDown (mouseAt (*background, { 300.0f, 10.0f }, { 300.0f, 10.0f },
                                    juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_NEAR (processor->getParamValue (pHumFreq), 80.0f, 1e-3);
    editor->removeFromDesktop();
}

TEST_F (TrxEditorTest, TheAxisMenuSwitchesTheAnalyserAndRemembersTheChoice)
{
    auto* engine = dynamic_cast<VmRestC*> (processor->getEffect());
    ASSERT_NE (engine, nullptr);
    RestFx* chain = engine->GetChain();
    ASSERT_NE (chain, nullptr);
    // The analyser is off until an editor needs it; open() is what switches it on.
    EXPECT_FALSE (chain->IsAnalyserOn());

    open();
    EXPECT_TRUE (chain->IsAnalyserOn());
    EXPECT_TRUE (chain->IsAnalyserBeforeHum());

    // Reduces a menu to its item ids and tick marks in order, so one comparison checks the
    // entries, their sequence and which is chosen.
    auto ticks = [] (const juce::PopupMenu& menu) {
        std::vector<std::pair<int, bool>> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.push_back ({ it.getItem().itemID, it.getItem().isTicked });
        return items;
    };
    using Items = std::vector<std::pair<int, bool>>;
    EXPECT_EQ (ticks (editor->GetAxisCtl()->BuildMenu()), (Items { { 1, true }, { 2, false } }));

    // A JUCE popup menu returns 0 when it is dismissed without a choice, so this must change
    // neither the chain nor the preference.
    editor->GetAxisCtl()->ApplyChoice (0);
    EXPECT_TRUE (chain->IsAnalyserBeforeHum());
    EXPECT_TRUE (processor->getPrefHumSpectPre());

    editor->GetAxisCtl()->ApplyChoice (VmTrxVertAxisCtl::itemSpectrumPost);
    EXPECT_TRUE (chain->IsAnalyserOn());
    EXPECT_FALSE (chain->IsAnalyserBeforeHum());
    EXPECT_FALSE (processor->getPrefHumSpectPre());

    // The next editor opens on the stored choice.
    editor.reset();
    // Puts the chain in a state unlike the expected one, so that the checks after open() can pass
    // only if the editor applied the stored preference.
    chain->SetAnalyserMode (false, true);
    open();
    EXPECT_TRUE (chain->IsAnalyserOn());
    EXPECT_FALSE (chain->IsAnalyserBeforeHum());
    EXPECT_EQ (ticks (editor->GetAxisCtl()->BuildMenu()), (Items { { 1, false }, { 2, true } }));
}

TEST_F (TrxEditorTest, ClosingTheEditorLeavesTheProcessorAsItWas)
{
    open();
    // The processor holds a pointer to the editor's interface while one is open; it must be null
    // after closing or it would dangle.
    EXPECT_NE (processor->getParamEditIFace(), nullptr);
    editor.reset();
    EXPECT_EQ (processor->getParamEditIFace(), nullptr);

    // Edits and change messages after the editor went reach nothing of it.
    processor->setParamNormalized (pHumFreq, 0.4f);
    // The synchronous form calls the listeners within this line, so an editor still registered
    // would be reached here and not at some later time.
    processor->sendSynchronousChangeMessage();
    EXPECT_FLOAT_EQ (processor->getParamNormalized (pHumFreq), 0.4f);

    // A second editor on the same processor works as the first.
    open();
    // The value was set while no editor existed, so the new one must have read it from the
    // processor.
    EXPECT_FLOAT_EQ ((float) editor->GetKnob (0)->getValue(), 0.4f);
}

namespace
{
// Pixels that differ between two pictures inside area.
int changedPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    // getBottom() and getRight() are exclusive, as the loops need. A difference in any channel,
    // however small, counts as one changed pixel.
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++n;
    return n;
}
}

TEST_F (TrxEditorTest, ThePanelIsDrawnFromTheSkinAndFollowsTheHost)
{
    // Created before open() and kept to the end of the test, so that the images are in place while
    // the editor loads them.
    ScopedSkinFolder skin;
    if (! skin.hasSkin())
        GTEST_SKIP() << "the build drew no skin";
    // Both filters are switched on because the handle checks below require both handles to be
    // visible.
    processor->setParamValue (pLowEnable, 1.0f);
    processor->setParamValue (pHighEnable, 1.0f);
    open();
    play (1.5, 0.3f);
    editor->timerCallback();
    // The display has a timer of its own, so polling the editor alone would not stand in for its
    // update.
    editor->GetView().timerCallback();
    ASSERT_TRUE (editor->GetView().IsSpectrumVisible());

    const auto shot = editor->createComponentSnapshot (editor->getLocalBounds());
    ASSERT_EQ (shot.getWidth(), 798);
    ASSERT_EQ (shot.getHeight(), 268);
    if (const char* path = std::getenv ("TARVEX_EDITOR_SCREENSHOT"))
    {
        juce::File file (path);
        // A JUCE FileOutputStream appends to an existing file, so an earlier picture is removed
        // first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
    }

    // The panel image fills the window; the handles sit on the plot's middle
    // line at their cutoffs, drawn over the response.
    EXPECT_NE (shot.getPixelAt (5, 260), juce::Colour (0xff000000));
    for (auto which : { PellinView::lowPassHandle, PellinView::highPassHandle })
    {
        const auto h = editor->GetView().GetHandle (which);
        ASSERT_TRUE (h.visible);
        // The handle's position is relative to the plot. Adding the display's origin (41, 67) and
        // the plot's one-pixel border gives editor coordinates.
        const auto centre = shot.getPixelAt (41 + 1 + h.x, 67 + 1 + h.y);
        // Twelve pixels above the handle's centre, for comparison with what lies beside it.
        const auto beside = shot.getPixelAt (41 + 1 + h.x, 67 + 1 + h.y - 12);
        EXPECT_NE (centre, beside) << "handle " << which;
    }

    // A toggle, a knob and the harmonics text change their pictures after
    // the host changes their parameters and the editor polls.
    hostSets (pHumEnable, 0.0f);
    hostSets (pHumFreq, 0.9f);
    hostSets (pHumHarmonics, 0.0f);
    editor->timerCallback();
    const auto after = editor->createComponentSnapshot (editor->getLocalBounds());
    // The three areas are the bounds of the hum toggle, knob 1 and the choice text from the layout
    // test. The thresholds are low counts, out of 1856 pixels for the toggle, so they ask for a
    // visible change without fixing the artwork.
    EXPECT_GT (changedPixels (shot, after, { 542, 39, 58, 32 }), 50);
    EXPECT_GT (changedPixels (shot, after, { 549, 73, 44, 36 }), 20);
    EXPECT_GT (changedPixels (shot, after, { 623, 77, 54, 24 }), 10);
}

// The frequency labels above the display show the fourth of the four frames
// of their strip: the panel there is what the background with that frame
// drawn over it gives, and not what any other frame gives.
TEST_F (TrxEditorTest, TheFrequencyLabelsShowTheirStripsFourthFrame)
{
    ScopedSkinFolder skin;
    if (! skin.hasSkin())
        GTEST_SKIP() << "the build drew no skin";
    const juce::Image strip = juce::ImageFileFormat::loadFrom (skin.file ("Velmar_OV_DISPLAYlabels_HORIZONTAL.png"));
    ASSERT_TRUE (strip.isValid());
    open();
    // The strip ends at y = 67, exactly where the display begins.
    const auto labels = juce::Rectangle<int> (36, 54, 399, 13);
    juce::Component* labelStrip = nullptr;
    // The strip has no accessor used here, so it is found by its bounds; moving it in the layout
    // means changing this rectangle too.
    for (auto* child : editor->getChildren())
        if (child->getBounds() == labels)
            labelStrip = child;
    ASSERT_NE (labelStrip, nullptr);

    const auto shown = editor->createComponentSnapshot (labels);
    // Hiding the strip for one snapshot gives the bare panel behind it, on which each candidate
    // frame is then drawn.
    labelStrip->setVisible (false);
    const auto behind = editor->createComponentSnapshot (labels);
    labelStrip->setVisible (true);

    // The frames are stacked vertically, each a quarter of the image's height.
    const int frameHeight = strip.getHeight() / 4;
    std::vector<double> distance;
    for (int frame = 0; frame < 4; ++frame)
    {
        // JUCE images share their pixels when assigned, so without a true copy each frame would be
        // drawn over the previous ones.
        juce::Image expected = behind.createCopy();
        {
            // The inner block destroys the graphics context, and so finishes the drawing, before
            // the pixels are read.
            juce::Graphics g (expected);
            g.drawImage (strip, 0, 0, labels.getWidth(), labels.getHeight(), 0, frame * frameHeight, strip.getWidth(),
                         frameHeight);
        }
        double total = 0.0;
        for (int y = 0; y < labels.getHeight(); ++y)
            for (int x = 0; x < labels.getWidth(); ++x)
            {
                const auto a = shown.getPixelAt (x, y);
                const auto b = expected.getPixelAt (x, y);
                total += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                         + std::abs (a.getBlue() - b.getBlue());
            }
        // The mean difference per pixel, summed over three colour channels: 0 for identical
        // pictures, at most 765.
        distance.push_back (total / (labels.getWidth() * labels.getHeight()));
    }
    EXPECT_LT (distance[3], 1.0);
    // The margin grows with the match's own error: if frame 3 differs by 0.5, each other frame
    // must differ by more than 6.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_GT (distance[(size_t) frame], 10.0 * distance[3] + 1.0) << "frame " << frame;
}

TEST_F (TrxEditorTest, WithoutASkinTheEditorIsBuiltAndWorks)
{
    ScopedSkinFolder skin (false);
    // Must exist before open(), since the image loads it listens for happen while the editor is
    // built.
    WidgetLogCapture log (VM_LOG_CRITICAL);
    open();
    EXPECT_GT (log.CountContaining ("image load failed"), 0);
    const auto shot = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (shot.getWidth(), 798);
    // A widget edit must still reach the parameter when there are no images to draw.
    editor->GetKnob (0)->setValue (0.75, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor->getParamNormalized (pHumFreq), 0.75f);
}
