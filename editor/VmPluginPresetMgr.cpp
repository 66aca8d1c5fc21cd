/*
 * Keeps the working values in two slots with an undo copy each and moves them between the banks,
 * the editor and the user preset file. A single edit enters through SetParam, lands in the active
 * slot, marks the covering banks dirty and leaves through PushParam; a change of slot or an undo
 * goes through ApplyAll. For the file, takeRecords reads and converts, ReadPresetFile hands the
 * records to the banks, and a save passes keepCopyBeforeRewrite before WritePresetFile. The slots
 * are owned here, the banks are only borrowed.
 */
#include "editor/VmPluginPresetMgr.h"

#include "dsp/FxUIParam.h"
#include "dsp/VmLog.h"
#include "dsp/platform/VmPlatform.h"
#include "editor/VmEditor.h"
#include "editor/VmPresetMgr.h"
#include "plugin/VmDamagedCopy.h"
#include "plugin/VmFileLock.h"
#include "plugin/VmProcessor.h"
#include "plugin/core/PresetFile.h"
#include "plugin/core/ProductPaths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
const char* const logTag = "VmPresetMgr";
}

VmPluginPresetMgr::VmPluginPresetMgr (VmProcessor& owningProcessor, VmEditor* owningEditor, const PlugDesc& descriptor)
    : processor (owningProcessor),
      editor (owningEditor),
      desc (descriptor),
      changeMgr (owningProcessor.getPresetChangeMgr()),
      filePath (GetPresetFilePath (descriptor.name))
{
    if (! filePath.empty())
        fileLock = std::make_unique<juce::InterProcessLock> (
            VmFileLockName (juce::File (juce::String::fromUTF8 (filePath.c_str()))));

    slotA = newSlot();
    slotB = newSlot();
    PresetCloneTo (slotA, &undoA);
    PresetCloneTo (slotB, &undoB);
    // A missing slot is logged and construction goes on, which is why BeginEdit, SetParam and
    // ApplyAll test the active slot for null.
    if (slotA == nullptr || slotB == nullptr || undoA == nullptr || undoB == nullptr)
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (logTag, "out of memory for the A/B slots");

    if (changeMgr != nullptr)
        changeMgr->addChangeListener (this);
    // Comes last, once the slots exist, because from here on the processor can report edits to
    // this object.
    processor.setParamEditIFace (this);
}

VmPluginPresetMgr::~VmPluginPresetMgr()
{
    PresetFree (slotA);
    PresetFree (slotB);
    PresetFree (undoA);
    PresetFree (undoB);
    slotA = slotB = undoA = undoB = nullptr;

    if (changeMgr != nullptr)
        changeMgr->removeChangeListener (this);
    // Cleared only while it still points here, so that the registration of another manager that
    // took over meanwhile survives.
    if (processor.getParamEditIFace() == this)
        processor.setParamEditIFace (nullptr);

    // The banks are not owned but are called here, so they must still be alive when the manager is
    // destroyed. One that was given to another manager since keeps that one.
    for (VmPresetMgr* bank : banks)
        if (bank->GetManager() == this)
            bank->SetManager (nullptr);
    banks.clear();
}

PresetData* VmPluginPresetMgr::newSlot() const
{
    return NewFactoryPreset (desc, 0);
}

void VmPluginPresetMgr::AddBank (VmPresetMgr* bank)
{
    if (bank == nullptr)
        return;
    banks.push_back (bank);
    bank->SetManager (this);
}

VmPresetMgr* VmPluginPresetMgr::GetBank (int index) const
{
    return index >= 0 && index < (int) banks.size() ? banks[(size_t) index] : nullptr;
}

// The first bank is special: its display name is the name stored in the active slot, so it follows
// A/B switches and undo by itself.
bool VmPluginPresetMgr::IsFirstBank (const VmPresetMgr* bank) const
{
    return bank != nullptr && ! banks.empty() && banks.front() == bank;
}

// Undo goes back to the state at the latest BeginEdit. The copy must be made before the first
// SetParam of the edit, and each further BeginEdit overwrites it, so there is one level of undo
// per slot.
void VmPluginPresetMgr::BeginEdit()
{
    editing = true;
    if (activeSlot() != nullptr)
        PresetCloneTo (activeSlot(), &activeUndo());
}

