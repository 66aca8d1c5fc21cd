/*
 * Holds one bank: a range of the product's parameters with its factory presets and a user list
 * that may belong to another bank. Indices run through the factory presets first and the user
 * presets after them. Selecting a preset sends its values through the manager as one edit; in the
 * other direction, UpdateName compares the working values with the presets to find the index and
 * name to show. Changes to user presets go through the manager's UpdatePresetFile, which reloads
 * the lists first, so presets are identified by clones and not by pointers into the list.
 */
#include "editor/VmPresetMgr.h"

#include "dsp/VmLog.h"
#include "editor/VmEditor.h"
#include "editor/VmPluginPresetMgr.h"
#include "editor/VmPresetManagerWindow.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
const char* const logTag = "VmPresetMgr";

// Normalised distance up to which a value counts as a preset's.
constexpr float matchTolerance = 0.001f;

// A display name with the modified mark is at most this many characters.
constexpr int maxMarkedNameLength = 255;

// Shared banks follow their owners; a cycle stops after this many steps.
constexpr int maxOwnerDepth = 64;

// Gives null when the list ends before index and for a negative index, so callers may pass a
// position past the end.
PresetData* recordAt (PresetData* list, int index)
{
    for (; list != nullptr && index > 0; --index)
        list = list->next;
    return index == 0 ? list : nullptr;
}

// The same preset: the same name and, unless byNameOnly, the same product
// and values.
bool samePreset (const PresetData* p, const PresetData* original, bool byNameOnly)
{
    // Values are compared exactly here, unlike in MatchesCurrent, because this asks for the same
    // stored record and not for the same sound.
    if (p == nullptr || original == nullptr || std::strcmp (p->name, original->name) != 0)
        return false;
    if (byNameOnly)
        return true;
    if (p->numparam != original->numparam || std::strcmp (p->plug, original->plug) != 0)
        return false;
    for (int i = 0; i < p->numparam; ++i)
        if (p->values[i] != original->values[i])
            return false;
    return true;
}

juce::String nameOf (const PresetData* record)
{
    return record != nullptr && record->name != nullptr ? juce::String::fromUTF8 (record->name) : juce::String();
}
}

VmPresetMgr::VmPresetMgr (const PlugDesc& desc, int firstIndex, int valueCount)
    : plug (desc.name),
      version (desc.info != nullptr ? desc.info->version : 0),
      first (juce::jmax (0, firstIndex)),
      count (juce::jmax (0, valueCount))
{
    // A factory preset that cannot be created is logged and skipped, and the bank goes on with the
    // others.
    for (int i = 0; i < desc.numFactoryPresets; ++i)
    {
        PresetData* record = NewFactoryPreset (desc, i);
        if (record == nullptr)
        {
            if (VmLogLevel >= VM_LOG_ERROR)
                VmLogError (logTag, "out of memory for factory preset %d", i);
            continue;
        }
        PresetAppend (&factoryPresets, record);
    }
}

VmPresetMgr::VmPresetMgr (const PlugDesc& desc)
    : VmPresetMgr (desc, 0, desc.numValues)
{
}

VmPresetMgr::~VmPresetMgr()
{
    if (VmLogLevel >= VM_LOG_INFO)
        VmLogInfo (logTag, "~VmPresetMgr");
    // These are the bank's own lists. A list shown through an owner is left to that owner, so it
    // is freed once.
    PresetFreeList (factoryPresets);
    PresetFreeList (userPresets);
}

// Follows the chain to the bank whose userPresets is really used: if C has owner B and B has owner
// A, all three work on the list of A.
VmPresetMgr* VmPresetMgr::listOwner()
{
    VmPresetMgr* bank = this;
    for (int depth = 0; bank->owner != nullptr && depth < maxOwnerDepth; ++depth)
        bank = bank->owner;
    return bank;
}

const VmPresetMgr* VmPresetMgr::listOwner() const
{
    return const_cast<VmPresetMgr*> (this)->listOwner();
}

void VmPresetMgr::SetOwner (VmPresetMgr* newOwner)
{
    // A bank named as its own owner counts as having none.
    owner = newOwner != this ? newOwner : nullptr;
}

