// A bank of presets for a range of host parameters: the product's factory
// presets and the user's presets, the selected one, and the display name that
// gains a "*" once the working values match no preset. The editor owns the
// banks; the preset manager, the menu bar and the preset manager window call
// them. Message thread only.
#pragma once

#include "plugin/core/PlugDesc.h"
#include "plugin/core/PresetData.h"

#include <juce_core/juce_core.h>

class VmPluginPresetMgr;

class VmPresetMgr
{
public:
    // A bank for desc's product over host parameters first .. first + count - 1,
    // holding copies of desc's factory presets, no user presets, preset 0
    // selected and an empty display name.
    VmPresetMgr (const PlugDesc& desc, int first, int count);
    // The product's bank: every host parameter of desc.
    explicit VmPresetMgr (const PlugDesc& desc);
    ~VmPresetMgr();

    VmPresetMgr (const VmPresetMgr&) = delete;
    VmPresetMgr& operator= (const VmPresetMgr&) = delete;

    // Index space: factory presets 0 .. F - 1, then user presets F .. F + U - 1.
    int GetNumFactory() const;
    int GetNumUser() const;
    int GetNumPresets() const { return GetNumFactory() + GetNumUser(); }
    // 0 for a negative index, the last preset for one beyond it.
    int ClampIndex (int index) const;
    // The preset at the clamped index; null only while the bank is empty.
    PresetData* GetPreset (int index) const;

    // The active A/B slot's name for the manager's first bank, else the
    // bank's own name.
    juce::String GetDisplayName() const;
    // Stores text as the bank's name and, for the first bank, as the active
    // slot's name.
    void SetDisplayName (const juce::String& text);
    void ClearDisplayName() { SetDisplayName ({}); }

    // Applies the current preset to the processor as one edit and takes its
    // name; the modified mark is left as it is.
    void PutCurPreset();
    void SelectPreset (int index);
    // One step on, wrapping from the last preset to 0, and back.
    void NextPreset();
    void PrevPreset();

    // When the values changed: selects the preset they match (searching from
    // the current one on, then from 0) or marks the display name with "*".
    void UpdateName();
    // The first preset from start on that matches the working values; -1 for
    // none.
    int FindPreset (int start) const;
    // Every value within 0.001 (normalised) of the working value.
    bool MatchesCurrent (const PresetData* preset) const;

    // A selected user preset takes the working values; the file is rewritten.
    void SavePreset();
    // A new user preset of the working values, appended and selected; the
    // file is rewritten.
    void SavePresetAs (const juce::String& name);
    // Appends record (the bank takes it) to the user list; select makes it
    // the current preset with its name shown and the mark cleared.
    void AddUserPreset (PresetData* record, bool select);
    // A user preset is selected and the display name is not empty.
    bool CanSavePreset() const;

    juce::StringArray GetFactoryNames() const;
    // The head of the user list this bank uses (its owner's when shared).
    PresetData* GetUserList() const;
    juce::StringArray GetUserNames() const;

    // Frees every user preset.
    void ClearUserPresets();
    // Full copies of the user presets, in order, as an unlinked array the
    // caller owns.
    juce::Array<PresetData*> CopyUserPresets() const;
    // The user list becomes records, in that order (the bank takes them;
    // none may be one the bank holds); the current index is lowered into
    // range.
    void SetUserPresets (const juce::Array<PresetData*>& records);
    // The preset manager window on copies of the user presets; OK commits
    // the edits (CommitPresetEdits).
    void RunPresetMgrWindow();
    // Makes edits of the user presets part of the user preset file as it is
    // now: originals are copies of the user list as the edits began, edited
    // the edited copies in their new order (renamed, some deleted), and
    // editedFrom[k] the index in originals that edited[k] was copied from.
    // Presets another instance added meanwhile stay (after the edited ones);
    // an edited one the file no longer has is written again. The arrays stay
    // the caller's.
    void CommitPresetEdits (const juce::Array<PresetData*>& originals, const juce::Array<PresetData*>& edited,
                            const juce::Array<int>& editedFrom);

    int GetCurrent() const { return current; }
    bool IsModified() const { return modified; }
    bool IsDirty() const { return dirty; }
    void SetDirty() { dirty = true; }
    void SetCurrent (int index) { current = index; }
    const char* GetPlug() const { return plug; }
    int GetFirst() const { return first; }
    int GetCount() const { return count; }
    // Whether host parameter index lies in the bank's range.
    bool Covers (int index) const { return index >= first && index < first + count; }

    // A shared bank uses owner's user list (following owners to a bank that
    // is not shared); null makes the bank use its own again.
    void SetOwner (VmPresetMgr* owner);
    bool IsShared() const { return owner != nullptr; }

    VmPluginPresetMgr* GetManager() const { return manager; }
    // Set by the manager's AddBank; null when the manager goes.
    void SetManager (VmPluginPresetMgr* m) { manager = m; }

private:
    // The bank whose user list this one uses.
    VmPresetMgr* listOwner();
    const VmPresetMgr* listOwner() const;
    bool isFirstBank() const;
    // One step forward or back (step +1 or -1), wrapping round.
    void stepPreset (int step);
    // The index in the user list of the preset original was copied from:
    // the same name, product and values, looked for first at near, then
    // anywhere, then by name alone; -1 when there is none.
    int findUserPreset (const PresetData* original, int near) const;
    // A new record of this bank's product holding the working values.
    PresetData* makeRecord (const juce::String& name) const;

    const char* plug;
    int version;
    int first;
    int count;
    int current = 0;
    PresetData* factoryPresets = nullptr;
    PresetData* userPresets = nullptr;
    VmPresetMgr* owner = nullptr;
    VmPluginPresetMgr* manager = nullptr;
    juce::String name;
    bool dirty = false;
    bool modified = false;
};