void VmPluginPresetMgr::SetParam (int index, float value, bool noPush)
{
    if (index < 0 || index >= desc.numValues)
        return;

    PresetData* working = activeSlot();
    // A value that is not a number is never kept: it would match no preset
    // and could not be written to the preset file.
    if (working != nullptr && index < working->numparam && std::isfinite (value)
        && working->values[index] != value)
    {
        working->values[index] = value;
        for (VmPresetMgr* bank : banks)
            if (bank->Covers (index))
                bank->SetDirty();
    }
    if (! noPush)
        PushParam (index, value);
}

void VmPluginPresetMgr::EndEdit()
{
    editing = false;
}

void VmPluginPresetMgr::PushParam (int index, float value)
{
    if (editor != nullptr)
        editor->pushParamValue (index, value);
}

// Used when the whole slot has changed at once. Both limits in the loop are needed, since the
// slot's record may hold fewer values than the product has parameters.
void VmPluginPresetMgr::ApplyAll()
{
    if (const PresetData* working = activeSlot())
        for (int i = 0; i < desc.numValues && i < working->numparam; ++i)
            PushParam (i, working->values[i]);
    RefreshBanks();
    if (editor != nullptr)
        editor->presetChanged (true);
}

// Leaves the name of the first bank alone because that name belongs to the slot. SetDirty has to
// come before UpdateName, which returns at once for a bank that is not dirty.
void VmPluginPresetMgr::RefreshBanks()
{
    for (size_t i = 1; i < banks.size(); ++i)
        banks[i]->ClearDisplayName();
    for (VmPresetMgr* bank : banks)
    {
        bank->SetCurrent (bank->ClampIndex (bank->GetCurrent()));
        bank->SetDirty();
        bank->UpdateName();
    }
}

// Choosing the slot that is already active does nothing, so its values are not pushed a second
// time.
void VmPluginPresetMgr::selectSlot (int which)
{
    if (active == which)
        return;
    active = which;
    ApplyAll();
}

void VmPluginPresetMgr::SelectBankA()
{
    selectSlot (0);
}

void VmPluginPresetMgr::SelectBankB()
{
    selectSlot (1);
}

void VmPluginPresetMgr::ToggleAB()
{
    // Maps 0 to 1 and 1 to 0; the slot always changes, so no test as in selectSlot is needed.
    active = 1 - active;
    ApplyAll();
}

// The undo copy of the slot written to is not touched: an Undo there goes back past the copied
// values to what its last BeginEdit saved.
void VmPluginPresetMgr::CopyAB()
{
    PresetCloneTo (activeSlot(), active == 0 ? &slotB : &slotA);
}

void VmPluginPresetMgr::Undo()
{
    if (VmLogLevel >= VM_LOG_INFO)
        VmLogInfo (logTag, "Undo");
    // Both accessors return references to the pointers, so this exchanges the records, names
    // included, without copying values.
    std::swap (activeSlot(), activeUndo());
    ApplyAll();
}

// Pushes the value only; the active slot is not written here and no bank turns dirty.
void VmPluginPresetMgr::SetBypass (bool pressed)
{
    PushParam (desc.bypassIndex, pressed ? 0.0f : 1.0f);
}

float VmPluginPresetMgr::NormaliseParam (int index, float value) const
{
    const FxUIParam* record = processor.getParamDesc (index);
    return record != nullptr ? record->ToNormalized (value) : value;
}

// Tries the parameter's record first, then factory preset 0, then 0. The range test guards only
// the factory values.
float VmPluginPresetMgr::defaultValue (int index) const
{
    if (const FxUIParam* record = processor.getParamDesc (index))
        return record->GetDefault();
    if (desc.numFactoryPresets > 0 && index >= 0 && index < desc.numValues)
        return desc.factoryPresets[0].values[index];
    return 0.0f;
}

bool VmPluginPresetMgr::WritePresetFile (const std::string& path)
{
    PresetFileWriter writer (path.c_str());
    // A shared bank returns its owner's list from GetUserList, so writing it as well would store
    // the same presets twice.
    for (const VmPresetMgr* bank : banks)
        if (! bank->IsShared())
            writer.WriteList (bank->GetUserList());
    return writer.Commit();
}

