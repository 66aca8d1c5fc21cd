/*
 * Checks FxUIParam, the main-thread record of a parameter with its name, type, range and scale.
 * SetValue clamps, runs the callback and posts to the linked FxParam cell when the value changed,
 * and writes a debug line either way; the audio side takes the post with FxParamApply. Further
 * tests cover the mapping between plain and normalised values, the pickup of a control that starts
 * away from the value, texts and the ownership of names. The last one runs posting and taking on
 * two threads.
 */
#include "dsp/FxUIParam.h"

#include "dsp/AllocHooks.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Passed to Init as the user pointer, so a test has its own log and needs no global.
struct CallbackLog
{
    std::vector<float> values;
    FxUIParam* lastParam = nullptr;
};

// The user pointer given to Init must be a CallbackLog, since the cast cannot check it.
void recordCallback (FxUIParam* param, void* user, float value)
{
    CallbackLog* log = static_cast<CallbackLog*> (user);
    log->values.push_back (value);
    log->lastParam = param;
}

// A record linked to a cell without owner, as a DSP module holds it.
class LinkedRecord : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The cell is filled first because Init copies range, default and value from it.
        FxParamInit (&cell, nullptr, "cell", 0.0f, 10.0f, 5.0f, nullptr, false);
        record.Init ("Gain", &DbType, 0, &cell, recordCallback, &calls);
    }

    bool posted() const { return cell.changed.load() == 1; }
    float pending() const { return cell.pending.load(); }
    // Stands in for the audio thread, but clears just the flag. Value and pending stay as they
    // are, so a test can see whether a later step posts again.
    void takePost() { cell.changed.store (0); }

    // Declared before the record, which keeps its address, so the cell is destroyed after it.
    FxParam cell;
    FxUIParam record;
    CallbackLog calls;
};

TEST (FxUIParam, UnfilledRecordDefaults)
{
    // No Init here: the members must make sense from construction on. With no pickup flag set, the
    // state is following.
    FxUIParam record;
    EXPECT_STREQ ("", record.GetNameText());
    EXPECT_EQ (nullptr, record.GetType());
    EXPECT_EQ (nullptr, record.GetTarget());
    EXPECT_EQ (0, record.GetFlags());
    EXPECT_EQ (FXUI_PICKUP_FOLLOWING, record.GetPickupState());
    EXPECT_EQ (0.0f, record.GetValue());
    EXPECT_EQ (0.0f, record.GetMin());
    EXPECT_EQ (1.0f, record.GetMax());
    EXPECT_EQ (0.0f, record.GetDefault());
    EXPECT_EQ (1.0f, record.GetPower());

    // Untyped records still show their number and parse one.
    char text[FX_UI_TEXT_SIZE];
    EXPECT_STREQ ("0", record.GetText (text));
    // The letters in front of the number are skipped.
    EXPECT_FLOAT_EQ (0.25f, record.ParseText ("x 0.25"));
}

TEST_F (LinkedRecord, InitCopiesTheCell)
{
    EXPECT_STREQ ("Gain", record.GetNameText());
    EXPECT_EQ (&DbType, record.GetType());
    EXPECT_EQ (&cell, record.GetTarget());
    EXPECT_EQ (5.0f, record.GetValue());
    EXPECT_EQ (0.0f, record.GetMin());
    EXPECT_EQ (10.0f, record.GetMax());
    EXPECT_EQ (5.0f, record.GetDefault());
    EXPECT_EQ (FXUI_PICKUP_FOLLOWING, record.GetPickupState());
    // Linking just reads the cell; it neither runs the callback nor posts the value back.
    EXPECT_TRUE (calls.values.empty());
    EXPECT_FALSE (posted());
}

