/*
 * Holds the constant tables that describe the product and builds preset records out of them. One
 * descriptor ties the tables together, and other code reaches them through it. Records of other
 * products go through a single conversion helper, which copies a run of values into a zeroed
 * record of this product. The list importer picks the converter by the record's plug text and
 * swaps the result into the list in place.
 */
#include "plugin/core/PlugDesc.h"

#include <cstring>

namespace
{
// The preset arrays, the new records and the import limits are all sized by this; an array given
// fewer entries would still compile and end in zeros.
constexpr int kNumValues = 15;

// Host order: Tarvex Enable, Tarvex mon, Hum enable, Hum freq, Hum #harm,
// Hum width, Buzz enable, Buzz freq, Buzz width, BW Lo Enable, BW Lo Freq,
// BW Hi Enable, BW Hi Freq, Tarvex gain, Tarvex mon gain.
const float hum60[kNumValues]      = { 1, 0, 1, 60, 5, 0.1f, 0, 60, 40, 0, 8000, 0, 40, 0, 0 };
const float hum50[kNumValues]      = { 1, 0, 1, 50, 5, 0.1f, 0, 50, 40, 0, 8000, 0, 40, 0, 0 };
const float buzz60[kNumValues]     = { 1, 0, 0, 60, 5, 0.1f, 1, 60, 40, 0, 8000, 0, 40, 0, 0 };
const float buzz50[kNumValues]     = { 1, 0, 0, 50, 5, 0.1f, 1, 50, 40, 0, 8000, 0, 40, 0, 0 };
const float rumble[kNumValues]     = { 1, 0, 0, 60, 5, 0.1f, 0, 60, 10, 0, 8000, 1, 80, 0, 0 };
const float speechBand[kNumValues] = { 1, 0, 0, 60, 5, 0.1f, 0, 60, 10, 1, 8000, 1, 100, 0, 0 };

// Row 0 supplies the parameter defaults, so moving another preset to the top changes what
// GetPlugDefaults returns.
const FactoryPreset factoryPresets[] =
{
    { "60 Hz Hum", hum60 },
    { "50 Hz Hum", hum50 },
    { "60 Hz Buzz", buzz60 },
    { "50 Hz Buzz", buzz50 },
    { "Rumble", rumble },
    { "Speech Band", speechBand },
};

const PlugInfo plugInfo = { "Tarvex 6", "TRX6", 603 };

const PresetImporter importers[] =
{
    { "Tarvex", ImportOldPreset },
    { "Orvane 6 Hum", ImportSuitePreset },
};

const PlugDesc plugDesc =
{
    "Tarvex 6",
    factoryPresets,
    (int) (sizeof factoryPresets / sizeof factoryPresets[0]),
    kNumValues,
    0,
    &plugInfo,
    importers,
    (int) (sizeof importers / sizeof importers[0]),
};

// A record of this product with the source's name; source value k goes to
// position k + offset for the first min (numparam, limit) of them.
PresetData* convert (const PresetData* source, int offset, int limit)
{
    if (source == nullptr)
        return nullptr;
    // The record carries this product's plug name, which no importer row has, so a second import
    // pass leaves it alone.
    PresetData* record = PresetNew (source->name, plugDesc.name, plugDesc.info->version, plugDesc.numValues);
    if (record == nullptr)
        return nullptr;
    // offset + limit must not exceed numValues, or the copy would run past the new array. A
    // negative numparam gives a negative n and copies nothing.
    const int n = source->values == nullptr ? 0 : source->numparam < limit ? source->numparam : limit;
    for (int k = 0; k < n; ++k)
        record->values[k + offset] = source->values[k];
    return record;
}
}

const PlugDesc& GetPlugDesc()
{
    return plugDesc;
}

const float* GetPlugDefaults()
{
    return plugDesc.factoryPresets[0].values;
}

PresetData* NewFactoryPreset (const PlugDesc& desc, int index)
{
    if (index < 0 || index >= desc.numFactoryPresets)
        return nullptr;
    const FactoryPreset& preset = desc.factoryPresets[index];
    PresetData* record = PresetNew (preset.name, desc.name, desc.info->version, desc.numValues);
    if (record != nullptr)
        PresetSetValues (record, preset.values);
    return record;
}

PresetData* ImportOldPreset (const PresetData* source)
{
    return convert (source, 0, plugDesc.numValues);
}

PresetData* ImportSuitePreset (const PresetData* source)
{
    // The shift by one leaves 14 of the 15 places: source value 0 lands at 1, value 13 at 14, and
    // a fifteenth is dropped.
    PresetData* record = convert (source, 1, plugDesc.numValues - 1);
    if (record != nullptr)
        record->values[0] = 1.0f;
    return record;
}

const PresetImporter* FindPresetImporter (const PlugDesc& desc, const char* plug)
{
    if (plug == nullptr)
        return nullptr;
    for (int i = 0; i < desc.numImporters; ++i)
        if (strcmp (desc.importers[i].plug, plug) == 0)
            return &desc.importers[i];
    return nullptr;
}

void ImportPresetList (const PlugDesc& desc, PresetData** list)
{
    for (; list != nullptr && *list != nullptr; list = &(*list)->next)
    {
        PresetData* old = *list;
        const PresetImporter* importer = FindPresetImporter (desc, old->plug);
        if (importer == nullptr)
            continue;
        PresetData* converted = importer->convert (old);
        if (converted == nullptr)
            continue;
        // The new record takes over the old link before the old record is freed, so the loop steps
        // on from the new one.
        converted->next = old->next;
        *list = converted;
        PresetFree (old);
    }
}
