// The editor base: the preferences it applies and how it clamps them, the
// process-wide scale factor and the design size, the shared tooltip window,
// plain values pushed to the host without telling the preset manager, and
// the focus traverser that never focuses a child by itself.
#include "widget_test_support.h"

#include "editor/VmEditor.h"
#include "editor/VmComponents.h"
#include "editor/VmStaticText.h"
#include "plugin/ParamEditIFace.h"
#include "plugin/VmProcessor.h"
#include "plugin/VmPrefsFile.h"

namespace
{
// Notes the calls made by reloadPrefs as text in one list, so a single comparison checks both
// their values and their order. The log level does not pass through these setters and is read back
// with VmLogGetLevel.
class RecordingEditor : public VmEditor
{
public:
    using VmEditor::VmEditor;

    void setKnobDragMode (int mode) override { calls.add ("drag " + juce::String (mode)); }
    void setShowValuePopups (bool show) override { calls.add ("popups " + juce::String ((int) show)); }
    void setInterfaceScale (int percent) override
    {
        calls.add ("scale " + juce::String (percent));
        // Passed on to the base because the tests also read the desktop factor it sets. The other
        // overrides take their note and stop there.
        VmEditor::setInterfaceScale (percent);
    }
    void setMeterUpdateMsec (int ms) override { calls.add ("meter " + juce::String (ms)); }

    juce::StringArray calls;
};

// Puts the process-wide scale factor and log level back after each test.
class EditorBase : public ::testing::Test
{
protected:
    // Both settings belong to the whole process and not to one editor, so a factor of 1.5 left
    // behind would carry over into later tests.
    void TearDown() override
    {
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        VmLogSetLevel (savedLevel);
    }

    void writePrefs (std::initializer_list<std::pair<const char*, juce::var>> values)
    {
        auto* prefs = processor->getPrefsFile();
        // A failed ASSERT leaves this helper and not the calling test, which goes on with the
        // failure recorded.
        ASSERT_NE (prefs, nullptr);
        for (const auto& v : values)
        {
            // A void value means an absent key. Removing the entry makes reloadPrefs use its
            // default, which is how the tests reach the defaults.
            if (v.second.isVoid())
                prefs->removeValue (v.first);
            else
                prefs->setValue (v.first, v.second);
        }
    }

    std::unique_ptr<VmProcessor> processor = MakeTestProcessor();
    // Members are initialised in the order they are written, so this reads the level after the
    // processor has been made. TearDown returns to that level, whatever the test set in between.
    int savedLevel = VmLogGetLevel();
};

TEST_F (EditorBase, ReloadPrefsAppliesTheFiveSettingsInOrder)
{
    RecordingEditor editor (*processor);
    writePrefs ({ { VmPrefKeys::knobDragMode, 1 }, { VmPrefKeys::showValuePopups, false },
                  { VmPrefKeys::interfaceScale, 150 }, { VmPrefKeys::meterUpdateMsec, 80 }, { VmPrefKeys::logLevel, 4 } });
    editor.reloadPrefs();
    EXPECT_EQ (editor.calls, juce::StringArray ({ "drag 1", "popups 0", "scale 150", "meter 80" }));
    EXPECT_EQ (VmLogGetLevel(), 4);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);
}