TEST_F (LinkedRecord, InitResetsEverythingBeforeLinking)
{
    // Power and value are moved off their defaults so that the second Init has something to undo.
    record.SetPower (2.0f);
    record.SetValue (8.0f);
    record.Init ("Other", &CountType, FXUI_PICKUP | FXUI_INTEGER, nullptr);
    EXPECT_EQ (nullptr, record.GetTarget());
    EXPECT_EQ (0.0f, record.GetValue());
    // Without a target the range falls back to 0 to 1 instead of keeping the 0 to 10 of the cell.
    EXPECT_EQ (1.0f, record.GetMax());
    EXPECT_EQ (1.0f, record.GetPower());
    // The pickup flag makes the state start undecided, as no control position is known yet.
    EXPECT_EQ (FXUI_PICKUP_UNDECIDED, record.GetPickupState());
    EXPECT_EQ (FXUI_PICKUP | FXUI_INTEGER, record.GetFlags());
}

TEST_F (LinkedRecord, SetValuePostsToTheCell)
{
    record.SetValue (7.0f);
    EXPECT_EQ (7.0f, record.GetValue());
    ASSERT_EQ (1u, calls.values.size());
    EXPECT_EQ (7.0f, calls.values[0]);
    EXPECT_EQ (&record, calls.lastParam);
    EXPECT_TRUE (posted());
    EXPECT_EQ (7.0f, pending());
    // The cell's own value is the audio thread's to take.
    EXPECT_EQ (5.0f, cell.value);
    // Plays the audio thread's part, and not until then does the cell's value follow.
    EXPECT_TRUE (FxParamApply (&cell));
    EXPECT_EQ (7.0f, cell.value);
}

TEST_F (LinkedRecord, SetValueClampsToRange)
{
    record.SetValue (1e9f);
    EXPECT_EQ (10.0f, record.GetValue());
    EXPECT_EQ (10.0f, pending());
    record.SetValue (-1e9f);
    EXPECT_EQ (0.0f, record.GetValue());
    EXPECT_EQ (0.0f, pending());
    record.SetValue (INFINITY);
    EXPECT_EQ (10.0f, record.GetValue());
    // The callback gets the clamped values, not the requested ones.
    EXPECT_EQ ((std::vector<float> { 10.0f, 0.0f, 10.0f }), calls.values);
}

TEST_F (LinkedRecord, UnchangedValueNeitherCallsNorPostsButLogs)
{
    LogCapture log (VM_LOG_DEBUG, 0);
    record.SetValue (5.0f);
    // Clamped to 10, which becomes the current value for the calls below.
    record.SetValue (12.0f);
    takePost();
    calls.values.clear();
    log.Clear();

    record.SetValue (10.0f);
    record.SetValue (11.0f);   // clamps to the current 10
    EXPECT_TRUE (calls.values.empty());
    EXPECT_FALSE (posted());
    // Two calls without a change still give two lines, and both show the stored 10 rather than the
    // requested 11.
    EXPECT_EQ ((std::vector<std::string> { "Gain 10.0 dB\n", "Gain 10.0 dB\n" }), log.Texts());
}

TEST_F (LinkedRecord, NaNNeverReachesTheCell)
{
    LogCapture log (VM_LOG_DEBUG, 0);
    record.SetValue (3.0f);
    takePost();
    calls.values.clear();
    log.Clear();

    record.SetValue (NAN);
    EXPECT_EQ (3.0f, record.GetValue());
    EXPECT_TRUE (calls.values.empty());
    EXPECT_FALSE (posted());
    // Still the 3 posted earlier: the NaN did not overwrite it.
    EXPECT_EQ (3.0f, pending());
    // The line is written even for a refused NaN and shows the value that was kept.
    EXPECT_EQ ((std::vector<std::string> { "Gain 3.0 dB\n" }), log.Texts());

    // The same through the normalised road.
    record.SetNormalizedPickup (NAN);
    EXPECT_EQ (3.0f, record.GetValue());
    EXPECT_FALSE (posted());
}

TEST_F (LinkedRecord, DebugLineOnlyAtDebugLevel)
{
    LogCapture log (VM_LOG_INFO, LOG_SOURCE | LOG_NEWLINE);
    record.SetValue (2.0f);
    EXPECT_TRUE (log.Lines().empty());

    LogCapture debug (VM_LOG_DEBUG, LOG_SOURCE | LOG_NEWLINE);
    // Clamped to 0 before logging, so the line reads 0.0 dB. The capture with LOG_SOURCE also puts
    // the source name in front.
    record.SetValue (-2.0f);
    const std::vector<LogLine> lines = debug.Lines();
    ASSERT_EQ (1u, lines.size());
    EXPECT_EQ (VM_LOG_DEBUG, lines[0].level);
    EXPECT_EQ ("FxUIParam Gain 0.0 dB\n", lines[0].text);
}