PresetData* VmPresetMgr::GetUserList() const
{
    return listOwner()->userPresets;
}

bool VmPresetMgr::isFirstBank() const
{
    return manager != nullptr && manager->IsFirstBank (this);
}

int VmPresetMgr::GetNumFactory() const
{
    return PresetCount (factoryPresets);
}

int VmPresetMgr::GetNumUser() const
{
    return PresetCount (GetUserList());
}

// Gives 0 for an empty bank too, so a result of 0 does not prove that a preset exists; GetPreset
// then gives null.
int VmPresetMgr::ClampIndex (int index) const
{
    const int last = GetNumPresets() - 1;
    if (index < 0 || last < 0)
        return 0;
    return index > last ? last : index;
}

PresetData* VmPresetMgr::GetPreset (int index) const
{
    const int i = ClampIndex (index);
    const int numFactory = GetNumFactory();
    // With 3 factory and 2 user presets, index 4 is the user preset at position 1, and index 9 is
    // clamped to 4 first.
    return i < numFactory ? recordAt (factoryPresets, i) : recordAt (GetUserList(), i - numFactory);
}

juce::String VmPresetMgr::GetDisplayName() const
{
    if (isFirstBank())
        return nameOf (manager->GetActiveSlot());
    return name;
}

// For the first bank the text is also written into the active slot, which is where GetDisplayName
// reads it. The undo copy and the other slot keep their own names.
void VmPresetMgr::SetDisplayName (const juce::String& text)
{
    name = text;
    if (isFirstBank())
        PresetSetName (manager->GetActiveSlot(), text.toRawUTF8());
}

// Sends the current preset to the parameters as one undoable edit. BeginEdit comes before the new
// name is set, so the undo copy keeps the old name along with the old values.
void VmPresetMgr::PutCurPreset()
{
    PresetData* preset = GetPreset (current);
    if (VmLogLevel >= VM_LOG_INFO)
        VmLogInfo (logTag, "PutCurPreset %d (%s)", current, preset != nullptr ? preset->name : "");
    if (preset == nullptr)
        return;

    if (manager != nullptr)
    {
        manager->BeginEdit();
        for (int i = 0; i < count && i < preset->numparam; ++i)
            manager->SetParam (first + i, preset->values[i], false);
        manager->EndEdit();
    }
    SetDisplayName (nameOf (preset));
    // SetParam has marked this bank dirty on the way, but its name is known now and needs no
    // search.
    dirty = false;

    const bool firstBank = isFirstBank();
    // The first bank's values may overlap those of the other banks, whose names then have to be
    // worked out again.
    if (firstBank && manager->GetNumBanks() > 1)
        manager->RefreshBanks();
    if (manager != nullptr && manager->GetEditor() != nullptr)
        manager->GetEditor()->presetChanged (firstBank);
}

void VmPresetMgr::SelectPreset (int index)
{
    current = ClampIndex (index);
    PutCurPreset();
}

void VmPresetMgr::stepPreset (int step)
{
    const int numPresets = GetNumPresets();
    if (numPresets == 0)
        return;
    // Adding numPresets keeps the sum from going negative: with 5 presets, stepping back from 0
    // gives (0 - 1 + 5) % 5 = 4, and stepping on from 4 gives 10 % 5 = 0.
    current = (ClampIndex (current) + step + numPresets) % numPresets;
    PutCurPreset();
}

void VmPresetMgr::NextPreset()
{
    stepPreset (1);
}

void VmPresetMgr::PrevPreset()
{
    stepPreset (-1);
}

void VmPresetMgr::UpdateName()
{
    if (! dirty)
        return;

    // The search starts at the current preset, so among presets with equal values the chosen one
    // stays chosen. Only when nothing from there on matches does it start again at 0.
    int found = FindPreset (current);
    if (found < 0)
        found = FindPreset (0);

    if (found >= 0)
    {
        modified = false;
        SetDisplayName (nameOf (GetPreset (found)));
        current = found;
    }
    else
    {
        // No preset matches, so current stays where it was and still tells which preset the values
        // came from.
        modified = true;
        const juce::String shown = GetDisplayName();
        // The name is cut to 254 characters before the mark, which keeps it within 255. A name
        // that already ends with the mark does not get another.
        if (shown.isNotEmpty() && ! shown.endsWithChar ('*'))
            SetDisplayName (shown.substring (0, maxMarkedNameLength - 1) + "*");
    }
    dirty = false;
}