TEST_F (EditorBase, ReloadPrefsClampsOutOfRangeValues)
{
    // The cases show the limits: drag mode 0 to 3 with 2 when absent, meter time 20 to 500 with 50
    // when absent, log level 0 to 5. A scale that is absent, 0 or negative becomes 100.
    const struct { juce::var drag, scale, meter, log; const char* d; const char* s; const char* m; int level; } cases[] = {
        { 9, juce::var(), 5, 8, "drag 3", "scale 100", "meter 20", 5 },
        { -4, 0, 900, -2, "drag 0", "scale 100", "meter 500", 0 },
        { juce::var(), -20, juce::var(), juce::var(), "drag 2", "scale 100", "meter 50", 0 },
    };
    for (const auto& c : cases)
    {
        RecordingEditor editor (*processor);
        // Each case writes all five keys because the processor and its preferences carry over from
        // one case to the next. The popup key is removed each time and gives "popups 1", so popups
        // are on by default.
        writePrefs ({ { VmPrefKeys::knobDragMode, c.drag }, { VmPrefKeys::interfaceScale, c.scale },
                      { VmPrefKeys::meterUpdateMsec, c.meter }, { VmPrefKeys::logLevel, c.log },
                      { VmPrefKeys::showValuePopups, juce::var() } });
        editor.reloadPrefs();
        EXPECT_EQ (editor.calls, juce::StringArray ({ c.d, "popups 1", c.s, c.m }));
        EXPECT_EQ (VmLogGetLevel(), c.level);
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
    }
}

TEST_F (EditorBase, InterfaceScaleSetsTheDesktopFactorAndKeepsTheDesignSize)
{
    VmEditor editor (*processor);
    EXPECT_EQ (editor.getDesignWidth(), 0);
    editor.setDesignSize (798, 268);
    // A size unlike the design size, so the test can tell that setInterfaceScale puts the design
    // size back.
    editor.setBounds (5, 7, 300, 100);
    editor.setInterfaceScale (150);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);
    // The position stays at 5, 7 and the size returns to 798 x 268 in unscaled units. The desktop
    // factor alone does the enlarging, 798 x 1.5 = 1197 across; scaling the bounds as well would
    // apply it twice.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (5, 7, 798, 268));

    // The same percent again: the factor stays, the bounds are set again.
    editor.setSize (10, 10);
    editor.setInterfaceScale (150);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (5, 7, 798, 268));

    editor.setInterfaceScale (100);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
}

TEST_F (EditorBase, EditorsShareOneTooltipWindowWhileAnyIsOpen)
{
    // The probe holds a reference of its own, so the window can be watched before and after the
    // editors. A count of 1 here also shows that no editor is still open from an earlier test.
    juce::SharedResourcePointer<juce::TooltipWindow> probe;
    EXPECT_EQ (probe.getReferenceCount(), 1);
    auto first = std::make_unique<VmEditor> (*processor);
    auto second = std::make_unique<VmEditor> (*processor);
    EXPECT_EQ (&first->getTooltipWindow(), &second->getTooltipWindow());
    EXPECT_EQ (&first->getTooltipWindow(), &probe.get());
    // One reference for the probe and one for each editor makes 3, and each editor destroyed takes
    // one away. The window goes when the last reference does.
    EXPECT_EQ (probe.getReferenceCount(), 3);
    first.reset();
    EXPECT_EQ (probe.getReferenceCount(), 2);
    second.reset();
    EXPECT_EQ (probe.getReferenceCount(), 1);
}

TEST_F (EditorBase, ConstructionAndDestructionAreLogged)
{
    // The capture starts before the editor exists, and the inner scope ends the editor before the
    // lines are counted, so both messages fall inside it.
    WidgetLogCapture log (VM_LOG_INFO);
    {
        VmEditor editor (*processor);
    }
    EXPECT_EQ (log.CountContaining ("VmEditor VmEditor constructor"), 1);
    EXPECT_EQ (log.CountContaining ("VmEditor ~VmEditor"), 1);
}

// One counter serves the three editing calls, as the test asks just whether it stays at 0.
// IsEditing is a plain question and is not counted.
class CountingEditIFace : public ParamEditIFace
{
public:
    void BeginEdit() override { ++calls; }
    void SetParam (int, float, bool) override { ++calls; }
    void EndEdit() override { ++calls; }
    bool IsEditing() override { return false; }
    int calls = 0;
};