TEST (FxUIParam, LogLineCutsLongNames)
{
    const std::string longName (300, 'n');
    FxUIParam record;
    record.Init (longName.c_str(), &OnOffType, 0, nullptr);
    LogCapture log (VM_LOG_DEBUG, 0);
    record.LogValue();
    // The name is cut to 127 characters, and the value text still follows it whole. GetName below
    // cuts at the same length.
    EXPECT_EQ ((std::vector<std::string> { std::string (127, 'n') + " Off\n" }), log.Texts());

    char name[FX_UI_TEXT_SIZE];
    record.GetName (name);
    EXPECT_EQ (std::string (127, 'n'), std::string (name));
}

TEST (FxUIParam, RecordWithoutTargetUpdatesItselfAndCalls)
{
    CallbackLog calls;
    FxUIParam record;
    record.Init ("Loose", &DbType, 0, nullptr, recordCallback, &calls);
    // Without a cell the range is 0 to 1, so 0.75 is stored unclamped.
    record.SetValue (0.75f);
    EXPECT_EQ (0.75f, record.GetValue());
    EXPECT_EQ ((std::vector<float> { 0.75f }), calls.values);
    // Runs the callback with the current value although nothing changed, which SetValue would not
    // do.
    record.NotifyChange();
    EXPECT_EQ ((std::vector<float> { 0.75f, 0.75f }), calls.values);
}

TEST (FxUIParam, NotifyChangeWithoutCallbackDoesNothing)
{
    FxUIParam record;
    record.Init ("Quiet", &DbType, 0, nullptr);
    // Neither this call nor SetValue may go through the missing callback pointer.
    record.NotifyChange();
    record.SetValue (0.5f);
    EXPECT_EQ (0.5f, record.GetValue());
}

// One row is a pair of plain and normalised values that must map to each other in both directions.
struct MapCase
{
    const char* what;
    float min, max;
    int flags;
    float power;
    float plain;
    float normalized;
    // Allowed error on the normalised scale. For the way back it is multiplied by the width of the
    // range.
    float tolerance;
};

std::ostream& operator<< (std::ostream& os, const MapCase& c)
{
    return os << c.what;
}

// Fills both objects anew with the value at min, so a test can call it repeatedly on the same
// pair. The power is set after Init because Init resets it to 1.
FxUIParam* makeRecord (FxParam& cell, FxUIParam& record, float min, float max, int flags, float power = 1.0f)
{
    FxParamInit (&cell, nullptr, "map", min, max, min, nullptr, false);
    record.Init ("map", &DbType, flags, &cell);
    record.SetPower (power);
    return &record;
}

class MappingBothWays : public ::testing::TestWithParam<MapCase> {};

TEST_P (MappingBothWays, PlainToNormalizedAndBack)
{
    const MapCase& c = GetParam();
    FxParam cell;
    FxUIParam record;
    makeRecord (cell, record, c.min, c.max, c.flags, c.power);
    EXPECT_NEAR (c.normalized, record.ToNormalized (c.plain), c.tolerance);
    // On 20 to 20000 a tolerance of 1e-6 allows about 0.02 in plain units.
    EXPECT_NEAR (c.plain, record.FromNormalized (c.normalized), c.tolerance * std::fabs (c.max - c.min));
}