void VmPluginPresetMgr::SavePresetFile()
{
    {
        // The inner block ends the lock's scope before the other managers are told, so they do not
        // find it held by this save when they read the file.
        const VmScopedFileWrite turn (fileLock.get());
        if (keepCopyBeforeRewrite())
            WritePresetFile (filePath);
    }
    if (changeMgr != nullptr)
    {
        ownChange = true;
        changeMgr->sendChangeMessage();
    }
}

// The reload frees the user records the banks held, so change must not use pointers to them taken
// before this call. It has to look its presets up again or work on clones, as
// VmPresetMgr::SavePreset does.
bool VmPluginPresetMgr::UpdatePresetFile (const std::function<void()>& change)
{
    bool written = false;
    {
        const VmScopedFileWrite turn (fileLock.get());
        if (! turn.isLocked() && VmLogLevel >= VM_LOG_ERROR)
            VmLogError (logTag, "cannot lock %s; writing it unlocked", filePath.c_str());
        // Must come before change, inside the lock: the banks then start from what is on disk, and
        // the rewrite does not drop presets another instance added.
        ReloadPresetFile();
        if (change)
            change();
        written = keepCopyBeforeRewrite() && WritePresetFile (filePath);
    }
    if (changeMgr != nullptr)
    {
        // The message also comes back to this manager, whose banks already hold the new state. The
        // flag makes changeListenerCallback skip that one reload.
        ownChange = true;
        changeMgr->sendChangeMessage();
    }
    return written;
}

// A file that does not exist has nothing to lose and gives true. One that exists but cannot be
// opened is treated like a damaged one, so a copy is attempted.
bool VmPluginPresetMgr::keepCopyBeforeRewrite() const
{
    const juce::File file (juce::String::fromUTF8 (filePath.c_str()));
    if (! file.existsAsFile())
        return true;
    PresetData* list = nullptr;
    std::string error, notHeld;
    const bool opened = takeRecords (filePath, &list, &error, &notHeld);
    // Only the error and the losses matter here; the records themselves were read just to find
    // them.
    PresetFreeList (list);
    if (opened && error.empty() && notHeld.empty())
        return true;

    juce::String whyNot;
    const juce::File copy = VmKeepDamagedCopy (file, false, &whyNot);
    if (copy == juce::File())
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (logTag, "cannot keep a copy of the damaged preset file %s (%s), so it is not rewritten",
                        filePath.c_str(), whyNot.toRawUTF8());
        return false;
    }
    if (VmLogLevel >= VM_LOG_ERROR)
        VmLogError (logTag, "kept a copy of the damaged preset file as %s", copy.getFullPathName().toRawUTF8());
    return true;
}

// The bytes are turned into Base64 text first because the hash is one of strings, and raw content
// may hold zero bytes.
juce::int64 VmPluginPresetMgr::contentHash (const std::string& path)
{
    juce::MemoryBlock content;
    juce::File (juce::String::fromUTF8 (path.c_str())).loadFileAsData (content);
    return content.toBase64Encoding().hashCode64();
}

VmPresetMgr* VmPluginPresetMgr::bankFor (const char* plug) const
{
    const auto bank = std::find_if (banks.begin(), banks.end(), [plug] (const VmPresetMgr* b)
                                    { return std::strcmp (b->GetPlug(), plug) == 0; });
    return bank != banks.end() ? *bank : nullptr;
}

