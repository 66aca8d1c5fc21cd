/*
 * Checks the product's fixed description and the conversion of other products' presets into its
 * own format. GetPlugDesc() is the common root: it leads to the factory presets, the defaults and
 * a table that pairs a foreign plug name with a conversion function. The tests first compare that
 * data with literal values, then convert single records, then a linked list, and last a text file
 * that is read, imported, normalised and written back. Records are allocated on the heap, so each
 * test frees what it made, singly or through the list that holds it.
 */
#include "plugin/core/PlugDesc.h"

#include "plugin/core/PresetFile.h"

#include "preset_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Makes a recognisable foreign record. The values start at 2, so a 0 or 1 in a converted record
// was put there by the converter, and version 101 can't be mistaken for the product's 603. The
// caller must free the record or append it to a list.
PresetData* sourceRecord (const char* plug, int numparam)
{
    PresetData* record = PresetNew ("Old one", plug, 101, numparam);
    for (int k = 0; k < numparam; ++k)
        record->values[k] = (float) (k + 2);
    return record;
}

TEST (PlugDesc, DescribesTheProduct)
{
    const PlugDesc& desc = GetPlugDesc();
    EXPECT_STREQ ("Tarvex 6", desc.name);
    EXPECT_EQ (6, desc.numFactoryPresets);
    EXPECT_EQ (15, desc.numValues);
    // Value 0 is the one shown to hosts as "Tarvex Enable".
    EXPECT_EQ (0, desc.bypassIndex);
    ASSERT_NE (nullptr, desc.info);
    EXPECT_STREQ ("Tarvex 6", desc.info->name);
    EXPECT_STREQ ("TRX6", desc.info->code);
    EXPECT_EQ (603, desc.info->version);
    // Both table rows are read below, so the count must hold first. The converters are compared by
    // address, which ties each plug name to its own function.
    ASSERT_EQ (2, desc.numImporters);
    EXPECT_STREQ ("Tarvex", desc.importers[0].plug);
    EXPECT_EQ (&ImportOldPreset, desc.importers[0].convert);
    EXPECT_STREQ ("Orvane 6 Hum", desc.importers[1].plug);
    EXPECT_EQ (&ImportSuitePreset, desc.importers[1].convert);
}

struct FactoryCase
{
    const char* name;
    std::vector<float> values;
};

TEST (PlugDesc, FactoryPresetsInOrderWithTheirExactValues)
{
    const float tenth = 0.1f;   // the float nearest 0.1
    // The values are in display units, in the order of the host parameters, not normalised to 0 to
    // 1. In "Rumble", for instance, the 1 and 80 near the end switch on "BW Hi Enable" at 80 Hz.
    const FactoryCase expected[] = {
        { "60 Hz Hum",   { 1, 0, 1, 60, 5, tenth, 0, 60, 40, 0, 8000, 0, 40, 0, 0 } },
        { "50 Hz Hum",   { 1, 0, 1, 50, 5, tenth, 0, 50, 40, 0, 8000, 0, 40, 0, 0 } },
        { "60 Hz Buzz",  { 1, 0, 0, 60, 5, tenth, 1, 60, 40, 0, 8000, 0, 40, 0, 0 } },
        { "50 Hz Buzz",  { 1, 0, 0, 50, 5, tenth, 1, 50, 40, 0, 8000, 0, 40, 0, 0 } },
        { "Rumble",      { 1, 0, 0, 60, 5, tenth, 0, 60, 10, 0, 8000, 1, 80, 0, 0 } },
        { "Speech Band", { 1, 0, 0, 60, 5, tenth, 0, 60, 10, 1, 8000, 1, 100, 0, 0 } },
    };
    const PlugDesc& desc = GetPlugDesc();
    ASSERT_EQ (6, desc.numFactoryPresets);
    for (int i = 0; i < 6; ++i)
    {
        const FactoryPreset& preset = desc.factoryPresets[i];
        EXPECT_STREQ (expected[i].name, preset.name);
        // The name must be shorter than its array, which leaves room for the terminating zero.
        EXPECT_LT (strlen (preset.name), sizeof preset.name);
        EXPECT_EQ (expected[i].values, std::vector<float> (preset.values, preset.values + 15)) << preset.name;
    }
    EXPECT_EQ (80u, sizeof (FactoryPreset::name));
    // Both sides are addresses, so the defaults must be the values of preset 0 themselves and not
    // a copy that could drift from them.
    EXPECT_EQ (desc.factoryPresets[0].values, GetPlugDefaults());
}