// On a log scale the middle is the geometric mean: the root of 20 * 20000 is 632.456. A power of 2
// squares the position first, so 0.5 becomes 0.25. Combined with the log scale of 10 to 1000 this
// gives 10 * 100^0.25, about 31.6.
INSTANTIATE_TEST_SUITE_P (Scales, MappingBothWays, ::testing::Values (
    MapCase { "linear quarter", 0.0f, 10.0f, 0, 1.0f, 2.5f, 0.25f, 1e-7f },
    MapCase { "linear ends", -12.0f, 12.0f, 0, 1.0f, 12.0f, 1.0f, 1e-7f },
    MapCase { "linear low end", -12.0f, 12.0f, 0, 1.0f, -12.0f, 0.0f, 1e-7f },
    MapCase { "log midpoint", 20.0f, 20000.0f, FXUI_LOG, 1.0f, 632.456f, 0.5f, 1e-6f },
    MapCase { "log low end", 20.0f, 20000.0f, FXUI_LOG, 1.0f, 20.0f, 0.0f, 1e-6f },
    MapCase { "log top", 20.0f, 20000.0f, FXUI_LOG, 1.0f, 20000.0f, 1.0f, 1e-6f },
    MapCase { "log width", 0.05f, 0.2f, FXUI_LOG, 1.0f, 0.1f, 0.5f, 1e-6f },
    MapCase { "taper square", 0.0f, 1.0f, 0, 2.0f, 0.25f, 0.5f, 1e-6f },
    MapCase { "taper on log", 10.0f, 1000.0f, FXUI_LOG, 2.0f, 10.0f * powf (100.0f, 0.25f), 0.5f, 1e-6f }));

TEST (FxUIParam, IntegerRecordsRoundHalvesAwayFromZero)
{
    // Rounding works on steps counted from min, not on the plain value. In the range -4 to 0,
    // 0.125 is half a step and becomes one, giving -3, whereas rounding -3.5 itself away from zero
    // would give -4. Rounding halves to even would fail too, turning 0.5 steps into 0.
    struct { float min, max, normalized, plain; } cases[] = {
        { 1.0f, 10.0f, 0.5f, 6.0f },       // 4.5 steps above min become 5
        { 1.0f, 10.0f, 0.0f, 1.0f },
        { 1.0f, 10.0f, 1.0f, 10.0f },
        { 1.0f, 10.0f, 0.05f, 1.0f },      // 0.45 steps
        { 0.0f, 4.0f, 0.125f, 1.0f },      // exactly 0.5 steps
        { 0.0f, 4.0f, 0.375f, 2.0f },      // exactly 1.5 steps
        { 0.0f, 4.0f, 0.1f, 0.0f },
        { -4.0f, 0.0f, 0.125f, -3.0f },    // whole steps from min, upwards
        { 0.0f, 1.0f, 0.5f, 1.0f },        // switches: half way is on
        { 0.0f, 1.0f, 0.49f, 0.0f },
    };
    for (const auto& c : cases)
    {
        FxParam cell;
        FxUIParam record;
        makeRecord (cell, record, c.min, c.max, FXUI_INTEGER);
        EXPECT_EQ (c.plain, record.FromNormalized (c.normalized)) << c.min << ".." << c.max << " at " << c.normalized;
    }
}

TEST (FxUIParam, DegenerateRangesMapToZero)
{
    FxParam cell;
    FxUIParam record;

    // A log scale needs a min above 0, as the ratio of max to min has no meaning otherwise. Both
    // directions then answer 0 for every input tried.
    makeRecord (cell, record, 0.0f, 20000.0f, FXUI_LOG);
    for (float v : { 0.0f, 0.3f, 1.0f })
        EXPECT_EQ (0.0f, record.FromNormalized (v));
    for (float x : { 0.0f, 20.0f, 20000.0f })
        EXPECT_EQ (0.0f, record.ToNormalized (x));

    makeRecord (cell, record, -1.0f, 10.0f, FXUI_LOG);
    EXPECT_EQ (0.0f, record.ToNormalized (5.0f));
    EXPECT_EQ (0.0f, record.FromNormalized (0.5f));

    // min = max: 0, never a NaN that a host would store.
    makeRecord (cell, record, 100.0f, 100.0f, FXUI_LOG);
    // The log of 100 / 100 is 0, so the bare formula would divide 0 by 0. The way back still gives
    // the one value the range has.
    EXPECT_EQ (0.0f, record.ToNormalized (100.0f));
    EXPECT_EQ (100.0f, record.FromNormalized (0.7f));
    // The linear scale has the same problem, with (3 - 3) / (3 - 3).
    makeRecord (cell, record, 3.0f, 3.0f, 0);
    EXPECT_EQ (0.0f, record.ToNormalized (3.0f));
    EXPECT_EQ (3.0f, record.FromNormalized (0.7f));

    // Values with no logarithm or no number give 0 too.
    makeRecord (cell, record, 20.0f, 20000.0f, FXUI_LOG);
    EXPECT_EQ (0.0f, record.ToNormalized (0.0f));
    EXPECT_EQ (0.0f, record.ToNormalized (-50.0f));
    EXPECT_EQ (0.0f, record.ToNormalized (NAN));
}