bool VmPluginPresetMgr::takeRecords (const std::string& path, PresetData** list, std::string* error,
                                     std::string* notHeld) const
{
    // Binary: the reader takes every line end itself, and a text-mode read
    // on Windows would end at the first byte 26 (Ctrl-Z), which UTF-16 text
    // may hold.
    FILE* file = VmOpenFile (path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char errorText[kPresetErrorSize] = "";
    PresetReadWarnings warnings;
    if (PresetReadFile (file, list, errorText, sizeof errorText, &warnings) == 0)
        *error = errorText;
    fclose (file);

    // The reader's own warnings count first, so a later note becomes the quoted text only when the
    // reader had none.
    int lost = warnings.count;
    std::string first = warnings.first;
    const auto note = [&] (const std::string& what) {
        if (lost++ == 0)
            first = what;
    };

    // Has to run before the banks are looked up, since bankFor compares the product name a record
    // carries after conversion. The losses are noted before the normalising below, which changes
    // the number of values that they report.
    ImportPresetList (desc, list);

    // Records go to the first bank of their product only, with the bank's
    // number of values: missing ones take the parameters' defaults, and
    // those beyond it are dropped.
    for (const PresetData* record = *list; record != nullptr; record = record->next)
    {
        const VmPresetMgr* bank = bankFor (record->plug);
        if (bank == nullptr)
            note (std::string ("preset '") + record->name + "' of '" + record->plug + "', a product without presets here");
        else if (record->numparam > bank->GetCount())
            note (std::string ("preset '") + record->name + "' with " + std::to_string (record->numparam)
                  + " values, of which " + std::to_string (bank->GetCount()) + " are kept");
    }
    for (auto bank = banks.begin(); bank != banks.end(); ++bank)
    {
        const char* plug = (*bank)->GetPlug();
        // With two banks of one product, only the first one normalises the records; the second
        // would force its own count on them.
        if (bankFor (plug) != *bank)
            continue;
        const int count = (*bank)->GetCount();
        std::vector<float> defaults ((size_t) count);
        // The record counts from 0 while the parameters count from the bank's first index: for a
        // bank with first 8 and count 4, defaults 0 to 3 are those of parameters 8 to 11.
        for (int i = 0; i < count; ++i)
            defaults[(size_t) i] = defaultValue ((*bank)->GetFirst() + i);
        PresetNormaliseList (list, plug, count, defaults.data(), count);
    }

    // Three losses give the first text followed by "and 2 more"; a single one stands alone.
    if (lost > 0)
        *notHeld = first + (lost > 1 ? " and " + std::to_string (lost - 1) + " more" : std::string());
    return true;
}

void VmPluginPresetMgr::ReadPresetFile (const std::string& path)
{
    PresetData* list = nullptr;
    std::string error, notHeld;
    if (takeRecords (path, &list, &error, &notHeld))
    {
        // The user preset file is rewritten with these records at the next
        // save, after a copy of it was kept (keepCopyBeforeRewrite). A save
        // reads the file again before it rewrites it: what was reported once
        // is not reported again.
        const bool ownFile = path == filePath;
        // For a file other than the user preset file, dropped content does not count as damage,
        // since that file is not rewritten from these records.
        const bool whole = error.empty() && (notHeld.empty() || ! ownFile);
        const juce::int64 damage = ! whole && ownFile ? contentHash (path) : 0;
        if (! whole && (! ownFile || damage != reportedDamage) && VmLogLevel >= VM_LOG_ERROR)
        {
            if (! error.empty())
                VmLogError (logTag, "error reading preset file %s:\n%s", path.c_str(), error.c_str());
            else
                VmLogError (logTag, "preset file %s holds what its presets do not: %s", path.c_str(), notHeld.c_str());
        }
        if (ownFile)
            reportedDamage = damage;

        while (list != nullptr)
        {
            // Each record is cut out of the list before it is handed over, since the bank takes
            // ownership of that one record and not of those behind it.
            PresetData* record = list;
            list = record->next;
            record->next = nullptr;
            if (VmPresetMgr* bank = bankFor (record->plug))
                bank->AddUserPreset (record, false);
            else
                PresetFree (record);
        }
    }
    // Runs even when the file could not be opened: after ReloadPresetFile the lists are empty, and
    // the indices and names must be worked out again.
    RefreshBanks();
}

void VmPluginPresetMgr::ReloadPresetFile()
{
    for (VmPresetMgr* bank : banks)
        bank->ClearUserPresets();
    ReadPresetFile (filePath);
}

void VmPluginPresetMgr::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (VmLogLevel >= VM_LOG_DEBUG)
        VmLogDebug (logTag, "changeListenerCallback");
    if (ownChange)
    {
        ownChange = false;
        return;
    }
    ReloadPresetFile();
}