// Hears what a parameter reports to its listeners: new values, which arrive normalised, and the
// start or end of a gesture, counted apart.
struct HostNotifications : public juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float newValue) override { values.add (newValue); }
    void parameterGestureChanged (int, bool) override { ++gestures; }
    juce::Array<float> values;
    int gestures = 0;
};

TEST_F (EditorBase, PushParamValueTellsTheHostButNotThePresetManager)
{
    constexpr int humFreq = 3;
    VmEditor editor (*processor);
    CountingEditIFace preset;
    // Set before the first push, so that a call to the preset manager would be counted.
    processor->setParamEditIFace (&preset);
    HostNotifications host;
    processor->getParam (humFreq)->addListener (&host);

    editor.pushParamValue (humFreq, 75.0f);
    EXPECT_NEAR (processor->getParamValue (humFreq), 75.0f, 1e-3f);
    ASSERT_EQ (host.values.size(), 1);
    // The listener gets the normalised value and not 75, so it is compared with the normalised
    // reading of the same parameter.
    EXPECT_NEAR (host.values[0], processor->getParamNormalized (humFreq), 1e-6f);
    EXPECT_EQ (host.gestures, 0);
    EXPECT_EQ (preset.calls, 0);

    // Beyond the range: clamped by the record.
    editor.pushParamValue (humFreq, 5000.0f);
    EXPECT_NEAR (processor->getParamValue (humFreq), 200.0f, 1e-3f);

    const float before = processor->getParamValue (0);
    // One index below the range and one just past its end; both are ignored. The two values
    // counted below come from the pushes of 75 and 5000.
    editor.pushParamValue (-1, 0.0f);
    editor.pushParamValue (processor->getNumParams(), 0.0f);
    EXPECT_EQ (processor->getParamValue (0), before);
    EXPECT_EQ (host.values.size(), 2);

    // The processor belongs to the fixture and outlives these locals, so both are detached before
    // they go out of scope.
    processor->getParam (humFreq)->removeListener (&host);
    processor->setParamEditIFace (nullptr);
}

TEST_F (EditorBase, FocusTraverserKeepsTheTabOrderButFocusesNoChildByItself)
{
    VmEditor editor (*processor);
    BitmapFont font;
    VmEditText first (&font, &font);
    VmEditText second (&font, &font);
    first.setExplicitFocusOrder (1);
    second.setExplicitFocusOrder (2);
    // Added in the reverse of their focus order, so the checks on next and previous show that the
    // explicit order counts and not the order of adding.
    editor.addAndMakeVisible (second);
    editor.addAndMakeVisible (first);
    first.setBounds (10, 10, 40, 14);
    second.setBounds (60, 10, 40, 14);
    // Since the editor refuses focus itself, grabbing it makes JUCE ask the traverser for a
    // default child. The null answer is what keeps a text field from being focused.
    editor.setWantsKeyboardFocus (false);
    editor.setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    editor.setBounds (100, 100, 200, 40);
    // A component has to be showing on the desktop to take keyboard focus, so the editor gets a
    // window for this test.
    editor.addToDesktop (0);
    editor.setVisible (true);

    auto traverser = editor.createKeyboardFocusTraverser();
    ASSERT_NE (dynamic_cast<VmKeyboardFocusTraverser*> (traverser.get()), nullptr);
    EXPECT_EQ (traverser->getDefaultComponent (&editor), nullptr);
    EXPECT_EQ (traverser->getNextComponent (&first), &second);
    EXPECT_EQ (traverser->getPreviousComponent (&second), &first);

    editor.grabKeyboardFocus();
    EXPECT_FALSE (first.hasKeyboardFocus (false));
    EXPECT_FALSE (second.hasKeyboardFocus (false));
    EXPECT_FALSE (first.isEditing());

    // Focus given directly to a field still works, and Tab moves on from it to the second.
    first.grabKeyboardFocus();
    first.keyPressed (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_TRUE (second.hasKeyboardFocus (false));
    editor.removeFromDesktop();
}
}