TEST (FxUIParam, NormalizedValuesAreClamped)
{
    FxParam cell;
    FxUIParam record;
    makeRecord (cell, record, 0.0f, 10.0f, 0);
    EXPECT_EQ (0.0f, record.ToNormalized (-5.0f));
    EXPECT_EQ (1.0f, record.ToNormalized (20.0f));
    // The position is limited to 0 to 1 before the result counts, so 2.0 gives 10 and not 20.
    EXPECT_EQ (0.0f, record.FromNormalized (-1.0f));
    EXPECT_EQ (10.0f, record.FromNormalized (2.0f));

    makeRecord (cell, record, 20.0f, 20000.0f, FXUI_LOG);
    // A value below min has a negative logarithm relative to it, which must come out as 0.
    EXPECT_EQ (0.0f, record.ToNormalized (10.0f));
    EXPECT_EQ (1.0f, record.ToNormalized (40000.0f));
    EXPECT_FLOAT_EQ (20000.0f, record.FromNormalized (5.0f));
    EXPECT_FLOAT_EQ (20.0f, record.FromNormalized (-5.0f));
}

TEST (FxUIParam, LogScaleRoundTripsAcrossTheRange)
{
    FxParam cell;
    FxUIParam record;
    makeRecord (cell, record, 20.0f, 20000.0f, FXUI_LOG);
    // Lies below the whole range, so the first value, about 20, passes the check for a strict
    // rise.
    float previous = -1.0f;
    for (int i = 0; i <= 100; ++i)
    {
        const float v = (float) i / 100.0f;
        const float plain = record.FromNormalized (v);
        EXPECT_GT (plain, previous);
        EXPECT_NEAR (v, record.ToNormalized (plain), 2e-6f);
        previous = plain;
    }
}

TEST (FxUIParam, GetNormalizedFollowsTheValue)
{
    FxParam cell;
    FxUIParam record;
    makeRecord (cell, record, 0.0f, 10.0f, 0);
    record.SetValue (2.5f);
    EXPECT_FLOAT_EQ (0.25f, record.GetNormalized());
}

// Covers records with FXUI_PICKUP, where a control has to reach the current value before it may
// change it, so the parameter does not jump. The range is 0 to 1 with the value at 0.5, so
// normalised and plain numbers are the same.
class Pickup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FxParamInit (&cell, nullptr, "knob", 0.0f, 1.0f, 0.5f, nullptr, false);
        record.Init ("Knob", &DbType, FXUI_PICKUP, &cell);
    }

    FxParam cell;
    FxUIParam record;
};

TEST_F (Pickup, ControlBelowTakesOverWithinTolerance)
{
    EXPECT_EQ (FXUI_PICKUP_UNDECIDED, record.GetPickupState());
    // The first position just decides the side from which the control will come; the value does
    // not move.
    record.SetNormalizedPickup (0.2f);
    EXPECT_EQ (FXUI_PICKUP_BELOW, record.GetPickupState());
    EXPECT_EQ (0.5f, record.GetValue());
    record.SetNormalizedPickup (0.4f);
    EXPECT_EQ (FXUI_PICKUP_BELOW, record.GetPickupState());
    EXPECT_EQ (0.5f, record.GetValue());
    EXPECT_EQ (0, cell.changed.load());

    // The distance to 0.5 is 0.0039, just inside the tolerance of 1/256 = 0.00390625, so the
    // control takes over.
    record.SetNormalizedPickup (0.4961f);
    EXPECT_EQ (FXUI_PICKUP_FOLLOWING, record.GetPickupState());
    EXPECT_FLOAT_EQ (0.4961f, record.GetValue());
    EXPECT_EQ (1, cell.changed.load());

    // Once following, the distance no longer matters and the far jump to 0.1 is accepted.
    record.SetNormalizedPickup (0.1f);
    EXPECT_FLOAT_EQ (0.1f, record.GetValue());
    EXPECT_EQ (FXUI_PICKUP_FOLLOWING, record.GetPickupState());
}