TEST (PlugDesc, FactoryPresetRecordsCarryNamePlugVersionAndValues)
{
    const PlugDesc& desc = GetPlugDesc();
    for (int i = 0; i < desc.numFactoryPresets; ++i)
    {
        // Each call gives a new record that belongs to the caller, hence the PresetFree() at the
        // end of the loop.
        PresetData* record = NewFactoryPreset (desc, i);
        ASSERT_NE (nullptr, record);
        EXPECT_STREQ (desc.factoryPresets[i].name, record->name);
        EXPECT_STREQ ("Tarvex 6", record->plug);
        EXPECT_EQ (603, record->version);
        EXPECT_THAT (ValuesOf (record), ElementsAreArray (desc.factoryPresets[i].values, 15));
        PresetFree (record);
    }
    // -1 and 6 are the nearest indices outside 0 to 5; both must give null instead of a record.
    EXPECT_EQ (nullptr, NewFactoryPreset (desc, -1));
    EXPECT_EQ (nullptr, NewFactoryPreset (desc, 6));
}

// ---------------------------------------------------------------- importers

struct ImportCase
{
    const char* plug;
    // How many values the source holds, which may be fewer or more than the product's 15.
    int numparam;
    std::vector<float> expected;
};

class PresetImportCases : public ::testing::TestWithParam<ImportCase> {};

TEST_P (PresetImportCases, ConvertsToThisProduct)
{
    const ImportCase& c = GetParam();
    PresetData* source = sourceRecord (c.plug, c.numparam);
    const std::vector<float> before = ValuesOf (source);

    // The converter is taken from the table by name, so a wrong pairing there fails here as well.
    const PresetImporter* importer = FindPresetImporter (GetPlugDesc(), c.plug);
    ASSERT_NE (nullptr, importer);
    PresetData* result = importer->convert (source);
    ASSERT_NE (nullptr, result);
    EXPECT_STREQ ("Old one", result->name);
    EXPECT_STREQ ("Tarvex 6", result->plug);
    EXPECT_EQ (603, result->version);
    // "Tarvex" values keep their index. Those of "Orvane 6 Hum" move up by one behind an inserted
    // 1: a source of 2, 3, 4 becomes 1, 2, 3, 4 and then zeros. In both cases missing values
    // become 0 and surplus ones are dropped, so a source of 20 still gives 15.
    EXPECT_EQ (c.expected, ValuesOf (result));

    // The source is left as it was.
    EXPECT_STREQ (c.plug, source->plug);
    EXPECT_EQ (101, source->version);
    EXPECT_EQ (before, ValuesOf (source));
    // The converter returned a separate record and did not take over the source, so both are
    // freed.
    PresetFree (result);
    PresetFree (source);
}