// Searches from start to the end without wrapping round. With 3 factory presets, start 5 skips
// them all and begins at user position 2, while start 1 covers factory 1 and 2 and then the whole
// user list.
int VmPresetMgr::FindPreset (int start) const
{
    if (manager == nullptr)
        return -1;

    const int numFactory = GetNumFactory();
    int index = juce::jmax (0, start);
    for (const PresetData* preset = recordAt (factoryPresets, index); preset != nullptr; preset = preset->next, ++index)
        if (MatchesCurrent (preset))
            return index;

    index = juce::jmax (0, start - numFactory);
    for (const PresetData* preset = recordAt (GetUserList(), index); preset != nullptr; preset = preset->next, ++index)
        if (MatchesCurrent (preset))
            return numFactory + index;
    return -1;
}

bool VmPresetMgr::MatchesCurrent (const PresetData* preset) const
{
    if (manager == nullptr || preset == nullptr)
        return false;
    // A bank without values has nothing that could differ, so its first preset is a match.
    if (count == 0)
        return true;

    const PresetData* working = manager->GetActiveSlot();
    // Both records must cover the whole range before they are indexed: a bank with first 8 and
    // count 4 needs at least 12 working values.
    if (working == nullptr || preset->values == nullptr || preset->numparam < count
        || first + count > working->numparam)
        return false;

    for (int i = 0; i < count; ++i)
    {
        const int index = first + i;
        // Distances are taken after normalising so that one tolerance fits parameters of different
        // ranges. If a record maps 0 to 100 linearly, 50 and 50.05 are 0.0005 apart and still
        // match.
        const float distance = std::fabs (manager->NormaliseParam (index, preset->values[i])
                                          - manager->NormaliseParam (index, working->values[index]));
        // Written so that a NaN on either side is no match.
        if (! (distance <= matchTolerance))
            return false;
    }
    return true;
}

// Overwrites the current user preset with the working values. A factory preset, an index past the
// end or an empty display name makes it do nothing.
void VmPresetMgr::SavePreset()
{
    if (current < GetNumFactory() || current >= GetNumPresets() || GetDisplayName().isEmpty())
        return;

    const PresetData* working = manager != nullptr ? manager->GetActiveSlot() : nullptr;
    PresetData* original = nullptr;
    // The clone is what identifies the preset later, because UpdatePresetFile frees the list that
    // GetPreset points into.
    if (working == nullptr || ! PresetCloneTo (GetPreset (current), &original))
        return;
    // Taken before the update, since the reload refreshes the banks and may change current.
    const int userIndex = current - GetNumFactory();

    // The preset is found again in the file as it is now: another instance
    // may have moved it, and one that is gone comes back with these values.
    manager->UpdatePresetFile ([&] {
        int found = findUserPreset (original, userIndex);
        // A preset no longer in the file is added at the end under its original name, so its
        // position is the last of the user list.
        PresetData* preset = found >= 0 ? GetPreset (GetNumFactory() + found) : nullptr;
        if (preset == nullptr)
        {
            preset = makeRecord (nameOf (original));
            if (preset == nullptr)
                return;
            AddUserPreset (preset, false);
            found = GetNumUser() - 1;
        }
        for (int i = 0; i < count && i < preset->numparam && first + i < working->numparam; ++i)
            preset->values[i] = working->values[first + i];
        current = GetNumFactory() + found;
        modified = false;
        // The name is set again after the values: the reload may have found no match and put the
        // modified mark on it.
        SetDisplayName (nameOf (preset));
        dirty = false;
    });
    PresetFree (original);
}