TEST_F (Pickup, JustOutsideToleranceWaits)
{
    record.SetNormalizedPickup (0.2f);
    record.SetNormalizedPickup (0.4960f);   // 0.5 - 1/256 = 0.49609375
    EXPECT_EQ (FXUI_PICKUP_BELOW, record.GetPickupState());
    EXPECT_EQ (0.5f, record.GetValue());
}

TEST_F (Pickup, ControlAboveTakesOverWithinTolerance)
{
    record.SetNormalizedPickup (0.8f);
    EXPECT_EQ (FXUI_PICKUP_ABOVE, record.GetPickupState());
    record.SetNormalizedPickup (0.6f);
    EXPECT_EQ (0.5f, record.GetValue());
    // Only 0.003 above the value and so within 1/256, while 0.6 before it was still too far away.
    record.SetNormalizedPickup (0.503f);
    EXPECT_EQ (FXUI_PICKUP_FOLLOWING, record.GetPickupState());
    EXPECT_FLOAT_EQ (0.503f, record.GetValue());
}

TEST_F (Pickup, ControlAtTheValueTakesOverAtOnce)
{
    // The very first position is within the tolerance, so the state goes from undecided straight
    // to following.
    record.SetNormalizedPickup (0.502f);
    EXPECT_EQ (FXUI_PICKUP_FOLLOWING, record.GetPickupState());
    EXPECT_FLOAT_EQ (0.502f, record.GetValue());
}

TEST (FxUIParam, WithoutPickupFlagEveryValueIsFollowed)
{
    FxParam cell;
    FxUIParam record;
    FxParamInit (&cell, nullptr, "f", 20.0f, 20000.0f, 8000.0f, nullptr, false);
    record.Init ("BW Lo Freq", &FreqType, FXUI_LOG, &cell);
    // Starts at 8000, far from the middle of the scale, yet the value follows at once because the
    // flag is absent.
    record.SetNormalizedPickup (0.5f);
    EXPECT_NEAR (632.456f, record.GetValue(), 0.01f);
    EXPECT_NEAR (632.456f, cell.pending.load(), 0.01f);
    record.SetNormalizedPickup (1.0f);
    EXPECT_FLOAT_EQ (20000.0f, record.GetValue());
}

TEST (FxUIParam, TextsComeFromTheType)
{
    FxParam cell;
    FxUIParam record;
    FxParamInit (&cell, nullptr, "hum", 20.0f, 200.0f, 60.0f, nullptr, false);
    record.Init ("Hum freq", &HzFineType, 0, &cell);

    char text[FX_UI_TEXT_SIZE];
    EXPECT_STREQ ("60.000 Hz", record.GetText (text));
    // Formats the number passed in, while the record itself stays at 60. This type shows fewer
    // decimals for the larger number.
    EXPECT_STREQ ("150.00 Hz", record.FormatText (150.0f, text));
    record.FormatValueText (150.0f, text);
    EXPECT_STREQ ("150.00", text);
    record.GetUnitsText (text);
    EXPECT_STREQ ("Hz", text);
    record.GetName (text);
    EXPECT_STREQ ("Hum freq", text);
    EXPECT_FLOAT_EQ (59.94f, record.ParseText ("59.94 Hz"));

    FxUIParam ratio;
    ratio.Init ("Ratio", &RatioType, 0, nullptr);
    // Taking the first number in the text would give 1, so the parsing has to come from the type.
    EXPECT_FLOAT_EQ (4.0f, ratio.ParseText ("1:4"));
}

