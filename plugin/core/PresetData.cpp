/*
 * Creates, copies, edits and frees the records that make up the preset lists. A record owns its
 * two texts and its value array, all from the Aux hooks, so it must be released through PresetFree
 * and not by delete or free. Functions that replace something allocate the new part first and
 * release the old one last, which leaves the record or slot intact on failure. Those that alter a
 * list's links walk a pointer to the current link, so the head needs no special case.
 */
#include "plugin/core/PresetData.h"

#include "dsp/AllocHooks.h"
#include "dsp/VmLog.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// A zeroed array of count floats; null for 0, a negative count, a size the
// address space cannot hold, or no memory.
float* newValues (int count)
{
    // The division keeps the byte count below from wrapping round, which matters where size_t has
    // 32 bits.
    if (count <= 0 || (size_t) count > SIZE_MAX / sizeof (float))
        return nullptr;
    return static_cast<float*> (AuxCalloc ((size_t) count * sizeof (float)));
}
}

char* PresetStrDup (const char* text)
{
    if (text == nullptr)
        text = "";
    const size_t size = strlen (text) + 1;
    char* copy = static_cast<char*> (AuxMalloc (size));
    if (copy != nullptr)
        memcpy (copy, text, size);
    return copy;
}

PresetData* PresetNew (const char* name, const char* plug, int version, int numparam)
{
    if (numparam < 0)
        return nullptr;

    // Zeroed memory leaves next null and lets PresetFree run on a half-built record, whose missing
    // members then reach AuxFree as null.
    PresetData* record = static_cast<PresetData*> (AuxCalloc (sizeof (PresetData)));
    if (record == nullptr)
        return nullptr;
    record->name = PresetStrDup (name);
    record->plug = PresetStrDup (plug);
    record->version = version;
    record->numparam = numparam;
    record->values = newValues (numparam);
    if (record->name == nullptr || record->plug == nullptr || (numparam > 0 && record->values == nullptr))
    {
        PresetFree (record);
        return nullptr;
    }
    return record;
}

void PresetFree (PresetData* record)
{
    if (record == nullptr)
        return;
    AuxFree (record->name);
    AuxFree (record->plug);
    AuxFree (record->values);
    AuxFree (record);
}

void PresetFreeList (PresetData* list)
{
    while (list != nullptr)
    {
        // Read before PresetFree, as the link lies in the memory being freed.
        PresetData* next = list->next;
        PresetFree (list);
        list = next;
    }
}

bool PresetCloneTo (const PresetData* record, PresetData** slot)
{
    if (record == nullptr || slot == nullptr)
        return false;
    // The copy starts with a null next, so a slot inside a list would lose the records behind it.
    PresetData* copy = PresetNew (record->name, record->plug, record->version, record->numparam);
    if (copy == nullptr)
        return false;
    PresetSetValues (copy, record->values);
    PresetFree (*slot);
    *slot = copy;
    return true;
}

void PresetSetValues (PresetData* record, const float* source)
{
    // The same-array test is there because memcpy must not copy a block onto itself. source must
    // hold at least numparam floats.
    if (record == nullptr || source == nullptr || record->values == nullptr || record->values == source)
        return;
    memcpy (record->values, source, (size_t) record->numparam * sizeof (float));
}

bool PresetSetName (PresetData* record, const char* name)
{
    if (record == nullptr)
        return false;
    // Copied before the old name goes, since name may point to the record's own text.
    char* copy = PresetStrDup (name);
    if (copy == nullptr)
        return false;
    AuxFree (record->name);
    record->name = copy;
    return true;
}

void PresetAppend (PresetData** list, PresetData* record)
{
    if (list == nullptr || record == nullptr)
        return;
    while (*list != nullptr)
        list = &(*list)->next;
    *list = record;
}

int PresetCount (const PresetData* list)
{
    int n = 0;
    for (; list != nullptr; list = list->next)
        ++n;
    return n;
}

bool PresetNormalise (PresetData* record, int count, const float* defaults, int numDefaults)
{
    if (record == nullptr || count < 0)
        return false;

    auto defaultAt = [&] (int i) { return defaults != nullptr && i < numDefaults ? defaults[i] : 0.0f; };

    if (record->numparam == count && (count == 0 || record->values != nullptr))
    {
        // Same length: only non-finite values need replacing, in place.
        for (int i = 0; i < count; ++i)
            if (! std::isfinite (record->values[i]))
                record->values[i] = defaultAt (i);
        return true;
    }

    float* values = newValues (count);
    if (count > 0 && values == nullptr)
        return false;
    for (int i = 0; i < count; ++i)
    {
        // With count 5 and stored values 1, NaN, 3, the result is 1, defaults[1], 3, defaults[3],
        // defaults[4].
        const bool present = i < record->numparam && record->values != nullptr && std::isfinite (record->values[i]);
        values[i] = present ? record->values[i] : defaultAt (i);
    }
    AuxFree (record->values);
    record->values = values;
    record->numparam = count;
    return true;
}

void PresetNormaliseList (PresetData** list, const char* plug, int count,
                          const float* defaults, int numDefaults)
{
    if (list == nullptr || plug == nullptr)
        return;
    while (*list != nullptr)
    {
        PresetData* record = *list;
        // The plug test comes first, so records of other products are not touched. count must not
        // be negative: PresetNormalise refuses it, and each matching record would be dropped.
        if (strcmp (record->plug, plug) == 0 && ! PresetNormalise (record, count, defaults, numDefaults))
        {
            if (VmLogLevel >= VM_LOG_ERROR)
                VmLogError ("PresetData", "out of memory for preset '%s', dropped", record->name);
            *list = record->next;
            PresetFree (record);
            // list stays on the same link, which now leads to the next record; advancing here
            // would skip one.
            continue;
        }
        list = &record->next;
    }
}
