// The editor's preset manager: the working values in two slots A and B with
// an undo copy each, the banks of factory and user presets, the user preset
// file shared by every instance (re-read when another instance rewrites it),
// and the edits the processor reports through ParamEditIFace. Lives exactly
// as long as the editor; message thread only.
#pragma once

#include "plugin/ParamEditIFace.h"
#include "plugin/core/PlugDesc.h"
#include "plugin/core/PresetData.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class VmEditor;
class VmPresetChangeMgr;
class VmPresetMgr;
class VmProcessor;

class VmPluginPresetMgr : public juce::ChangeListener, public ParamEditIFace
{
public:
    // Slots A and B (and their undo copies) hold factory preset 0; the manager
    // listens to the processor's preset-change broadcaster and becomes its
    // edit interface. editor receives the pushed values; without one nothing
    // is pushed.
    VmPluginPresetMgr (VmProcessor& processor, VmEditor* editor, const PlugDesc& desc = GetPlugDesc());
    ~VmPluginPresetMgr() override;

    VmPluginPresetMgr (const VmPluginPresetMgr&) = delete;
    VmPluginPresetMgr& operator= (const VmPluginPresetMgr&) = delete;

    // Appends bank (not owned) and makes this its manager.
    void AddBank (VmPresetMgr* bank);
    int GetNumBanks() const { return (int) banks.size(); }
    VmPresetMgr* GetBank (int index) const;
    bool IsFirstBank (const VmPresetMgr* bank) const;

    // ParamEditIFace. SetParam stores value (plain units) in the active slot,
    // marks the banks covering index dirty when it changed, and unless noPush
    // sends it to the processor.
    void BeginEdit() override;
    void SetParam (int index, float value, bool noPush) override;
    void EndEdit() override;
    bool IsEditing() override { return editing; }

    // Sends host parameter index the plain value through the editor.
    void PushParam (int index, float value);
    // Pushes every value of the active slot, refreshes the banks and tells
    // the editor.
    void ApplyAll();
    // Banks after the first lose their name; every bank clamps its index and
    // works out its name again.
    void RefreshBanks();

    // A/B compare and undo.
    void SelectBankA();
    void SelectBankB();
    void ToggleAB();
    // The active slot (values and name) into the other one; nothing applied.
    void CopyAB();
    // Swaps the active slot with its undo copy and applies it; a second Undo
    // undoes the first.
    void Undo();
    // The bypass button: the module enable 0 while pressed, else 1.
    void SetBypass (bool pressed);

    // 0 for A, 1 for B.
    int GetActive() const { return active; }
    // The slot of the working values; its name is the first bank's display
    // name.
    PresetData* GetActiveSlot() const { return active == 0 ? slotA : slotB; }
    PresetData* GetSlot (int which) const { return which == 0 ? slotA : slotB; }
    PresetData* GetUndoSlot (int which) const { return which == 0 ? undoA : undoB; }

    // Host parameter index's plain value normalised by its record; the value
    // itself when the processor has no record for it.
    float NormaliseParam (int index, float value) const;

    // Replaces the file at path with the user presets of every bank that is
    // not shared; false (old file kept, logged) when that failed.
    bool WritePresetFile (const std::string& path);
    // Writes the user presets of the banks as they are over the user preset
    // file (holding the file's lock) and tells every manager of the process.
    // A file that holds what the banks do not is first kept as a copy.
    void SavePresetFile();
    // A change of the user presets made as one step against every other
    // writer of the file, in this process or another: holding the file's
    // lock, reads the file as it is now into the banks, runs change on them,
    // writes them back whole and tells every manager of the process. So
    // whatever another instance wrote meanwhile survives the change. false
    // when the file could not be written (the banks keep what change made).
    bool UpdatePresetFile (const std::function<void()>& change);
    // Adds the presets of the file at path to the banks of their products,
    // after converting other products' records and giving each the product's
    // number of values; then refreshes the banks. A file with an error gives
    // the records before it and an Error line; so does the user preset file
    // when it holds anything the records do not (a comment, text they skip,
    // a value they lack or drop, a record of no product here).
    void ReadPresetFile (const std::string& path);
    // Empties the user lists and reads the user preset file again.
    void ReloadPresetFile();

    const std::string& GetFilePath() const { return filePath; }
    const PlugDesc& GetDesc() const { return desc; }
    VmProcessor& GetProcessor() const { return processor; }
    VmEditor* GetEditor() const { return editor; }

    // The broadcaster's message: another manager rewrote the file.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    PresetData*& activeSlot() { return active == 0 ? slotA : slotB; }
    PresetData*& activeUndo() { return active == 0 ? undoA : undoB; }
    void selectSlot (int which);
    // A slot record holding factory preset 0.
    PresetData* newSlot() const;
    // Before the user preset file is rewritten: when what it holds now is
    // not all in its records (see ReadPresetFile), a copy of it is kept
    // beside it under a name no earlier copy holds. false when no copy could
    // be made; the file must then not be rewritten. Under the file's lock.
    bool keepCopyBeforeRewrite() const;
    // The records of the file at path converted for the banks, in file order,
    // appended to *list; *error gets the reader's error and *notHeld what of
    // the file the records do not hold (each empty when there is none).
    // false when the file could not be opened.
    bool takeRecords (const std::string& path, PresetData** list, std::string* error, std::string* notHeld) const;
    // The first bank of a product; null when there is none.
    VmPresetMgr* bankFor (const char* plug) const;
    // A hash of the file's bytes.
    static juce::int64 contentHash (const std::string& path);
    // The plain default of host parameter index.
    float defaultValue (int index) const;

    VmProcessor& processor;
    VmEditor* editor;
    const PlugDesc& desc;
    VmPresetChangeMgr* changeMgr;
    std::vector<VmPresetMgr*> banks;
    std::string filePath;
    // Against writers of the file in other processes; null without a path.
    std::unique_ptr<juce::InterProcessLock> fileLock;
    bool ownChange = false;
    // contentHash of the user preset file last reported as not read whole;
    // 0 for none.
    juce::int64 reportedDamage = 0;
    int active = 0;
    PresetData* slotA = nullptr;
    PresetData* slotB = nullptr;
    PresetData* undoA = nullptr;
    PresetData* undoB = nullptr;
    bool editing = false;
};