// Tries an exact match first and a match by name second, each time at near before the whole list.
// Checking near first picks the right one of several equal presets while nothing has moved.
int VmPresetMgr::findUserPreset (const PresetData* original, int near) const
{
    for (bool byNameOnly : { false, true })
    {
        if (samePreset (recordAt (GetUserList(), near), original, byNameOnly))
            return near;
        int index = 0;
        for (const PresetData* p = GetUserList(); p != nullptr; p = p->next, ++index)
            if (samePreset (p, original, byNameOnly))
                return index;
    }
    return -1;
}

// The record counts from 0 and the slot from first. Values the slot does not reach stay as
// PresetNew left them. The caller owns the result, which is null when it could not be made.
PresetData* VmPresetMgr::makeRecord (const juce::String& presetName) const
{
    PresetData* record = PresetNew (presetName.toRawUTF8(), plug, version, count);
    if (record == nullptr)
        return nullptr;
    if (const PresetData* working = manager != nullptr ? manager->GetActiveSlot() : nullptr)
        for (int i = 0; i < count && first + i < working->numparam; ++i)
            record->values[i] = working->values[first + i];
    return record;
}

void VmPresetMgr::SavePresetAs (const juce::String& presetName)
{
    PresetData* record = makeRecord (presetName);
    if (record == nullptr)
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (logTag, "out of memory for preset '%s'", presetName.toRawUTF8());
        return;
    }
    if (manager == nullptr)
    {
        AddUserPreset (record, true);
        return;
    }
    // The record is in no list yet, so the reload inside UpdatePresetFile cannot free it. It joins
    // the list only after that, behind the presets read from the file.
    manager->UpdatePresetFile ([&] { AddUserPreset (record, true); });
}

// Takes over record and appends it to the list of the owning bank. This changes memory only;
// writing the file is up to the caller.
void VmPresetMgr::AddUserPreset (PresetData* record, bool select)
{
    if (record == nullptr)
        return;
    PresetAppend (&listOwner()->userPresets, record);
    if (select)
    {
        // The record was appended at the very end, so the last index is its own.
        current = GetNumPresets() - 1;
        SetDisplayName (nameOf (record));
        modified = false;
    }
}

bool VmPresetMgr::CanSavePreset() const
{
    // With 3 factory and 2 user presets only the indices 3 and 4 can be saved. SavePreset makes
    // the same test itself.
    return current >= GetNumFactory() && current < GetNumPresets() && GetDisplayName().isNotEmpty();
}

juce::StringArray VmPresetMgr::GetFactoryNames() const
{
    juce::StringArray names;
    for (const PresetData* preset = factoryPresets; preset != nullptr; preset = preset->next)
        names.add (nameOf (preset));
    return names;
}

juce::StringArray VmPresetMgr::GetUserNames() const
{
    juce::StringArray names;
    for (const PresetData* preset = GetUserList(); preset != nullptr; preset = preset->next)
        names.add (nameOf (preset));
    return names;
}

// Empties the owner's list, so for a shared bank the presets disappear from the other banks that
// use that list too. Pointers to its records are invalid afterwards.
void VmPresetMgr::ClearUserPresets()
{
    VmPresetMgr* bank = listOwner();
    PresetFreeList (bank->userPresets);
    bank->userPresets = nullptr;
}

// The caller owns the copies. One that cannot be made is logged and left out, so the array can be
// shorter than the list.
juce::Array<PresetData*> VmPresetMgr::CopyUserPresets() const
{
    juce::Array<PresetData*> copies;
    for (const PresetData* preset = GetUserList(); preset != nullptr; preset = preset->next)
    {
        PresetData* copy = nullptr;
        if (PresetCloneTo (preset, &copy))
            copies.add (copy);
        else if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (logTag, "out of memory copying preset '%s'", preset->name);
    }
    return copies;
}

// Takes over the records. None of them may be in the present list, since that list is freed before
// they are appended.
void VmPresetMgr::SetUserPresets (const juce::Array<PresetData*>& records)
{
    ClearUserPresets();
    for (PresetData* record : records)
    {
        if (record == nullptr)
            continue;
        // The records come from an array: whatever they linked to before is
        // not theirs any more.
        record->next = nullptr;
        PresetAppend (&listOwner()->userPresets, record);
    }
    if (current > GetNumPresets() - 1)
        current = juce::jmax (0, GetNumPresets() - 1);
}

