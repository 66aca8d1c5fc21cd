// Preset records: a named set of plain host-parameter values, kept in singly
// linked lists by the preset manager and the preset file. Message thread only;
// records, texts and value arrays come from the auxiliary allocation hooks.
#pragma once

struct PresetData
{
    PresetData* next;   // list order; null at the end
    char* name;         // owned
    char* plug;         // product the values belong to; owned
    int version;        // version number of the product that wrote it
    int numparam;       // number of values
    float* values;      // numparam plain values of host parameters 0 ..; owned, null when numparam is 0
};

// A new unlinked record with copies of both texts (null reads as empty) and
// numparam zeroed values. Null when numparam is negative or memory runs out.
PresetData* PresetNew (const char* name, const char* plug, int version, int numparam);

// Frees the texts, the values and the record; nothing for null.
void PresetFree (PresetData* record);

// Frees every record of a list; nothing for null.
void PresetFreeList (PresetData* list);

// Stores a full copy of record in *slot and frees the record the slot held.
// The copy is made first, so record may be the slot's own. Returns false and
// leaves the slot as it was when memory runs out.
bool PresetCloneTo (const PresetData* record, PresetData** slot);

// Copies numparam floats from source into the record's values.
void PresetSetValues (PresetData* record, const float* source);

// A copy of text (null reads as empty) through the allocation hooks, or null
// when memory runs out; release it with AuxFree.
char* PresetStrDup (const char* text);

// Replaces the record's name with a copy of name; false when memory runs out
// (the old name stays).
bool PresetSetName (PresetData* record, const char* name);

// Appends record (and whatever is linked behind it) at the end of *list.
void PresetAppend (PresetData** list, PresetData* record);

// Number of records in a list.
int PresetCount (const PresetData* list);

// Gives the record exactly count values: values it lacks, and values that are
// not finite numbers, take defaults[i] (0 beyond numDefaults); values beyond
// count are dropped. False when memory runs out (the record is unchanged).
bool PresetNormalise (PresetData* record, int count, const float* defaults, int numDefaults);

// PresetNormalise for every record of *list whose plug equals plug exactly;
// a record that cannot be normalised is removed, freed and logged.
void PresetNormaliseList (PresetData** list, const char* plug, int count,
                          const float* defaults, int numDefaults);