// Source value k is k + 2.
INSTANTIATE_TEST_SUITE_P (Importers, PresetImportCases, ::testing::Values (
    ImportCase { "Orvane 6 Hum", 14, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
    ImportCase { "Orvane 6 Hum", 20, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
    ImportCase { "Orvane 6 Hum", 3, { 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    ImportCase { "Orvane 6 Hum", 0, { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    ImportCase { "Tarvex", 20, { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 } },
    ImportCase { "Tarvex", 15, { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 } },
    ImportCase { "Tarvex", 10, { 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 0, 0, 0, 0 } }
));

TEST (PresetImport, ImporterIsFoundByExactPlugName)
{
    const PlugDesc& desc = GetPlugDesc();
    EXPECT_EQ (&desc.importers[0], FindPresetImporter (desc, "Tarvex"));
    EXPECT_EQ (&desc.importers[1], FindPresetImporter (desc, "Orvane 6 Hum"));
    // Near misses: another case, a trailing space, a shortened name, and the product's own name,
    // which needs no conversion. The null entry must be refused too, and is printed as a word
    // because a null string can't be streamed.
    for (const char* plug : std::vector<const char*> { "Tarvex 6", "tarvex", "Tarvex ", "Orvane 6", "", nullptr })
        EXPECT_EQ (nullptr, FindPresetImporter (desc, plug)) << (plug != nullptr ? plug : "null");
    EXPECT_EQ (nullptr, ImportOldPreset (nullptr));
    EXPECT_EQ (nullptr, ImportSuitePreset (nullptr));
}

TEST (PresetImport, ListRecordsAreReplacedInPlace)
{
    PresetData* list = nullptr;
    PresetAppend (&list, sourceRecord ("Orvane 6 Hum", 14));
    PresetAppend (&list, sourceRecord ("Tarvex 6", 15));
    PresetAppend (&list, sourceRecord ("Someone Else", 3));
    PresetAppend (&list, sourceRecord ("Tarvex", 10));
    // The list is passed by address because its first record is one of those replaced, which
    // changes the head.
    ImportPresetList (GetPlugDesc(), &list);

    ASSERT_EQ (4, PresetCount (list));
    // The walk starts only after the import, as a pointer to a replaced record would no longer be
    // valid.
    const PresetData* r = list;
    EXPECT_STREQ ("Tarvex 6", r->plug);
    // The inserted 1; the source record began with 2.
    EXPECT_EQ (1, r->values[0]);
    r = r->next;
    EXPECT_STREQ ("Tarvex 6", r->plug);
    EXPECT_EQ (101, r->version);   // already this product's: untouched
    r = r->next;
    // No importer matches this name, so the record stays in the list under its own.
    EXPECT_STREQ ("Someone Else", r->plug);
    r = r->next;
    EXPECT_STREQ ("Tarvex 6", r->plug);
    EXPECT_EQ (603, r->version);
    // The source had ten values, so the last one was filled with 0.
    EXPECT_EQ (0, r->values[14]);
    PresetFreeList (list);
}

TEST (PresetImport, SuiteRecordFromAFileIsSavedBackAsThisProduct)
{
    TempFolder folder;
    const std::string path = folder.Path ("presets.txt");
    WriteTextFile (path,
                   "preset name = \"Mains\", plug = Orvane 6 Hum, version = 600, numparam = 14\n"
                   "0 1 50 7 0.5 1\n50 20 1 6000 1 30\n-3 0\n");
    FILE* file = fopen (path.c_str(), "r");
    ASSERT_NE (nullptr, file);
    PresetData* list = nullptr;
    char error[kPresetErrorSize];
    ASSERT_EQ (1, PresetReadFile (file, &list, error)) << error;
    fclose (file);

    // Importing comes before normalising, while the record still carries the foreign name by which
    // its importer is found.
    ImportPresetList (GetPlugDesc(), &list);
    PresetNormaliseList (&list, "Tarvex 6", 15, GetPlugDefaults(), 15);
    ASSERT_TRUE (PresetWriteFile (path.c_str(), list));
    // The 14 values read from the file follow an added leading 1. They are written six to a line,
    // so 15 values take lines of 6, 6 and 3.
    EXPECT_EQ ("preset name = \"Mains\", plug = Tarvex 6, version = 603, numparam = 15\n"
               "1 0 1 50 7 0.5\n1 50 20 1 6000 1\n30 -3 0\n",
               ReadTextFile (path));
    PresetFreeList (list);
}
}
