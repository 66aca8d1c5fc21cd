// The preset bank and the preset manager in process, over real processors:
// the name and its modified mark, preset stepping, A/B compare, undo, the
// edit bracket the processor opens, the user preset file (save, export,
// import with converters, damaged files) and two editors of one process
// hearing of each other's writes.
#include "EditorTestSupport.h"

#include "dsp/FxUIParam.h"
#include "dsp/platform/VmPlatform.h"
#include "editor/VmEditor.h"
#include "editor/VmPluginPresetMgr.h"
#include "editor/VmPresetMgr.h"
#include "plugin/VmProcessor.h"
#include "plugin/core/PlugDesc.h"
#include "plugin/core/PresetFile.h"
#include "plugin/core/ProductPaths.h"
#include "tests/common/TestPlatform.h"
#include "tests/dsp/log_capture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
// A record of this product has 15 values, one for each host parameter. User presets are numbered
// after the factory ones, so user preset k has index numFactory + k, and the first one is index 6.
constexpr int numValues = 15;
constexpr int numFactory = 6;

// Host indices used below.
constexpr int enableIndex = 0;
constexpr int humFreqIndex = 3;
constexpr int harmonicsIndex = 4;

// A VmEditor that records what the manager tells it and otherwise pushes
// values into the processor as the product editor does.
class RecordingEditor : public VmEditor
{
public:
    using VmEditor::VmEditor;

    // Notes the push and then passes it on, so the processor really changes and tests can check
    // both what was sent and what arrived.
    void pushParamValue (int index, float plainValue) override
    {
        pushes.push_back ({ index, plainValue });
        VmEditor::pushParamValue (index, plainValue);
    }

    // Notes the call and does nothing else. The length of the list tells how often the manager
    // announced a change.
    void presetChanged (bool firstBank) override { presetChanges.push_back (firstBank); }

    std::vector<std::pair<int, float>> pushes;
    std::vector<bool> presetChanges;
};

// What the product editor does for its presets: the bank, the manager, the
// file read, and the poll that reports every host parameter.
struct Session
{
    // Builds the members in the order they are declared, because the manager takes the address of
    // the editor. The bank must be added before the file is read, so that the user presets have a
    // bank to go into. The poll comes last and compares the processor's values with presets
    // already loaded.
    explicit Session (VmProcessor& p)
        : processor (p), editor (p), bank (GetPlugDesc()), manager (p, &editor)
    {
        manager.AddBank (&bank);
        manager.ReloadPresetFile();
        Poll();
    }

    // One tick of the editor's poll and the menu bar's name update.
    void Poll()
    {
        // Passes true since these values come from the processor: the manager takes them into its
        // active slot without pushing them back. The name update follows the loop, so the
        // comparison sees the full set of values.
        for (int i = 0; i < processor.getNumParams(); ++i)
            manager.SetParam (i, processor.getParamValue (i), true);
        bank.UpdateName();
    }

    std::string Name() const { return bank.GetDisplayName().toStdString(); }
    std::vector<std::string> UserNames() const
    {
        std::vector<std::string> names;
        for (auto& n : bank.GetUserNames())
            names.push_back (n.toStdString());
        return names;
    }

    // Destruction runs from the last member to the first, so the manager goes first, while the
    // bank, the editor and the processor it works with are still there.
    VmProcessor& processor;
    RecordingEditor editor;
    VmPresetMgr bank;
    VmPluginPresetMgr manager;
};

std::vector<float> FactoryValues (int index)
{
    // Copies the values out of the plug-in description's table, so a test can alter its copy (see
    // WithValue) without touching the factory preset.
    const float* v = GetPlugDesc().factoryPresets[index].values;
    return std::vector<float> (v, v + numValues);
}

std::vector<float> ValuesOf (const PresetData* record)
{
    // A null record gives an empty vector. A comparison with real values then fails as a normal
    // test failure and does not read through the null pointer.
    return record != nullptr ? std::vector<float> (record->values, record->values + record->numparam)
                             : std::vector<float>();
}

// Reads the plain values back from the processor. They have been through its own conversion, so
// they can differ slightly from a slot's values; ExpectSameSetting is the comparison to use
// between the two.
std::vector<float> ProcessorValues (const VmProcessor& processor)
{
    std::vector<float> values;
    for (int i = 0; i < processor.getNumParams(); ++i)
        values.push_back (processor.getParamValue (i));
    return values;
}

// The same setting as the processor sees it: equal after normalising.
void ExpectSameSetting (const VmPluginPresetMgr& manager, const std::vector<float>& actual,
                        const std::vector<float>& expected)
{
    // The sizes are checked first because the loop indexes both vectors with the same i. A failed
    // ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ (actual.size(), expected.size());
    // Plain values have very different ranges, so one allowance for all of them makes sense only
    // on the normalised 0 to 1 scale.
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (manager.NormaliseParam ((int) i, actual[i]), manager.NormaliseParam ((int) i, expected[i]), 1.0e-4)
            << "value " << i;
}