// Two sets of copies are made: the window renames and deletes in one, while originals keeps the
// names and values by which the presets are found again in the file.
void VmPresetMgr::RunPresetMgrWindow()
{
    PresetMgrWindow window;
    const juce::Array<PresetData*> originals = CopyUserPresets();
    const juce::Array<PresetData*> copies = CopyUserPresets();
    window.GetComponent().SetPresetList (copies);
    const int result = window.runModalLoop();
    const juce::Array<PresetData*> edited = window.GetComponent().GetPresetList();

    if (result == 1)
    {
        // The window only deletes, moves and renames its copies, so each one
        // left is the copy of the original at the same place in copies.
        juce::Array<int> editedFrom;
        // Presets deleted in the window are already freed, so copies may hold dead pointers.
        // indexOf only compares addresses and does not read the records.
        for (PresetData* record : edited)
            editedFrom.add (copies.indexOf (record));
        CommitPresetEdits (originals, edited, editedFrom);
    }
    // The copies the window did not delete are still ours.
    for (PresetData* record : edited)
        PresetFree (record);
    for (PresetData* record : originals)
        PresetFree (record);
}

void VmPresetMgr::CommitPresetEdits (const juce::Array<PresetData*>& originals, const juce::Array<PresetData*>& edited,
                                     const juce::Array<int>& editedFrom)
{
    // Runs after the reload when there is a manager, so GetUserList gives what the file holds at
    // that moment, including changes made while the window was open.
    auto commit = [&] {
        // Which preset of the file each original is now (-1: gone), each
        // found once.
        std::vector<const PresetData*> onDisk;
        for (const PresetData* p = GetUserList(); p != nullptr; p = p->next)
            onDisk.push_back (p);
        std::vector<int> match ((size_t) originals.size(), -1);
        std::vector<bool> taken (onDisk.size(), false);
        // Exact matches are settled for all originals before names alone count. Say two originals
        // are both called X with values 1 and 2, and the file holds X with 2 and X with 3: the
        // second original takes the first file entry, then the first original takes the other by
        // name.
        for (bool byNameOnly : { false, true })
            for (int i = 0; i < originals.size(); ++i)
                for (size_t d = 0; match[(size_t) i] < 0 && d < onDisk.size(); ++d)
                    if (! taken[d] && samePreset (onDisk[d], originals[i], byNameOnly))
                    {
                        match[(size_t) i] = (int) d;
                        taken[d] = true;
                    }

        // The window's list in its order, with the file's values of each
        // preset and the window's name (a preset the window kept that is gone
        // from the file is written again as the window has it, so no preset
        // the user kept is lost); presets another instance added (found for no
        // original) follow in their order. Originals the window deleted are
        // left out.
        juce::Array<PresetData*> result;
        auto keep = [&result] (const PresetData* record, const char* newName) {
            // Clones are needed because the records in onDisk belong to the list that
            // SetUserPresets frees before it appends the result.
            PresetData* copy = nullptr;
            if (PresetCloneTo (record, &copy))
            {
                if (newName != nullptr)
                    PresetSetName (copy, newName);
                result.add (copy);
            }
        };
        for (int k = 0; k < edited.size(); ++k)
        {
            // An entry without a known origin gets -1 and is kept as the window has it.
            const int from = k < editedFrom.size() ? editedFrom[k] : -1;
            if (from >= 0 && from < originals.size() && match[(size_t) from] >= 0)
                keep (onDisk[(size_t) match[(size_t) from]], edited[k]->name);
            else
                keep (edited[k], nullptr);
        }
        // An original deleted in the window is still marked as taken if it was found, and that is
        // how it stays out of the result here.
        for (size_t d = 0; d < onDisk.size(); ++d)
            if (! taken[d])
                keep (onDisk[d], nullptr);
        SetUserPresets (result);
    };

    if (manager != nullptr)
        manager->UpdatePresetFile (commit);
    else
        commit();
    // Positions may have shifted, so the index is clamped and the name worked out again from the
    // values. Setting dirty is needed, as UpdateName does nothing without it.
    current = ClampIndex (current);
    dirty = true;
    UpdateName();
}
