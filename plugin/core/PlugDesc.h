// The product descriptor: name, the six factory presets, the number of host
// parameters, the bypass-driving index, product information and the importers
// of other products' presets. Constant data, readable from any thread; the
// importers allocate and run on the message thread.
#pragma once

#include "plugin/core/PresetData.h"

struct PlugInfo
{
    const char* name;       // "Tarvex 6"
    char code[5];           // four-character plug-in code and terminator
    int version;            // 603, shown as 6.03
};

struct FactoryPreset
{
    char name[80];          // at most 79 characters
    const float* values;    // the descriptor's values per preset, plain, in host order
};

// Converts a record of another product into a new record of this product;
// null when memory runs out. The source is not changed.
typedef PresetData* (*PresetConverter) (const PresetData* source);

struct PresetImporter
{
    const char* plug;       // the other product's plug name
    PresetConverter convert;
};

struct PlugDesc
{
    const char* name;
    const FactoryPreset* factoryPresets;
    int numFactoryPresets;
    int numValues;          // values per preset (host parameters)
    int bypassIndex;        // the host parameter the bypass parameter drives
    const PlugInfo* info;
    const PresetImporter* importers;
    int numImporters;
};

// The descriptor of this product.
const PlugDesc& GetPlugDesc();

// The plain default of every host parameter: factory preset 0's values
// (numValues of them).
const float* GetPlugDefaults();

// A new record of factory preset index (name, plug, version, values); null
// for an index out of range or when memory runs out.
PresetData* NewFactoryPreset (const PlugDesc& desc, int index);

// Records of the older product "Tarvex": its first 15 values in place, the
// rest 0.
PresetData* ImportOldPreset (const PresetData* source);

// Records of the suite's hum module "Orvane 6 Hum": its first 14 values at
// positions 1 to 14, the rest 0, and position 0 (the module enable) 1.
PresetData* ImportSuitePreset (const PresetData* source);

// The first importer, in table order, whose plug equals plug exactly; null
// when there is none.
const PresetImporter* FindPresetImporter (const PlugDesc& desc, const char* plug);

// Replaces every record of *list that has an importer by the importer's
// result, in the same place, and frees the old record; a record whose
// conversion fails stays as it was.
void ImportPresetList (const PlugDesc& desc, PresetData** list);