// The preset file as text: its lines end as the system's text files do.
std::string ReadText (const std::string& path)
{
    // Text mode undoes the system's line ends, so the result can be compared with RecordText on
    // every platform. A missing file reads as an empty string.
    std::ifstream in (path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText (const std::string& path, const std::string& text)
{
    // The folder may not exist yet when no preset has been saved. Binary mode then keeps the bytes
    // as given, which the tests with odd line ends and UTF-16 text depend on.
    juce::File (path).getParentDirectory().createDirectory();
    std::ofstream (path, std::ios::binary) << text;
}

bool Exists (const std::string& path)
{
    // A folder of the same name does not count as the file.
    return juce::File (path).existsAsFile();
}

std::string RecordText (const char* name, const char* plug, const std::vector<float>& values)
{
    // Builds a record in the very layout the preset writer uses, because several tests compare the
    // whole file with it. The value count in the header comes from the vector, so short and
    // overlong records can be made too.
    std::string text = std::string ("preset name = \"") + name + "\", plug = " + plug
                     + ", version = 603, numparam = " + std::to_string (values.size()) + "\n";
    for (size_t i = 0; i < values.size(); ++i)
    {
        char number[32];
        VmFormatC (number, sizeof number, "%g", (double) values[i]);
        // Six values to a line, with a newline after the last one. Fifteen values give lines of 6,
        // 6 and 3, so a full record takes four lines with its header. The error messages checked
        // below count on that.
        text += std::string (number) + (i + 1 == values.size() || i % 6 == 5 ? "\n" : " ");
    }
    return text;
}

// A plain value for host parameter index at normalised position v.
float PlainAt (VmProcessor& processor, int index, float v)
{
    // Lets a test work with positions between 0 and 1, whatever range and curve the parameter has.
    return processor.getParamDesc (index)->FromNormalized (v);
}

class PresetMgrTest : public testing::Test
{
protected:
    void SetUp() override
    {
        processor = MakeTestProcessor();
        ASSERT_NE (processor, nullptr);
        // The file and its damaged copies outlive a test, so leftovers are removed before each
        // one. The search includes folders, and the delete is recursive, because one test puts a
        // folder where a copy would go.
        presetFile = GetPresetFilePath ("Tarvex 6");
        juce::File (presetFile).deleteFile();
        for (const auto& copy : juce::File (presetFile).getParentDirectory().findChildFiles (
                 juce::File::findFilesAndDirectories, false, "Tarvex 6 Presets (damaged*).txt"))
            copy.deleteRecursively();
    }

    // The n-th copy of a damaged user preset file: "(damaged)", "(damaged 2)"...
    juce::File DamagedCopy (int n) const
    {
        return juce::File (presetFile).getSiblingFile ("Tarvex 6 Presets (damaged"
                                                       + (n == 1 ? juce::String() : " " + juce::String (n)) + ").txt");
    }

    // A user preset file holding these records of this product.
    void WriteUserFile (const std::vector<std::pair<const char*, std::vector<float>>>& records)
    {
        // With no records this writes an empty file and does not remove it, which is how a test
        // empties the user list behind a manager's back.
        std::string text;
        for (auto& r : records)
            text += RecordText (r.first, "Tarvex 6", r.second);
        WriteText (presetFile, text);
    }

    std::unique_ptr<VmProcessor> processor;
    std::string presetFile;
};

std::vector<float> WithValue (std::vector<float> values, int index, float value)
{
    // The vector is taken by value, so the caller's values stay as they were. The index has to be
    // within it.
    values[(size_t) index] = value;
    return values;
}
}

TEST_F (PresetMgrTest, FreshEditorShowsFactoryPresetZeroInBothSlots)
{
    Session s (*processor);

    // The bank has picked the preset from the values alone: the poll reported the processor's
    // starting values, and they match factory preset 0.
    EXPECT_EQ (s.Name(), "60 Hz Hum");
    EXPECT_EQ (s.bank.GetCurrent(), 0);
    EXPECT_FALSE (s.bank.IsModified());
    EXPECT_EQ (s.manager.GetActive(), 0);
    // Compared exactly and not within an allowance: the poll must not leave rounded copies of the
    // values in the slot.
    EXPECT_EQ (ValuesOf (s.manager.GetSlot (0)), FactoryValues (0));
    EXPECT_EQ (ValuesOf (s.manager.GetSlot (1)), FactoryValues (0));
    EXPECT_STREQ (s.manager.GetSlot (1)->name, "60 Hz Hum");
    EXPECT_STREQ (s.manager.GetSlot (0)->plug, "Tarvex 6");
    EXPECT_EQ (s.manager.GetSlot (0)->version, 603);
    EXPECT_EQ (s.bank.GetNumFactory(), numFactory);
    EXPECT_EQ (s.bank.GetNumUser(), 0);
    EXPECT_EQ (processor->getParamEditIFace(), &s.manager);
    EXPECT_TRUE (s.editor.pushes.empty()) << "opening pushes nothing";
}

TEST_F (PresetMgrTest, KnobEditMarksTheNameAndTurningBackClearsTheMark)
{
    Session s (*processor);
    // Kept in normalised form, the form in which it is set again below, so turning back gives the
    // same setting as before.
    const float original = processor->getParamNormalized (humFreqIndex);

    // An edit through the processor, as a knob makes one.
    processor->setParamNormalized (humFreqIndex, 0.4321f);
    // An edit raises the flag at once, but the presets are compared with it at the next
    // UpdateName, which the editor runs with its poll. Several edits between two updates thus cost
    // one comparison.
    EXPECT_TRUE (s.bank.IsDirty());
    EXPECT_EQ (s.Name(), "60 Hz Hum") << "the name changes at the next update";
    s.bank.UpdateName();
    EXPECT_EQ (s.Name(), "60 Hz Hum*");
    EXPECT_TRUE (s.bank.IsModified());

    // A further change keeps a single mark.
    processor->setParamNormalized (humFreqIndex, 0.5432f);
    s.bank.UpdateName();
    EXPECT_EQ (s.Name(), "60 Hz Hum*");

    // The mark depends on the values and not on whether an edit took place: the old position
    // matches the preset again, so the star goes without any load or save.
    processor->setParamNormalized (humFreqIndex, original);
    s.bank.UpdateName();
    EXPECT_EQ (s.Name(), "60 Hz Hum");
    EXPECT_FALSE (s.bank.IsModified());
    EXPECT_EQ (s.bank.GetCurrent(), 0);
}

TEST_F (PresetMgrTest, ValuesWithinTheToleranceCountAsThePreset)
{
    Session s (*processor);
    // 60 is the value factory preset 0 has here. Each case sets base plus its own offset, so the
    // offsets do not add up from one case to the next.
    const float base = processor->getParamDesc (humFreqIndex)->ToNormalized (60.0f);

    struct Case { float offset; bool matches; };
    // The cases put the limit between 0.0009 and 0.0012 of the normalised range, on both sides of
    // the preset's value. This slack absorbs what conversion to normalised values and back loses,
    // while a real turn of a knob still counts as a change.
    for (const Case c : { Case { 0.0f, true }, Case { 0.0009f, true }, Case { -0.0009f, true },
                          Case { 0.0012f, false }, Case { -0.0012f, false }, Case { 0.05f, false } })
    {
        s.manager.SetParam (humFreqIndex, PlainAt (*processor, humFreqIndex, base + c.offset), true);
        s.bank.UpdateName();
        EXPECT_EQ (s.bank.IsModified(), ! c.matches) << "offset " << c.offset;
        // FindPreset starts at the given index. It has to agree with the mark: index 0 is found
        // exactly when the name carries no star.
        EXPECT_EQ (s.bank.FindPreset (0) == 0, c.matches) << "offset " << c.offset;
    }
}

TEST_F (PresetMgrTest, ValuesMatchingAnotherPresetSelectIt)
{
    Session s (*processor);

    // Hand-made values equal to "50 Hz Hum" are that preset, by name.
    processor->setParamValue (humFreqIndex, 50.0f);
    // This preset differs from "60 Hz Hum" in both values. UpdateName runs once both are set, so
    // the state halfway, which is no preset, is not seen.
    processor->setParamValue (7, 50.0f);
    s.bank.UpdateName();
    EXPECT_EQ (s.Name(), "50 Hz Hum");
    EXPECT_EQ (s.bank.GetCurrent(), 1);
    EXPECT_FALSE (s.bank.IsModified());
}

TEST_F (PresetMgrTest, SelectingAPresetAppliesItAsOneUndoableEdit)
{
    Session s (*processor);

    // Loading goes through the same bracket as a knob edit: the old values go to the undo slot,
    // the new ones to the active slot, and all of them are pushed to the editor.
    s.bank.SelectPreset (4);

    EXPECT_EQ (s.Name(), "Rumble");
    EXPECT_EQ (s.bank.GetCurrent(), 4);
    ExpectSameSetting (s.manager, ProcessorValues (*processor), FactoryValues (4));
    EXPECT_EQ (ValuesOf (s.manager.GetActiveSlot()), FactoryValues (4));
    // The undo slot holds what was there before the load, so a single Undo leads back to "60 Hz
    // Hum".
    EXPECT_EQ (ValuesOf (s.manager.GetUndoSlot (0)), FactoryValues (0));
    EXPECT_FALSE (s.manager.IsEditing());
    EXPECT_EQ ((int) s.editor.pushes.size(), numValues) << "every value is pushed, changed or not";
    EXPECT_THAT (s.editor.presetChanges, ElementsAre (true));

    // The editor's poll after the load finds the preset again.
    s.Poll();
    EXPECT_EQ (s.Name(), "Rumble");
    EXPECT_FALSE (s.bank.IsModified());
}

TEST_F (PresetMgrTest, SelectClampsTheIndex)
{
    Session s (*processor);

    // With six factory presets and no user presets, 99 becomes 5 and -3 becomes 0. Out of range
    // indices do not wrap here, unlike with the step buttons.
    s.bank.SelectPreset (99);
    EXPECT_EQ (s.bank.GetCurrent(), numFactory - 1);
    EXPECT_EQ (s.Name(), "Speech Band");

    s.bank.SelectPreset (-3);
    EXPECT_EQ (s.bank.GetCurrent(), 0);
    EXPECT_EQ (s.Name(), "60 Hz Hum");
}

TEST_F (PresetMgrTest, StepsWrapAroundFactoryAndUserPresets)
{
    // The two differ from factory preset 0 in one value only. 55 and 65 are far enough from 60 and
    // from each other for the match by value to tell the three apart.
    WriteUserFile ({ { "Mine 1", WithValue (FactoryValues (0), humFreqIndex, 55.0f) },
                     { "Mine 2", WithValue (FactoryValues (0), humFreqIndex, 65.0f) } });
    Session s (*processor);
    ASSERT_THAT (s.UserNames(), ElementsAre ("Mine 1", "Mine 2"));

    // Eight presets in all, so one step back from 0 lands on 7, the second user preset. The step
    // forward from 7 comes back to 0.
    s.bank.PrevPreset();
    EXPECT_EQ (s.bank.GetCurrent(), 7);
    EXPECT_EQ (s.Name(), "Mine 2");
    ExpectSameSetting (s.manager, ProcessorValues (*processor), WithValue (FactoryValues (0), humFreqIndex, 65.0f));

    s.bank.NextPreset();
    EXPECT_EQ (s.bank.GetCurrent(), 0);
    EXPECT_EQ (s.Name(), "60 Hz Hum");

    s.bank.NextPreset();
    EXPECT_EQ (s.bank.GetCurrent(), 1);
}

TEST_F (PresetMgrTest, StepBackFromTheFirstFactoryPresetWithoutUserPresets)
{
    Session s (*processor);
    // With an empty user list the wrap ends at the last factory preset, index 5.
    s.bank.PrevPreset();
    EXPECT_EQ (s.bank.GetCurrent(), numFactory - 1);
    EXPECT_EQ (s.Name(), "Speech Band");
}

TEST_F (PresetMgrTest, UndoRestoresThePreviousValuesAndASecondUndoRedoes)
{
    Session s (*processor);
    // Values of preset 0 go to the undo slot and those of preset 2 become active. Each Undo below
    // exchanges the two sets, which is why calling it twice ends where it began.
    s.bank.SelectPreset (2);
    s.Poll();

    s.manager.Undo();
    ExpectSameSetting (s.manager, ProcessorValues (*processor), FactoryValues (0));
    EXPECT_EQ (s.Name(), "60 Hz Hum");

    s.manager.Undo();
    ExpectSameSetting (s.manager, ProcessorValues (*processor), FactoryValues (2));
    EXPECT_EQ (s.Name(), "60 Hz Buzz");
    // One announcement for the load and one for each Undo.
    EXPECT_THAT (s.editor.presetChanges, ElementsAre (true, true, true));
}

TEST_F (PresetMgrTest, AKnobDragIsOneUndoStep)
{
    Session s (*processor);
    const std::vector<float> before = ProcessorValues (*processor);

    // The parameter is named first and the gesture begun after it. From there to endParamGesture a
    // single bracket is open, and the undo copy is taken when it opens.
    processor->addGestureParam (humFreqIndex);
    processor->beginParamGesture();
    EXPECT_TRUE (s.manager.IsEditing());
    for (float v : { 0.30f, 0.35f, 0.40f, 0.45f })
        processor->setParamNormalized (humFreqIndex, v);
    EXPECT_TRUE (s.manager.IsEditing()) << "moves inside a drag open no bracket of their own";
    processor->endParamGesture();
    EXPECT_FALSE (s.manager.IsEditing());

    // The active slot has followed the drag to its last position, 0.45, as the edits were
    // reported.
    EXPECT_NEAR (s.manager.GetActiveSlot()->values[humFreqIndex], PlainAt (*processor, humFreqIndex, 0.45f), 1.0e-3);
    EXPECT_TRUE (s.editor.pushes.empty()) << "reported edits are not pushed back";

    // One step takes back all four moves. Had each move opened its own bracket, this would end at
    // 0.40 and not at the value before the drag.
    s.manager.Undo();
    ExpectSameSetting (s.manager, ProcessorValues (*processor), before);
}

TEST_F (PresetMgrTest, SingleEditsOutsideADragAreBracketedOneByOne)
{
    Session s (*processor);

    // Without a gesture the processor opens and closes a bracket around each call, so no bracket
    // is left open after the second one.
    processor->setParamNormalized (humFreqIndex, 0.3f);
    processor->setParamNormalized (harmonicsIndex, 1.0f);
    EXPECT_FALSE (s.manager.IsEditing());

    // The undo copy holds the state before the last edit only.
    EXPECT_NEAR (s.manager.GetUndoSlot (0)->values[humFreqIndex], PlainAt (*processor, humFreqIndex, 0.3f), 1.0e-3);
    EXPECT_EQ (s.manager.GetUndoSlot (0)->values[harmonicsIndex], FactoryValues (0)[harmonicsIndex]);
}

TEST_F (PresetMgrTest, SetParamIgnoresIndicesOutsideTheProductAndPushesOnlyWhenAsked)
{
    Session s (*processor);
    const std::vector<float> before = ValuesOf (s.manager.GetActiveSlot());

    // Valid indices run from 0 to 14. -1 and 15 lie just outside at either end and must not write,
    // push or mark the bank as changed.
    s.manager.SetParam (-1, 5.0f, false);
    s.manager.SetParam (numValues, 5.0f, false);
    EXPECT_EQ (ValuesOf (s.manager.GetActiveSlot()), before);
    EXPECT_TRUE (s.editor.pushes.empty());
    EXPECT_FALSE (s.bank.IsDirty());

    // With true the value counts as already known to the processor: the slot changes and the bank
    // becomes dirty, but nothing is sent.
    s.manager.SetParam (humFreqIndex, 70.0f, true);
    EXPECT_TRUE (s.editor.pushes.empty());
    EXPECT_TRUE (s.bank.IsDirty());

    // Unchanged values are pushed too.
    s.manager.SetParam (humFreqIndex, 70.0f, false);
    ASSERT_EQ (s.editor.pushes.size(), 1u);
    EXPECT_EQ (s.editor.pushes[0], std::make_pair (humFreqIndex, 70.0f));
    EXPECT_NEAR (processor->getParamValue (humFreqIndex), 70.0f, 0.01f);

    // A value that is no number is not kept.
    s.manager.SetParam (humFreqIndex, std::nanf (""), true);
    EXPECT_EQ (s.manager.GetActiveSlot()->values[humFreqIndex], 70.0f);
}

TEST_F (PresetMgrTest, BypassPushesTheEnableInverted)
{
    Session s (*processor);

    // Parameter 0 is an enable, so bypass on sends 0 and bypass off sends 1, each as one push.
    s.manager.SetBypass (true);
    EXPECT_EQ (processor->getParamValue (enableIndex), 0.0f);
    s.manager.SetBypass (false);
    EXPECT_EQ (processor->getParamValue (enableIndex), 1.0f);
    EXPECT_THAT (s.editor.pushes, ElementsAre (std::make_pair (enableIndex, 0.0f), std::make_pair (enableIndex, 1.0f)));
}

TEST_F (PresetMgrTest, SlotBStartsAtFactoryPresetZeroAndEachSlotKeepsItsValuesAndName)
{
    // The load goes to slot A, which is active. Slot B still has the factory values it was given
    // when the manager was made.
    Session s (*processor);
    s.bank.SelectPreset (3);
    s.Poll();

    s.manager.SelectBankB();
    EXPECT_EQ (s.manager.GetActive(), 1);
    ExpectSameSetting (s.manager, ProcessorValues (*processor), FactoryValues (0));
    EXPECT_EQ (s.Name(), "60 Hz Hum");

    processor->setParamNormalized (humFreqIndex, 0.77f);
    s.bank.UpdateName();
    EXPECT_EQ (s.Name(), "60 Hz Hum*");
    // Read from the processor after the edit, to compare with what the switch away and back
    // restores.
    const std::vector<float> slotB = ProcessorValues (*processor);

    s.manager.SelectBankA();
    ExpectSameSetting (s.manager, ProcessorValues (*processor), FactoryValues (3));
    EXPECT_EQ (s.Name(), "50 Hz Buzz");

    // Coming back to B brings its edited values and, since these match no preset, its name with
    // the star.
    s.manager.ToggleAB();
    EXPECT_EQ (s.manager.GetActive(), 1);
    ExpectSameSetting (s.manager, ProcessorValues (*processor), slotB);
    EXPECT_EQ (s.Name(), "60 Hz Hum*");
}

TEST_F (PresetMgrTest, SelectingTheActiveSlotDoesNothing)
{
    Session s (*processor);
    // Slot A is active from the start. Selecting it again must not push 15 values or announce a
    // change, as a real switch does.
    s.manager.SelectBankA();
    EXPECT_TRUE (s.editor.pushes.empty());
    EXPECT_TRUE (s.editor.presetChanges.empty());
}

TEST_F (PresetMgrTest, CopyThenSwitchChangesNoValue)
{
    Session s (*processor);
    s.bank.SelectPreset (5);
    s.Poll();
    const std::vector<float> values = ProcessorValues (*processor);

    // Copies the active slot, A here, over the other one. The two are then equal, so switching
    // changes neither the sound nor the name.
    s.manager.CopyAB();
    EXPECT_EQ (ValuesOf (s.manager.GetSlot (1)), ValuesOf (s.manager.GetSlot (0)));
    s.manager.SelectBankB();

    ExpectSameSetting (s.manager, ProcessorValues (*processor), values);
    EXPECT_EQ (s.Name(), "Speech Band");
}

TEST_F (PresetMgrTest, SaveAsAppendsASelectedUserPresetAndWritesTheFile)
{
    Session s (*processor);
    processor->setParamNormalized (humFreqIndex, 0.61f);
    s.bank.UpdateName();
    // Taken before the save, to compare with what ends up in the file.
    const std::vector<float> working = ValuesOf (s.manager.GetActiveSlot());

    s.bank.SavePresetAs ("Studio A");

    EXPECT_THAT (s.UserNames(), ElementsAre ("Studio A"));
    // The new preset is appended after the six factory presets, and the current index moves onto
    // it. That is also why the star is gone: the working values are the new preset's own.
    EXPECT_EQ (s.bank.GetCurrent(), numFactory);
    EXPECT_EQ (s.Name(), "Studio A");
    EXPECT_FALSE (s.bank.IsModified());
    EXPECT_TRUE (s.bank.CanSavePreset());

    // The file is read with the plain reader and not through the bank, so this checks what is on
    // the disk and not what the bank remembers.
    FILE* file = fopen (presetFile.c_str(), "r");
    ASSERT_NE (file, nullptr);
    PresetData* list = nullptr;
    char error[kPresetErrorSize] = "";
    EXPECT_EQ (PresetReadFile (file, &list, error), 1) << error;
    fclose (file);
    ASSERT_EQ (PresetCount (list), 1) << "factory presets are never written";
    EXPECT_STREQ (list->name, "Studio A");
    EXPECT_STREQ (list->plug, "Tarvex 6");
    EXPECT_EQ (list->version, 603);
    // Exact equality: the number format has to be such that this edited value reads back as the
    // same float.
    EXPECT_EQ (ValuesOf (list), working);
    // The reader hands over a linked list that belongs to the caller, and this frees all of it.
    PresetFreeList (list);
}

TEST_F (PresetMgrTest, SaveAsWithAnEmptyNameStoresAPresetThatCannotBeSavedOver)
{
    Session s (*processor);
    s.bank.SavePresetAs ("");
    // The nameless preset is stored and selected like any other, but plain Save refuses it.
    // CanSavePreset needs more than a user preset being current.
    EXPECT_THAT (s.UserNames(), ElementsAre (""));
    EXPECT_EQ (s.bank.GetCurrent(), numFactory);
    EXPECT_FALSE (s.bank.CanSavePreset());
}

TEST_F (PresetMgrTest, SaveOnAFactoryPresetDoesNothing)
{
    Session s (*processor);
    processor->setParamNormalized (humFreqIndex, 0.61f);
    s.bank.UpdateName();

    // Index 0 is current, and factory presets are read-only: no file appears, the star stays, and
    // the preset keeps its values.
    s.bank.SavePreset();

    EXPECT_FALSE (Exists (presetFile));
    EXPECT_EQ (s.Name(), "60 Hz Hum*");
    EXPECT_TRUE (s.bank.IsModified());
    EXPECT_EQ (ValuesOf (s.bank.GetPreset (0)), FactoryValues (0));
}

TEST_F (PresetMgrTest, SaveStoresTheWorkingValuesIntoTheSelectedUserPreset)
{
    // "Keep" gets index 6 and "Mine" index 7.
    WriteUserFile ({ { "Keep", FactoryValues (1) }, { "Mine", FactoryValues (4) } });
    Session s (*processor);
    s.bank.SelectPreset (numFactory + 1);
    s.Poll();

    // 57 is no preset's value, so the name becomes "Mine*" while index 7 remains current. Save
    // uses that index to find its target.
    processor->setParamValue (humFreqIndex, 57.0f);
    s.bank.UpdateName();
    ASSERT_EQ (s.Name(), "Mine*");
    const std::vector<float> working = ValuesOf (s.manager.GetActiveSlot());

    s.bank.SavePreset();

    EXPECT_EQ (s.Name(), "Mine");
    EXPECT_FALSE (s.bank.IsModified());
    EXPECT_EQ (ValuesOf (s.bank.GetPreset (numFactory + 1)), working);
    // The whole file is compared, so a change to the record that was not selected, or to the
    // order, would be noticed as well.
    EXPECT_EQ (ReadText (presetFile), RecordText ("Keep", "Tarvex 6", FactoryValues (1))
                                    + RecordText ("Mine", "Tarvex 6", working));
}

TEST_F (PresetMgrTest, ExportWritesTheUserPresetsAndAnImportAddsThemBack)
{
    WriteUserFile ({ { "One", FactoryValues (1) }, { "Two", FactoryValues (2) } });
    // A path beside the user preset file's folder, so the export can be compared with that file
    // and outlives its deletion below.
    const std::string exported = TestHome().getChildFile ("exported presets.txt").getFullPathName().toStdString();
    {
        Session s (*processor);
        EXPECT_TRUE (s.manager.WritePresetFile (exported));
        EXPECT_EQ (ReadText (exported), ReadText (presetFile));
    }

    // With the user file gone, the second session begins empty, and everything it shows afterwards
    // has come from the import.
    juce::File (presetFile).deleteFile();
    Session s (*processor);
    ASSERT_THAT (s.UserNames(), IsEmpty());
    // Reading adds the records to the bank in memory; the call after it writes the user file. An
    // import needs both, in this order.
    s.manager.ReadPresetFile (exported);
    s.manager.SavePresetFile();

    EXPECT_THAT (s.UserNames(), ElementsAre ("One", "Two"));
    EXPECT_EQ (ReadText (presetFile), ReadText (exported));
}

TEST_F (PresetMgrTest, ExportToAFolderFailsAndLogsIt)
{
    Session s (*processor);
    s.bank.SavePresetAs ("Mine");
    LogCapture log (VM_LOG_ERROR);

    // The path is a folder, so it cannot be opened for writing. The result is false with a line in
    // the log, and the folder must still be there afterwards.
    EXPECT_FALSE (s.manager.WritePresetFile (TestHome().getFullPathName().toStdString()));
    EXPECT_FALSE (log.Lines().empty());
    EXPECT_TRUE (TestHome().isDirectory());
}

TEST_F (PresetMgrTest, ImportConvertsOtherProductsAndGivesEveryRecordFifteenValues)
{
    // Fourteen values, 10 to 23, one fewer than this product has. Its converter puts a 1 in front
    // of them, which gives the 15 values of suiteExpected.
    std::vector<float> suite;
    for (int k = 0; k < 14; ++k)
        suite.push_back (10.0f + (float) k);
    // Twenty values, five more than this product has. The first 15 are kept.
    std::vector<float> old (20, 2.0f);
    const std::string chosen = TestHome().getChildFile ("other.txt").getFullPathName().toStdString();
    WriteText (chosen, RecordText ("From Suite", "Orvane 6 Hum", suite)
                     + RecordText ("From Old", "Tarvex", old)
                     + RecordText ("Short", "Tarvex 6", { 1, 0, 1, 50 })
                     + RecordText ("Stranger", "Other Product", { 1, 2, 3 }));

    Session s (*processor);
    s.manager.ReadPresetFile (chosen);
    s.manager.SavePresetFile();

    // Three of the four records arrive. "Stranger" names a product without a converter, so it is
    // left out while the records before it are kept.
    ASSERT_THAT (s.UserNames(), ElementsAre ("From Suite", "From Old", "Short"));

    std::vector<float> suiteExpected { 1.0f };
    suiteExpected.insert (suiteExpected.end(), suite.begin(), suite.end());
    EXPECT_EQ (ValuesOf (s.bank.GetPreset (numFactory)), suiteExpected);
    EXPECT_EQ (ValuesOf (s.bank.GetPreset (numFactory + 1)), std::vector<float> (15, 2.0f));

    // Missing values take the parameters' defaults, factory preset 0's.
    std::vector<float> shortExpected = FactoryValues (0);
    shortExpected[2] = 1;
    shortExpected[3] = 50;
    EXPECT_EQ (ValuesOf (s.bank.GetPreset (numFactory + 2)), shortExpected);

    // Written back as this product's records.
    const std::string text = ReadText (presetFile);
    EXPECT_NE (text.find ("preset name = \"From Suite\", plug = Tarvex 6, version = 603, numparam = 15"), std::string::npos);
    // Once converted, a record carries no trace of the product it came from, so the next read
    // needs no converter.
    EXPECT_EQ (text.find ("Orvane"), std::string::npos);
    EXPECT_EQ (text.find ("Stranger"), std::string::npos);
}

TEST_F (PresetMgrTest, ImportingADamagedFileKeepsTheUserPresets)
{
    WriteUserFile ({ { "Keep 1", FactoryValues (1) }, { "Keep 2", FactoryValues (2) } });
    const std::string chosen = TestHome().getChildFile ("broken.txt").getFullPathName().toStdString();
    WriteText (chosen, RecordText ("Good", "Tarvex 6", FactoryValues (3)) + "garbage here\n"
                     + RecordText ("Lost", "Tarvex 6", FactoryValues (4)));
    Session s (*processor);
    LogCapture log (VM_LOG_ERROR);

    // "Good" is added behind the two user presets. A damaged import must neither replace the
    // user's list nor be refused as a whole.
    s.manager.ReadPresetFile (chosen);
    s.manager.SavePresetFile();

    EXPECT_THAT (s.UserNames(), ElementsAre ("Keep 1", "Keep 2", "Good"));
    EXPECT_THAT (log.Texts(), ElementsAre ("VmPresetMgr error reading preset file " + chosen
                                           + ":\nunknown command 'garbage', line 5\n"));
    EXPECT_EQ (ReadText (presetFile), RecordText ("Keep 1", "Tarvex 6", FactoryValues (1))
                                    + RecordText ("Keep 2", "Tarvex 6", FactoryValues (2))
                                    + RecordText ("Good", "Tarvex 6", FactoryValues (3)));
    EXPECT_FALSE (juce::File (chosen).getSiblingFile ("broken (damaged).txt").exists())
        << "an imported file is the user's own; it is not copied";
}

TEST_F (PresetMgrTest, ADamagedUserFileIsKeptBesideTheRewrittenOne)
{
    const std::string damaged = RecordText ("Readable", "Tarvex 6", FactoryValues (1))
                              + "preset name= \"Broken\", plug = Tarvex 6\n"
                              + RecordText ("Behind", "Tarvex 6", FactoryValues (2));
    WriteText (presetFile, damaged);
    // In place before the session opens, because the error in the file is logged during the
    // opening read.
    LogCapture log (VM_LOG_ERROR);

    Session s (*processor);
    EXPECT_THAT (s.UserNames(), ElementsAre ("Readable"));
    s.bank.SavePresetAs ("New");

    const std::string copy = juce::File (presetFile).getSiblingFile ("Tarvex 6 Presets (damaged).txt")
                                 .getFullPathName().toStdString();
    EXPECT_EQ (ReadText (copy), damaged);
    // The rewritten file has the readable preset and the new one, whose values are factory preset
    // 0's since nothing was edited.
    EXPECT_EQ (ReadText (presetFile), RecordText ("Readable", "Tarvex 6", FactoryValues (1))
                                    + RecordText ("New", "Tarvex 6", FactoryValues (0)));
    const auto lines = log.Texts();
    // One line for the read error and one for the copy. The second matters to the user, as it says
    // where the full text went.
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_EQ (lines[0], "VmPresetMgr error reading preset file " + presetFile + ":\nexpected '=', line 5\n");
    EXPECT_EQ (lines[1], "VmPresetMgr kept a copy of the damaged preset file as " + copy + "\n");
}

namespace
{
// text in UTF-16, with or without its byte-order mark.
std::string Utf16 (const std::string& utf8, bool bigEndian, bool mark)
{
    std::string bytes;
    // Writes one 16-bit unit as two bytes in the order asked for. The mark 0xfeff becomes FF FE in
    // little-endian order and FE FF in big-endian order, which is how a reader tells them apart.
    const auto put = [&] (unsigned unit) {
        const char hi = (char) (unit >> 8), lo = (char) (unit & 0xff);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    };
    if (mark)
        put (0xfeff);
    const auto text = juce::String::fromUTF8 (utf8.c_str());
    // Takes one unit per character, which holds for the texts used here: all their characters fit
    // in 16 bits.
    for (auto p = text.toUTF16(); ! p.isEmpty(); ++p)
        put ((unsigned) *p.getAddress());
    return bytes;
}

std::string Replace (std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text. This matters for "\n" to "\r\n": the new text
    // contains the old one, and starting at the same place again would not end.
    for (size_t at = 0; (at = text.find (from, at)) != std::string::npos; at += to.size())
        text.replace (at, from.size(), to);
    return text;
}

std::string ReplaceFirst (std::string text, const std::string& from, const std::string& to)
{
    // from has to occur in text; if it does not, std::string::replace throws, so a case that no
    // longer fits the record layout fails loudly and does not pass unchanged.
    return text.replace (text.find (from), from.size(), to);
}

std::string FileBytes (const juce::File& file)
{
    // Takes the file byte for byte, with its line ends and NUL bytes, where ReadText would
    // translate on some systems.
    juce::MemoryBlock content;
    file.loadFileAsData (content);
    return std::string (static_cast<const char*> (content.getData()), content.getSize());
}

struct EditedFile
{
    const char* what;
    std::string bytes;
    std::vector<std::string> names;   // the user presets read
    bool copyKept;                    // whether the file holds what they do not
};

std::vector<EditedFile> EditedFiles()
{
    // U+011A is the bytes 1A 01 in UTF-16 LE: a text-mode read on Windows
    // would end there.
    const std::string a = RecordText ("Caf\xc3\xa9 \xc4\x9a A", "Tarvex 6", FactoryValues (1));
    const std::string b = RecordText ("B", "Tarvex 6", FactoryValues (2));
    // A plain ASCII variant for the cases in which something is lost, so that the expected names
    // do not depend on how accented letters come through.
    const std::string plain = RecordText ("A", "Tarvex 6", FactoryValues (1)) + b;
    const std::vector<std::string> ab { "Caf\xc3\xa9 \xc4\x9a A", "B" };
    const std::vector<std::string> plainAb { "A", "B" };
    // One value more than the product's 15, which the reader has to drop.
    std::vector<float> sixteen = FactoryValues (1);
    sixteen.push_back (7.0f);
    // The first five are only other encodings and line ends, read whole, so no copy is kept. In
    // the rest something cannot be kept: 1e39 is beyond the largest float, about 3.4e38, and 127
    // zeros and a 7 make a number of 128 characters. Strings with a NUL are given a length, as a
    // literal would otherwise end at that byte.
    return {
        { "a UTF-8 byte-order mark", "\xef\xbb\xbf" + a + b, ab, false },
        { "CR LF line ends", Replace (a + b, "\n", "\r\n"), ab, false },
        { "CR line ends", Replace (a + b, "\n", "\r"), ab, false },
        { "UTF-16 LE with its mark", Utf16 (Replace (a + b, "\n", "\r\n"), false, true), ab, false },
        { "UTF-16 BE with its mark", Utf16 (a + b, true, true), ab, false },
        { "UTF-16 LE without a mark", Utf16 (plain, false, false), plainAb, true },
        { "UTF-16 BE without a mark", Utf16 (plain, true, false), plainAb, true },
        { "a broken UTF-16 character", Utf16 (plain, false, true) + std::string ("\x00\xd8", 2), plainAb, true },
        { "a NUL byte in a name", Replace (plain, "\"A\"", std::string ("\"A\0\"", 4)), plainAb, true },
        { "a decimal comma", ReplaceFirst (plain, " 0.1\n", " 0,1\n"), plainAb, true },
        { "a value beyond a float", ReplaceFirst (plain, " 0.1\n", " 1e39\n"), plainAb, true },
        { "a number of 128 characters", ReplaceFirst (plain, " 0.1\n", " " + std::string (127, '0') + "7\n"), plainAb, true },
        { "a number read only in part", ReplaceFirst (plain, " 0.1\n", " 1..5\n"), plainAb, true },
        { "a value missing", ReplaceFirst (plain, "\n40 0 0\n", "\n40 0\n"), plainAb, true },
        { "a comment", "; my studio presets\n" + plain, plainAb, true },
        { "an unknown key", Replace (plain, "version = 603", "colour = red, version = 603"), plainAb, true },
        { "a value beyond the product's", RecordText ("A", "Tarvex 6", sixteen) + b, plainAb, true },
        { "a preset of another product", plain + RecordText ("Other", "Elsewhere 3", FactoryValues (3)), plainAb, true },
        { "an unknown command", plain + "garbage\n" + RecordText ("Lost", "Tarvex 6", FactoryValues (3)), plainAb, true },
    };
}
}

// Files as text editors and other programs leave them: what the reader
// takes whole is rewritten without a copy; anything else is kept as a copy
// of its own before the save rewrites the file, beside earlier copies.
TEST_F (PresetMgrTest, AFileAsAnEditorLeftItIsReadAndWhatItCannotHoldIsKeptAsACopy)
{
    for (const auto& c : EditedFiles())
    {
        SCOPED_TRACE (c.what);
        // Run again for each case, as the fixture does it once per test: it brings a new processor
        // and removes the files the case before left behind.
        SetUp();
        // Takes the first copy name in advance. A new copy must then go to "(damaged 2)", and this
        // file must still have its own content at the end.
        ASSERT_TRUE (DamagedCopy (1).replaceWithText ("an earlier copy"));
        WriteText (presetFile, c.bytes);
        LogCapture log (VM_LOG_ERROR);

        std::vector<std::string> saved;
        {
            Session s (*processor);
            EXPECT_EQ (s.UserNames(), c.names);
            s.bank.SavePresetAs ("New");
            // Read inside the block, as the session and its bank end with it.
            saved = s.UserNames();
        }
        auto expected = c.names;
        expected.push_back ("New");
        EXPECT_EQ (saved, expected);

        // The rewritten file is this product's own, whole.
        FILE* file = VmOpenFile (presetFile.c_str(), "r");
        ASSERT_NE (file, nullptr);
        PresetData* list = nullptr;
        char error[kPresetErrorSize] = "";
        // The reader can succeed and still have passed over something. The warnings count such
        // places, so a count of 0 shows that the rewritten file holds nothing the reader has to
        // drop.
        PresetReadWarnings warnings;
        EXPECT_EQ (PresetReadFile (file, &list, error, sizeof error, &warnings), 1) << error;
        fclose (file);
        EXPECT_EQ (warnings.count, 0) << warnings.first;
        EXPECT_EQ (PresetCount (list), (int) expected.size());
        // Values are checked for the files read whole. In the others the damage may lie in a value
        // of the first preset, which then differs from the factory's.
        if (list != nullptr && ! c.copyKept)
        {
            EXPECT_EQ (ValuesOf (list), FactoryValues (1)) << "the first preset's values";
        }
        PresetFreeList (list);

        EXPECT_EQ (FileBytes (DamagedCopy (1)), "an earlier copy");
        // A needless copy is as much a failure as a missing one: the second name must be in use
        // exactly when something would be lost.
        EXPECT_EQ (DamagedCopy (2).existsAsFile(), c.copyKept);
        if (c.copyKept)
        {
            EXPECT_EQ (FileBytes (DamagedCopy (2)), c.bytes);
        }
        EXPECT_FALSE (DamagedCopy (3).exists());
        // Two lines when a copy is kept, none when the file was read whole: a change of encoding
        // or line ends alone is not reported.
        EXPECT_EQ (log.Lines().size(), c.copyKept ? 2u : 0u) << testing::PrintToString (log.Texts());
    }
}

TEST_F (PresetMgrTest, ADamagedFileThatCannotBeCopiedIsNotRewritten)
{
    // The comment line is something the rewritten file could not hold, so the file counts as
    // damaged although its preset reads well.
    const std::string damaged = "; kept by hand\n" + RecordText ("A", "Tarvex 6", FactoryValues (1));
    WriteText (presetFile, damaged);
    // A folder takes the first name and files take 2 to 999, so all the names are in use. A name
    // has to count as taken whatever kind of entry has it.
    ASSERT_TRUE (DamagedCopy (1).createDirectory());
    for (int n = 2; n <= 999; ++n)
        ASSERT_TRUE (DamagedCopy (n).replaceWithText ("taken"));
    LogCapture log (VM_LOG_ERROR);

    Session s (*processor);
    s.bank.SavePresetAs ("New");
    // Saving must give way here: the user's text stays byte for byte as it was, and the log gives
    // the reason.
    EXPECT_EQ (FileBytes (juce::File (presetFile)), damaged);
    ASSERT_FALSE (log.Texts().empty());
    EXPECT_EQ (log.Texts().back(), "VmPresetMgr cannot keep a copy of the damaged preset file " + presetFile
                                       + " (all 999 names for copies are taken), so it is not rewritten\n");

    // With a name free again, the next save keeps the copy and rewrites it.
    ASSERT_TRUE (DamagedCopy (500).deleteFile());
    s.bank.SavePresetAs ("Newer");
    EXPECT_EQ (FileBytes (DamagedCopy (500)), damaged);
    // Every save starts from the file as it is on the disk. "New" did not get there, so the second
    // save begins with "A" alone and adds "Newer".
    EXPECT_EQ (s.UserNames(), (std::vector<std::string> { "A", "Newer" }))
        << "the first save was lost with its write, as any failed write";
}

TEST_F (PresetMgrTest, AMissingFileGivesNoUserPresetsAndNoLogLine)
{
    // A first start without a preset file is the normal case, so it must not look like an error in
    // the log.
    LogCapture log (VM_LOG_ERROR);
    Session s (*processor);
    EXPECT_THAT (s.UserNames(), IsEmpty());
    EXPECT_TRUE (log.Lines().empty());
    EXPECT_FALSE (Exists (presetFile)) << "opening writes nothing";
}

TEST_F (PresetMgrTest, ReloadKeepsTheCurrentIndexInRange)
{
    // 44 in "B" keeps it from matching "A" or a factory preset, so "B" is recognised as itself.
    WriteUserFile ({ { "A", FactoryValues (1) }, { "B", WithValue (FactoryValues (1), humFreqIndex, 44.0f) } });
    Session s (*processor);
    s.bank.SelectPreset (numFactory + 1);
    s.Poll();

    WriteUserFile ({});
    // The current index was 7 and just six presets are left, so it drops to 5. It is merely
    // brought into range: "Speech Band" is not loaded.
    s.manager.ReloadPresetFile();

    EXPECT_THAT (s.UserNames(), IsEmpty());
    EXPECT_EQ (s.bank.GetCurrent(), numFactory - 1);
    // The working values are still those of "B", and the name comes from them and not from the
    // preset at the new index. The star tells that no preset has these values any more.
    EXPECT_EQ (s.Name(), "B*") << "the values stay and match no preset now";
    EXPECT_TRUE (s.bank.IsModified());
}

TEST_F (PresetMgrTest, ASharedBankUsesItsOwnersUserListAndIsNotWrittenTwice)
{
    WriteUserFile ({ { "Only", FactoryValues (2) } });
    RecordingEditor editor (*processor);
    VmPresetMgr main (GetPlugDesc());
    VmPresetMgr shared (GetPlugDesc());
    // The owner is set before the banks are added and the file is read, so the user presets go
    // into one list from the start.
    shared.SetOwner (&main);
    VmPluginPresetMgr manager (*processor, &editor);
    manager.AddBank (&main);
    manager.AddBank (&shared);
    manager.ReloadPresetFile();

    EXPECT_EQ (main.GetNumUser(), 1);
    EXPECT_EQ (shared.GetNumUser(), 1);
    // The same list and not an equal copy, so an edit through one bank shows in the other.
    EXPECT_EQ (shared.GetUserList(), main.GetUserList());
    EXPECT_EQ (shared.GetDisplayName(), "60 Hz Hum") << "a bank of its own name";

    manager.SavePresetFile();
    // If both banks wrote their user list, "Only" would be in the file twice and would double
    // again with the next read and save.
    EXPECT_EQ (ReadText (presetFile), RecordText ("Only", "Tarvex 6", FactoryValues (2)));
}

TEST_F (PresetMgrTest, ClosingTheEditorDetachesTheManager)
{
    {
        Session s (*processor);
        ASSERT_EQ (processor->getParamEditIFace(), &s.manager);
    }
    // The manager's destructor has to clear this pointer. Otherwise the next parameter change
    // would call into an object that is gone.
    EXPECT_EQ (processor->getParamEditIFace(), nullptr);
    // Edits with no editor open reach no manager.
    processor->setParamNormalized (humFreqIndex, 0.2f);
    EXPECT_NEAR (processor->getParamNormalized (humFreqIndex), 0.2f, 1.0e-6);
}

TEST_F (PresetMgrTest, TheBankSaysGoodbye)
{
    // The capture begins before the block, because the line is written by the bank's destructor at
    // its end.
    LogCapture log (VM_LOG_INFO);
    {
        VmPresetMgr bank (GetPlugDesc());
    }
    EXPECT_THAT (log.Texts(), ElementsAre ("VmPresetMgr ~VmPresetMgr\n"));
}

TEST_F (PresetMgrTest, LoadsAndUndoAreLogged)
{
    Session s (*processor);
    // Begun after the session is open, so the lines are those of the load and the Undo alone. They
    // are compared exactly, with the index and name in the text.
    LogCapture log (VM_LOG_INFO);
    s.bank.SelectPreset (4);
    s.manager.Undo();
    EXPECT_THAT (log.Texts(), ElementsAre ("VmPresetMgr PutCurPreset 4 (Rumble)\n", "VmPresetMgr Undo\n"));
}

// Two editors of one process share the user preset file through the
// process's preset-change broadcaster.
TEST_F (PresetMgrTest, ASaveInOneEditorShowsInTheOtherButTheSaverDoesNotReRead)
{
    // A processor points to one edit interface at a time, so each of the two sessions needs a
    // processor of its own.
    auto otherProcessor = MakeTestProcessor();
    Session saver (*processor);
    Session other (*otherProcessor);

    saver.bank.SavePresetAs ("Shared");
    // The event loop has not run since the save, so the other manager cannot have heard yet.
    EXPECT_THAT (other.UserNames(), IsEmpty()) << "the news comes through the message loop";

    // Changed behind both managers' backs before the news arrives: only the
    // manager that did not write reads it.
    WriteUserFile ({ { "Shared", FactoryValues (0) }, { "Outsider", FactoryValues (5) } });
    EXPECT_TRUE (RunEventLoopUntil ([&] { return other.UserNames().size() == 2; }));
    // Gives a wrong second read time to happen. Without this wait the check on the saver below
    // could pass merely because its message had not come yet.
    RunEventLoopFor (50);
    EXPECT_THAT (other.UserNames(), ElementsAre ("Shared", "Outsider"));
    EXPECT_THAT (saver.UserNames(), ElementsAre ("Shared"));

    // The other way round, the saver hears of it.
    other.bank.SelectPreset (numFactory + 1);
    // Also shows that the saver's silence is tied to the write and not to the instance: now the
    // first session hears the news and reads "Outsider" with it.
    other.bank.SavePresetAs ("Second");
    EXPECT_TRUE (RunEventLoopUntil ([&] { return saver.UserNames().size() == 3; }));
    EXPECT_THAT (saver.UserNames(), ElementsAre ("Shared", "Outsider", "Second"));
    EXPECT_EQ (saver.Name(), "Shared") << "the saver's own selection stays";
}

// Two instances that each saw the file before the other wrote it: every
// write reads the file again under its lock and applies only its own change.
TEST_F (PresetMgrTest, WritesOfTwoInstancesKeepWhatTheOtherWroteMeanwhile)
{
    WriteUserFile ({ { "One", FactoryValues (1) }, { "Two", FactoryValues (2) }, { "Mine", FactoryValues (4) } });
    auto otherProcessor = MakeTestProcessor();
    // Both sessions have read three presets by now. The event loop is not run in this test, so
    // whatever either learns later comes from the reading that is part of its own writes.
    Session a (*processor);
    Session b (*otherProcessor);

    // Save As in both, neither having heard of the other.
    a.bank.SavePresetAs ("From A");
    b.bank.SavePresetAs ("From B");
    // B had not heard of "From A" but finds it when it reads the file again for its own save. Its
    // preset lands in fifth place, index 6 + 4 = 10, and not in fourth as its old list would
    // suggest.
    EXPECT_THAT (b.UserNames(), ElementsAre ("One", "Two", "Mine", "From A", "From B"));
    EXPECT_EQ (b.Name(), "From B");
    EXPECT_EQ (b.bank.GetCurrent(), numFactory + 4);

    // A renames and deletes in the preset manager window on the list it
    // showed before B's preset, while B adds one more.
    const juce::Array<PresetData*> originals = a.bank.CopyUserPresets();
    juce::Array<PresetData*> edited = a.bank.CopyUserPresets();
    ASSERT_EQ (originals.size(), 4);
    b.bank.SavePresetAs ("Later B");
    PresetSetName (edited[0], "Uno");
    // One, Two, Mine, From A is now Uno, Mine, From A. The record is freed here because the array
    // does not own what it points to.
    PresetFree (edited.removeAndReturn (1));
    edited.swap (1, 2);   // "From A" before "Mine"
    // The last argument gives each edited row's place in originals: "Uno" was row 0, "From A" row
    // 3 and "Mine" row 2. Row 1 is missing, which marks "Two" as deleted. The rows are matched by
    // these numbers, so a rename is not mistaken for a deletion and a new preset.
    a.bank.CommitPresetEdits (originals, edited, { 0, 3, 2 });
    // CommitPresetEdits leaves both sets of copies with the caller, so they are released here.
    for (PresetData* p : originals)
        PresetFree (p);
    for (PresetData* p : edited)
        PresetFree (p);
    // "From B" was added before A's edit and "Later B" during it. Neither was in A's originals, so
    // they are no deletions; they follow the edited rows in their old order.
    EXPECT_THAT (a.UserNames(), ElementsAre ("Uno", "From A", "Mine", "From B", "Later B"));

    // B saves new values into "Mine", which A's edit moved.
    b.bank.SelectPreset (numFactory + 2);
    b.Poll();
    otherProcessor->setParamValue (humFreqIndex, 57.0f);
    b.bank.UpdateName();
    ASSERT_EQ (b.Name(), "Mine*");
    const std::vector<float> working = ValuesOf (b.manager.GetActiveSlot());
    // Replaces the values of "Mine" alone. Writing B's whole list instead would bring "Two" back
    // and turn "Uno" into "One" again.
    b.bank.SavePreset();
    EXPECT_EQ (b.Name(), "Mine");
    EXPECT_EQ (b.bank.GetCurrent(), numFactory + 2);
    EXPECT_THAT (b.UserNames(), ElementsAre ("Uno", "From A", "Mine", "From B", "Later B"));

    // The file holds every instance's changes.
    const std::vector<float> fresh = FactoryValues (0);
    // "Mine" has B's new values in the place A gave it, and the presets saved without edits have
    // factory preset 0's values.
    EXPECT_EQ (ReadText (presetFile), RecordText ("Uno", "Tarvex 6", FactoryValues (1))
                                    + RecordText ("From A", "Tarvex 6", fresh)
                                    + RecordText ("Mine", "Tarvex 6", working)
                                    + RecordText ("From B", "Tarvex 6", fresh)
                                    + RecordText ("Later B", "Tarvex 6", fresh));
}

// The writer side of the test below, run only as a process of its own: saves
// as many presets as TARVEX_PRESET_WRITER_COUNT says, named after
// TARVEX_PRESET_WRITER_TAG, into the user preset file of the user data folder
// that TARVEX_PRESET_WRITER_FOLDER names.
TEST_F (PresetMgrTest, SavesAndReadsPresetsInAProfileFolderOutsideAscii)
{
    // The folders hold for the whole process, so the old one is remembered and set again before
    // the test ends.
    const std::string home = GetUserAppDataFolder();
    const std::string profile = JoinPath (home, "Jos\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac");
    SetAppDataFolders (profile.c_str(), GetCommonAppDataFolder().c_str());
    {
        Session s (*processor);
        s.bank.SavePresetAs (juce::String::fromUTF8 ("Caf\xc3\xa9"));
    }
    // Asked for again, as the fixture's presetFile was worked out before the folder was changed.
    const std::string file = GetPresetFilePath ("Tarvex 6");
    EXPECT_TRUE (juce::File (juce::String::fromUTF8 (file.c_str())).existsAsFile()) << file;
    std::vector<std::string> names;
    {
        // A new session, so the name has been through the file: written as UTF-8 and read back
        // from a path that is not ASCII either.
        Session s (*processor);
        names = s.UserNames();
    }
    // Put back before the final check. No ASSERT stands between the change and this line, so a
    // failed check cannot leave the later tests in the wrong folder.
    SetAppDataFolders (home.c_str(), GetCommonAppDataFolder().c_str());
    EXPECT_EQ (names, std::vector<std::string> { "Caf\xc3\xa9" });
}

TEST (PresetWriterProcess, SavesPresetsIntoTheFolderItIsGiven)
{
    // The environment carries the task from the parent. In a normal run of all tests the variables
    // are missing or the folder is empty, and the test skips itself.
    const char* folder = std::getenv ("TARVEX_PRESET_WRITER_FOLDER");
    const char* tag = std::getenv ("TARVEX_PRESET_WRITER_TAG");
    const char* count = std::getenv ("TARVEX_PRESET_WRITER_COUNT");
    if (folder == nullptr || tag == nullptr || count == nullptr || *folder == '\0')
        GTEST_SKIP() << "a writer process of the PresetMgrTest tests of two processes";

    auto processor = MakeTestProcessor();
    SetAppDataFolders (folder, GetCommonAppDataFolder().c_str());
    Session s (*processor);
    // Each round is a full save with its own reading and writing of the file, so two writers get
    // many chances to meet. The names run from "A 0" to "A 49" for tag A and count 50.
    for (int i = 0; i < std::atoi (count); ++i)
        s.bank.SavePresetAs (juce::String (tag) + " " + juce::String (i));
}

// Starts a writer process (PresetWriterProcess above) that saves count
// presets named tag and a number into this program's user preset file.
std::unique_ptr<juce::ChildProcess> StartPresetWriter (const char* tag, int count)
{
    // The writer is this same test program, started again with a filter that lets the writer test
    // alone run.
    const juce::File self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // A child process takes over the environment as it is when it starts, so the variables must be
    // set before start is called.
    TestSetEnv ("TARVEX_PRESET_WRITER_FOLDER", GetUserAppDataFolder());
    TestSetEnv ("TARVEX_PRESET_WRITER_COUNT", std::to_string (count));
    TestSetEnv ("TARVEX_PRESET_WRITER_TAG", tag);
    auto writer = std::make_unique<juce::ChildProcess>();
    // The 0 asks for no output streams. Nobody here reads the child's output, and a full pipe
    // would bring it to a halt. A failed start is returned as null.
    if (! writer->start (juce::StringArray { self.getFullPathName(), "--gtest_filter=PresetWriterProcess.*" }, 0))
        writer.reset();
    // Cleared (an empty folder counts as none), so this program's own run of
    // the writer test stays a skip.
    TestSetEnv ("TARVEX_PRESET_WRITER_FOLDER", "");
    return writer;
}

// Runs this program's message loop, as a host does (on Windows another
// process's window messages wait for it), until the writer has ended; false
// when it has not within a bound only a hung writer reaches.
bool WaitForWriter (juce::ChildProcess& writer)
{
    // The bound is in milliseconds, four minutes in all. The second call with 0 does not wait; it
    // confirms that the process has really ended, so its exit code can be read.
    return RunEventLoopUntil ([&writer] { return ! writer.isRunning(); }, 240000) && writer.waitForProcessToFinish (0);
}

TEST_F (PresetMgrTest, TwoProcessesSavingTogetherLoseNoPreset)
{
    constexpr int perProcess = 50;
    std::vector<std::unique_ptr<juce::ChildProcess>> writers;
    // Both are started before either is waited for, so that their saves overlap.
    for (const char* tag : { "A", "B" })
    {
        writers.push_back (StartPresetWriter (tag, perProcess));
        ASSERT_NE (writers.back(), nullptr);
    }
    for (auto& writer : writers)
    {
        ASSERT_TRUE (WaitForWriter (*writer));
        // A writer that skipped itself would exit with 0 as well, so it takes the count of names
        // below to show that the presets were saved.
        EXPECT_EQ (writer->getExitCode(), 0u);
    }

    Session s (*processor);
    std::vector<std::string> names = s.UserNames();
    // 2 times 50 makes 100. A save that wrote back an old list would drop the other process's
    // latest presets and leave fewer.
    ASSERT_EQ (names.size(), (size_t) (2 * perProcess));
    std::vector<std::string> expected;
    for (const char* tag : { "A", "B" })
        for (int i = 0; i < perProcess; ++i)
            expected.push_back (std::string (tag) + " " + std::to_string (i));
    // How the two writers take turns is not fixed, so both lists are sorted before comparing. Text
    // order puts "A 10" before "A 2", which does no harm since it does so in both.
    std::sort (names.begin(), names.end());
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (names, expected);
}

TEST_F (PresetMgrTest, RenamesInOneProcessWhileAnotherAddsLoseNothing)
{
    constexpr int added = 50;
    constexpr int renames = 20;
    WriteUserFile ({ { "Base", FactoryValues (1) } });
    Session s (*processor);
    auto writer = StartPresetWriter ("C", added);
    ASSERT_NE (writer, nullptr);

    // Once the writer is under way, each rename works on the list as this
    // instance last saw it. Waits keep this program's message loop running,
    // as a host does: on Windows another process's window messages wait for
    // it.
    RunEventLoopUntil ([this] { return ReadText (presetFile).find ("\"C 0\"") != std::string::npos; });
    for (int r = 0; r < renames; ++r)
    {
        // Copied afresh in each round, after the commit before it has taken in what the writer had
        // added by then.
        const juce::Array<PresetData*> originals = s.bank.CopyUserPresets();
        const juce::Array<PresetData*> edited = s.bank.CopyUserPresets();
        juce::Array<int> from;
        // No row is moved or deleted, so each row's origin is its own index. The presets the
        // writer adds after the copy are in neither list, and the commit has to leave them in the
        // file.
        for (int i = 0; i < edited.size(); ++i)
            from.add (i);
        // Row 0 is "Base" under its latest name and is about to be renamed, so the list must not
        // be empty.
        ASSERT_FALSE (edited.isEmpty());
        PresetSetName (edited[0], ("Renamed " + std::to_string (r)).c_str());
        s.bank.CommitPresetEdits (originals, edited, from);
        for (PresetData* p : originals)
            PresetFree (p);
        for (PresetData* p : edited)
            PresetFree (p);
    }
    ASSERT_TRUE (WaitForWriter (*writer));
    EXPECT_EQ (writer->getExitCode(), 0u);

    // The writer may have saved more after the last rename, so the list is read once more before
    // it is counted.
    s.manager.ReloadPresetFile();
    std::vector<std::string> names = s.UserNames();
    ASSERT_EQ (names.size(), (size_t) (1 + added));
    // Twenty renames, counted from 0, end at "Renamed 19". The preset is still first, since the
    // writer appends behind it.
    EXPECT_EQ (names[0], "Renamed " + std::to_string (renames - 1));
    EXPECT_EQ (ValuesOf (s.bank.GetPreset (numFactory)), FactoryValues (1)) << "a rename keeps the values";
    std::vector<std::string> expected;
    for (int i = 0; i < added; ++i)
        expected.push_back ("C " + std::to_string (i));
    // Row 0 has been checked by itself. What remains must be the writer's 50 presets, whatever
    // their order.
    names.erase (names.begin());
    std::sort (names.begin(), names.end());
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (names, expected);
}