TEST (FxUIParam, SettersForDefaultAndPower)
{
    FxUIParam record;
    record.SetDefault (0.25f);
    EXPECT_EQ (0.25f, record.GetDefault());
    record.SetPower (3.0f);
    EXPECT_EQ (3.0f, record.GetPower());
    // Without Init the range is 0 to 1, so the result is the bare power: 0.5^3 = 0.125.
    EXPECT_NEAR (0.125f, record.FromNormalized (0.5f), 1e-7f);
}

// Returns a copy whose ownership passes to the record through FXUI_OWNED_NAME, so the test must
// not free it. The extra byte holds the terminating zero.
char* ownedName (const char* text)
{
    char* name = static_cast<char*> (DspMalloc (strlen (text) + 1));
    strcpy (name, text);
    return name;
}

// Owned names must be released exactly once; the sanitizer builds catch leaks
// and double frees.
TEST (FxUIParam, OwnedNameIsReleased)
{
    FxUIParam record;
    record.Init (ownedName ("Click 1"), &DbType, FXUI_OWNED_NAME, nullptr);
    EXPECT_STREQ ("Click 1", record.GetNameText());
    record.ReleaseName();
    EXPECT_STREQ ("", record.GetNameText());
    EXPECT_EQ (0, record.GetFlags() & FXUI_OWNED_NAME);
    // The first release also removed the ownership flag, so this second one finds nothing to free.
    record.ReleaseName();

    // Filling a record again releases the name it owned.
    record.Init (ownedName ("Click 2"), &DbType, FXUI_OWNED_NAME, nullptr);
    // The extra FXUI_LOG shows that ownership is told by its own bit and not by the whole flags
    // value.
    record.Init (ownedName ("Click 3"), &DbType, FXUI_OWNED_NAME | FXUI_LOG, nullptr);
    EXPECT_STREQ ("Click 3", record.GetNameText());

    // And destruction releases the last.
    FxUIParam* temporary = new FxUIParam;
    temporary->Init (ownedName ("Crack"), &DbType, FXUI_OWNED_NAME, nullptr);
    delete temporary;
}

TEST (FxUIParam, ConstantNameIsNeverReleased)
{
    FxUIParam record;
    record.Init ("Constant", &DbType, 0, nullptr);
    // The name is a string literal and must not be freed. Without the ownership flag the call
    // leaves it in place.
    record.ReleaseName();
    EXPECT_STREQ ("Constant", record.GetNameText());
}

// The main thread sets values while the audio thread takes them: every value
// taken is one that was posted, and the last one posted is what stays.
TEST (FxUIParamThreads, PostsReachTheAudioThread)
{
    FxParam cell;
    FxUIParam record;
    FxParamInit (&cell, nullptr, "gain", 0.0f, 1000.0f, 0.0f, nullptr, false);
    record.Init ("Gain", &DbType, 0, &cell);

    constexpr int posts = 20000;
    std::atomic<bool> done { false };
    std::atomic<int> badValues { 0 };
    std::thread audio ([&] {
        while (! done.load())
        {
            FxParamApply (&cell);
            // Read on the same thread that applies, so the plain float needs no lock. The main
            // thread reads it after the join.
            const float v = cell.value;
            // Posts are whole numbers from 0 to 999, below the limit of 1000, so clamping cannot
            // produce other values.
            if (v != std::floor (v) || v < 0.0f || v > 999.0f)
                badValues.fetch_add (1);
        }
    });
    for (int i = 1; i <= posts; ++i)
        record.SetValue ((float) (i % 1000));
    // The loop ends on 20000 % 1000 = 0, so this call and the next are both real changes and get
    // posted.
    record.SetValue (999.0f);
    record.SetValue (777.0f);
    done.store (true);
    audio.join();
    // The audio loop may stop before it has taken the last post, so it is picked up here once the
    // thread is gone.
    FxParamApply (&cell);
    EXPECT_EQ (0, badValues.load());
    EXPECT_EQ (777.0f, cell.value);
    EXPECT_EQ (777.0f, record.GetValue());
}
}
