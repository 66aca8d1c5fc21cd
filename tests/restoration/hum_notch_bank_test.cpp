#include "restoration/HumNotchBank.h"

#include "restoration/tone_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using tone::Component;

struct BankDeleter
{
    void operator() (HumNotchBank* bank) const { HumNotchBankDelete (bank); }
};
using BankPtr = std::unique_ptr<HumNotchBank, BankDeleter>;

// A bank as the hum and buzz module sets one up: 10 ms changes, first
// settings without interpolation.
BankPtr MakeBank (double fs, int type, float f0, int harmonics, float width = 0.1f, int channels = 1)
{
    BankPtr bank (HumNotchBankCreate ((float) fs, channels, type));
    EXPECT_NE (bank, nullptr);
    HumNotchBankSetInterpLength (bank.get(), (int64_t) (fs * 0.01));
    HumNotchBankSetFrequency (bank.get(), f0, false);
    HumNotchBankSetWidth (bank.get(), width, false);
    HumNotchBankSetHarmonics (bank.get(), harmonics, false);
    return bank;
}

// Mono samples [from, to) of x through the bank in blocks of the given size.
void RunSpan (HumNotchBank* bank, const std::vector<float>& x, std::vector<float>& y, size_t from, size_t to,
              size_t block)
{
    for (size_t pos = from; pos < to; pos += block)
    {
        const size_t n = std::min (block, to - pos);
        const float* in[1] = { x.data() + pos };
        float* out[1] = { y.data() + pos };
        HumNotchBankProcess (bank, in, out, (int64_t) n);
    }
}

std::vector<float> RunBank (HumNotchBank* bank, const std::vector<float>& x, size_t block = 512)
{
    std::vector<float> y (x.size());
    RunSpan (bank, x, y, 0, x.size(), block);
    return y;
}
}

TEST (HumNotchBank, NewBankNotchesSixtyHertzOnly)
{
    const double fs = 48000.0;
    const std::vector<float> x = tone::Tones ({ { 60.0, 0.3 }, { 120.0, 0.3 } }, fs, 96000);
    const size_t from = 72000, count = 24000;

    BankPtr removal (HumNotchBankCreate ((float) fs, 1, HUM_NOTCH_REMOVAL));
    const std::vector<float> r = RunBank (removal.get(), x);
    EXPECT_LT (tone::GainDb (x, r, from, count, 60.0, fs), -100.0);
    EXPECT_NEAR (tone::GainDb (x, r, from, count, 120.0, fs), 0.0, 0.02);

    // The extraction bank gives the 60 Hz hum back at full level with its
    // polarity inverted, and only what section 0 passes of 120 Hz.
    BankPtr extraction (HumNotchBankCreate ((float) fs, 1, HUM_NOTCH_EXTRACTION));
    const std::vector<float> e = RunBank (extraction.get(), x);
    EXPECT_NEAR (tone::GainDb (x, e, from, count, 60.0, fs), 0.0, 0.01);
    std::vector<float> sum (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        sum[i] = x[i] + e[i];
    EXPECT_LT (tone::Db (tone::Amplitude (sum, from, count, 60.0, fs) / 0.3), -60.0);
    EXPECT_LT (tone::GainDb (x, e, from, count, 120.0, fs), -20.0);
}

struct HumCase
{
    double fs;
    float f0;
};

class HumRemoval : public ::testing::TestWithParam<HumCase>
{
};

// Ten harmonics at 0.1 octave: each harmonic of a steady hum is at least
// 100 dB down from 1.5 s on, and a 1 kHz program tone moves by less than
// 0.06 dB.
TEST_P (HumRemoval, HarmonicsDownProgramUntouched)
{
    const HumCase c = GetParam();
    std::vector<Component> parts;
    for (int k = 1; k <= 10; ++k)
        parts.push_back ({ k * (double) c.f0, 0.05 });
    parts.push_back ({ 1000.0, 0.25 });
    const std::vector<float> x = tone::Tones (parts, c.fs, (size_t) (2.0 * c.fs));

    BankPtr bank = MakeBank (c.fs, HUM_NOTCH_REMOVAL, c.f0, 10);
    const std::vector<float> y = RunBank (bank.get(), x);

    // Half a second holds whole cycles of every component.
    const size_t from = (size_t) (1.5 * c.fs), count = (size_t) (0.5 * c.fs);
    for (int k = 1; k <= 10; ++k)
        EXPECT_LT (tone::GainDb (x, y, from, count, k * (double) c.f0, c.fs), -100.0) << "harmonic " << k;
    EXPECT_LT (std::fabs (tone::GainDb (x, y, from, count, 1000.0, c.fs)), 0.06);
}

INSTANTIATE_TEST_SUITE_P (RatesAndMains, HumRemoval,
                          ::testing::Values (HumCase { 44100.0, 50.0f }, HumCase { 44100.0, 60.0f },
                                             HumCase { 48000.0, 50.0f }, HumCase { 48000.0, 60.0f },
                                             HumCase { 96000.0, 50.0f }, HumCase { 96000.0, 60.0f }));

struct PairCase
{
    double fs;
    float f0;
    float width;
};

class RemovalMinusExtraction : public ::testing::TestWithParam<PairCase>
{
};

// With one harmonic, what the removal bank leaves minus what the extraction
// bank delivers is the input itself.
TEST_P (RemovalMinusExtraction, IsTheInput)
{
    const PairCase c = GetParam();
    const std::vector<float> x = tone::Noise ((size_t) c.fs, 0.5, 7);
    BankPtr removal = MakeBank (c.fs, HUM_NOTCH_REMOVAL, c.f0, 1, c.width);
    BankPtr extraction = MakeBank (c.fs, HUM_NOTCH_EXTRACTION, c.f0, 1, c.width);
    const std::vector<float> r = RunBank (removal.get(), x);
    const std::vector<float> e = RunBank (extraction.get(), x);

    double worst = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        worst = std::fmax (worst, std::fabs ((double) r[i] - (double) e[i] - (double) x[i]));
    EXPECT_LT (worst, 1e-6);
}

INSTANTIATE_TEST_SUITE_P (Settings, RemovalMinusExtraction,
                          ::testing::Values (PairCase { 44100.0, 50.0f, 0.1f }, PairCase { 48000.0, 60.0f, 0.05f },
                                             PairCase { 96000.0, 200.0f, 0.2f }, PairCase { 48000.0, 20.0f, 0.1f }));

struct HarmonicCountCase
{
    int asked;
    int expected;
};

class HarmonicCount : public ::testing::TestWithParam<HarmonicCountCase>
{
};

// The count is limited to 1..10: a bank asked for any count behaves exactly
// like one given the limited count, whose last harmonic is notched while the
// next passes. At 200 Hz the tenth section sits at 2000 Hz.
TEST_P (HarmonicCount, LimitedToOneToTen)
{
    const HarmonicCountCase c = GetParam();
    const double fs = 48000.0, f0 = 200.0;
    const double last = f0 * c.expected, next = f0 * (c.expected + 1);
    const std::vector<float> x = tone::Tones ({ { last, 0.3 }, { next, 0.3 } }, fs, 72000);

    for (int type : { HUM_NOTCH_REMOVAL, HUM_NOTCH_EXTRACTION })
    {
        BankPtr asked = MakeBank (fs, type, (float) f0, 3);
        HumNotchBankSetHarmonics (asked.get(), c.asked, false);
        BankPtr limited = MakeBank (fs, type, (float) f0, c.expected);
        const std::vector<float> y = RunBank (asked.get(), x);
        EXPECT_EQ (y, RunBank (limited.get(), x)) << "type " << type << ", asked " << c.asked;
        if (type == HUM_NOTCH_REMOVAL)
        {
            EXPECT_LT (tone::GainDb (x, y, 48000, 24000, last, fs), -100.0) << "asked " << c.asked;
            EXPECT_GT (tone::GainDb (x, y, 48000, 24000, next, fs), -3.0) << "asked " << c.asked;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Counts, HarmonicCount,
                          ::testing::Values (HarmonicCountCase { 0, 1 }, HarmonicCountCase { -5, 1 },
                                             HarmonicCountCase { 4, 4 }, HarmonicCountCase { 10, 10 },
                                             HarmonicCountCase { 11, 10 }, HarmonicCountCase { 25, 10 }));

// Switched off with interpolation, a removal bank keeps filtering through the
// fade and then passes the input bit for bit; an extraction bank ends in
// exact silence.
TEST (HumNotchBank, SwitchedOffEndsInCopyOrSilence)
{
    const double fs = 48000.0;
    const int64_t fade = 480;
    const std::vector<float> x = tone::Noise (96000, 0.5, 3);
    const size_t switchAt = 48000;

    for (int type : { HUM_NOTCH_REMOVAL, HUM_NOTCH_EXTRACTION })
    {
        BankPtr bank = MakeBank (fs, type, 50.0f, 10);
        std::vector<float> y (x.size());
        RunSpan (bank.get(), x, y, 0, switchAt, 256);
        HumNotchBankSetOff (bank.get(), true, true);
        RunSpan (bank.get(), x, y, switchAt, x.size(), 256);

        bool filteredDuringFade = false;
        for (size_t i = switchAt; i < switchAt + fade; ++i)
            filteredDuringFade = filteredDuringFade || (type == HUM_NOTCH_REMOVAL ? y[i] != x[i] : y[i] != 0.0f);
        EXPECT_TRUE (filteredDuringFade) << "type " << type;

        size_t mismatches = 0;
        for (size_t i = switchAt + fade; i < x.size(); ++i)
            mismatches += (type == HUM_NOTCH_REMOVAL ? y[i] != x[i] : y[i] != 0.0f) ? 1 : 0;
        EXPECT_EQ (mismatches, 0u) << "type " << type;
    }
}

// A frequency given while a change is half done waits and is then applied.
TEST (HumNotchBank, ChangeDuringChangeIsNotLost)
{
    const double fs = 48000.0;
    const std::vector<float> x = tone::Tones ({ { 165.0, 0.3 }, { 180.0, 0.3 } }, fs, 144000);
    BankPtr bank = MakeBank (fs, HUM_NOTCH_REMOVAL, 50.0f, 10);
    std::vector<float> y (x.size());
    RunSpan (bank.get(), x, y, 0, 24000, 512);
    HumNotchBankSetFrequency (bank.get(), 60.0f, true);
    RunSpan (bank.get(), x, y, 24000, 24100, 100);
    HumNotchBankSetFrequency (bank.get(), 55.0f, true);
    RunSpan (bank.get(), x, y, 24100, x.size(), 512);

    EXPECT_LT (tone::GainDb (x, y, 96000, 48000, 165.0, fs), -100.0);
    EXPECT_GT (tone::GainDb (x, y, 96000, 48000, 180.0, fs), -3.0);
}

namespace
{
struct ChangeCase
{
    std::string name;
    int type;
    float startF0;
    int startHarmonics;
    bool startOff;
    bool abruptClicks;   // whether the same change made at once clicks on the test tone
    std::function<void (HumNotchBank*, bool)> change;
};

std::vector<ChangeCase> Changes()
{
    std::vector<ChangeCase> cases;
    for (int type : { HUM_NOTCH_REMOVAL, HUM_NOTCH_EXTRACTION })
    {
        const std::string t = type == HUM_NOTCH_REMOVAL ? "removal " : "extraction ";
        const bool removal = type == HUM_NOTCH_REMOVAL;
        cases.push_back ({ t + "frequency 50 to 60", type, 50.0f, 10, false, false,
                           [] (HumNotchBank* b, bool i) { HumNotchBankSetFrequency (b, 60.0f, i); } });
        cases.push_back ({ t + "width 0.1 to 0.2", type, 50.0f, 10, false, true,
                           [] (HumNotchBank* b, bool i) { HumNotchBankSetWidth (b, 0.2f, i); } });
        cases.push_back ({ t + "harmonics 10 to 3", type, 50.0f, 10, false, true,
                           [] (HumNotchBank* b, bool i) { HumNotchBankSetHarmonics (b, 3, i); } });
        cases.push_back ({ t + "harmonics 3 to 10", type, 50.0f, 3, false, ! removal,
                           [] (HumNotchBank* b, bool i) { HumNotchBankSetHarmonics (b, 10, i); } });
        cases.push_back ({ t + "off", type, 50.0f, 10, false, true,
                           [] (HumNotchBank* b, bool i) { HumNotchBankSetOff (b, true, i); } });
        cases.push_back ({ t + "on", type, 50.0f, 10, true, ! removal,
                           [] (HumNotchBank* b, bool i) { HumNotchBankSetOff (b, false, i); } });
    }
    return cases;
}

// Output of a program tone with one change of the bank half-way.
std::vector<float> RunWithChange (const ChangeCase& c, const std::vector<float>& x, double fs, bool interpolate)
{
    BankPtr bank = MakeBank (fs, c.type, c.startF0, c.startHarmonics);
    HumNotchBankSetOff (bank.get(), c.startOff, false);
    std::vector<float> y (x.size());
    RunSpan (bank.get(), x, y, 0, x.size() / 2, 512);
    c.change (bank.get(), interpolate);
    RunSpan (bank.get(), x, y, x.size() / 2, x.size(), 512);
    return y;
}
}

// Every change of the bank moves smoothly: no output step larger than the
// program tone itself makes, with a quarter of margin for the phase that
// moving notches add to a nearby tone over the 10 ms (about a tenth for 50 to
// 60 Hz). Where the same change made at once clicks, the measure sees it.
TEST (HumNotchBank, ChangesDoNotClick)
{
    const double fs = 48000.0;
    const std::vector<Component> program = { { 275.0, 0.5 } };
    const std::vector<float> x = tone::Tones (program, fs, 48000);
    const double bound = 1.25 * tone::SineStepBound (program, fs);

    for (const ChangeCase& c : Changes())
    {
        const std::vector<float> smooth = RunWithChange (c, x, fs, true);
        EXPECT_LT (tone::MaxStep (smooth, 1), bound) << c.name;
        if (c.abruptClicks)
        {
            EXPECT_GT (tone::MaxStep (RunWithChange (c, x, fs, false), 1), 2.0 * bound) << c.name;
        }
    }
}

// Two channels are two independent mono banks.
TEST (HumNotchBank, StereoChannelsAreIndependent)
{
    const double fs = 44100.0;
    const std::vector<float> left = tone::Noise (20000, 0.5, 11);
    const std::vector<float> right = tone::Noise (20000, 0.5, 12);

    for (int type : { HUM_NOTCH_REMOVAL, HUM_NOTCH_EXTRACTION })
    {
        BankPtr stereo = MakeBank (fs, type, 50.0f, 10, 0.1f, 2);
        std::vector<float> l (left.size()), r (right.size());
        for (size_t pos = 0; pos < left.size(); pos += 700)
        {
            const size_t n = std::min<size_t> (700, left.size() - pos);
            const float* in[2] = { left.data() + pos, right.data() + pos };
            float* out[2] = { l.data() + pos, r.data() + pos };
            HumNotchBankProcess (stereo.get(), in, out, (int64_t) n);
        }
        BankPtr monoL = MakeBank (fs, type, 50.0f, 10);
        BankPtr monoR = MakeBank (fs, type, 50.0f, 10);
        EXPECT_EQ (l, RunBank (monoL.get(), left, 700)) << "type " << type;
        EXPECT_EQ (r, RunBank (monoR.get(), right, 700)) << "type " << type;
    }
}

namespace
{
// Changes given at fixed sample positions; each span between them is fed in
// blocks of the given size.
std::vector<float> RunScheduled (int type, const std::vector<float>& x, size_t block)
{
    BankPtr bank = MakeBank (48000.0, type, 50.0f, 10);
    std::vector<float> y (x.size());
    const size_t marks[] = { 0, 5000, 9000, 14000, 20000, 26000, x.size() };
    for (int s = 0; s + 1 < (int) (sizeof (marks) / sizeof (marks[0])); ++s)
    {
        switch (s)
        {
            case 1: HumNotchBankSetFrequency (bank.get(), 60.0f, true); break;
            case 2: HumNotchBankSetHarmonics (bank.get(), 4, true); break;
            case 3: HumNotchBankSetWidth (bank.get(), 0.2f, true); break;
            case 4: HumNotchBankSetOff (bank.get(), true, true); break;
            case 5: HumNotchBankSetOff (bank.get(), false, true); break;
            default: break;
        }
        RunSpan (bank.get(), x, y, marks[s], marks[s + 1], block);
    }
    return y;
}
}

// The output does not depend on how the audio is cut into blocks.
TEST (HumNotchBank, OutputIndependentOfBlockSplit)
{
    const std::vector<float> x = tone::Noise (32000, 0.5, 5);
    for (int type : { HUM_NOTCH_REMOVAL, HUM_NOTCH_EXTRACTION })
    {
        const std::vector<float> reference = RunScheduled (type, x, 4096);
        for (size_t block : { (size_t) 1, (size_t) 37, (size_t) 256 })
            EXPECT_EQ (RunScheduled (type, x, block), reference) << "type " << type << " block " << block;
    }
}

TEST (HumNotchBank, ProcessingAllocatesNothing)
{
    const std::vector<float> x = tone::Noise (20000, 0.5, 9);
    for (int type : { HUM_NOTCH_REMOVAL, HUM_NOTCH_EXTRACTION })
    {
        BankPtr bank = MakeBank (48000.0, type, 50.0f, 10);
        std::vector<float> y (x.size());
        tone::AllocationWatch watch;
        RunSpan (bank.get(), x, y, 0, 5000, 4096);
        HumNotchBankSetFrequency (bank.get(), 60.0f, true);
        HumNotchBankSetHarmonics (bank.get(), 5, true);
        RunSpan (bank.get(), x, y, 5000, 10000, 1500);
        HumNotchBankSetOff (bank.get(), true, true);
        RunSpan (bank.get(), x, y, 10000, x.size(), 3000);
        HumNotchBankReset (bank.get());
        EXPECT_EQ (watch.Count(), 0) << "type " << type;
    }
}

namespace
{
// Changes of every kind at the samples where each is made; the width change
// comes while the frequency change runs, so it waits for that one to end.
struct ScheduledMove
{
    size_t at;
    std::function<void (HumNotchBank*)> apply;
};

std::vector<ScheduledMove> BusySchedule()
{
    return {
        { 3000, [] (HumNotchBank* b) { HumNotchBankSetFrequency (b, 60.0f, true); } },
        { 3200, [] (HumNotchBank* b) { HumNotchBankSetWidth (b, 0.3f, true); } },
        { 4500, [] (HumNotchBank* b) { HumNotchBankSetHarmonics (b, 4, true); } },
        { 9000, [] (HumNotchBank* b) { HumNotchBankSetHarmonics (b, 10, true); } },
        { 13000, [] (HumNotchBank* b) { HumNotchBankSetOff (b, true, true); } },
        { 16000, [] (HumNotchBank* b) { HumNotchBankSetOff (b, false, true); } },
        { 18000, [] (HumNotchBank* b) { HumNotchBankSetFrequency (b, 50.0f, false); } },
        { 21000, [] (HumNotchBank* b) { HumNotchBankSetHarmonics (b, 1, false); } },
    };
}

// The removal bank's own sections run one after the other on each sample in
// turn, skipping bypassed ones: the plain form of what the bank computes.
void RunSectionsBySample (HumNotchBank* bank, std::vector<std::vector<float>>& io, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
    {
        float* p[kHumNotchMaxChannels] = {};
        for (size_t c = 0; c < io.size(); ++c)
            p[c] = io[c].data() + i;
        if (bank->off != 0 && EqObjInterpIsBypassed (bank->sections[0]))
            continue;
        for (EqObjInterp* section : bank->sections)
            if (! EqObjInterpIsBypassed (section))
                EqObjInterpProcess (section, p, p, 1);
    }
}
} // namespace

// Whether its sections are steady or changing, the bank's output is that of
// its sections run one after the other, to the bit.
TEST (HumNotchBank, RemovalEqualsItsSectionsOneAfterAnotherBitForBit)
{
    const size_t length = 24000;
    for (int channels : { 1, 2 })
        for (size_t block : { (size_t) 37, (size_t) 512, (size_t) 4096 })
        {
            SCOPED_TRACE (std::to_string (channels) + " channels, blocks of " + std::to_string (block));
            BankPtr bank = MakeBank (48000.0, HUM_NOTCH_REMOVAL, 50.0f, 10, 0.1f, channels);
            BankPtr twin = MakeBank (48000.0, HUM_NOTCH_REMOVAL, 50.0f, 10, 0.1f, channels);
            std::vector<std::vector<float>> y, want;
            for (int c = 0; c < channels; ++c)
                y.push_back (tone::Noise (length, 0.5, 11 + (unsigned) c));
            want = y;

            const std::vector<ScheduledMove> moves = BusySchedule();
            size_t pos = 0;
            for (size_t m = 0; m <= moves.size(); ++m)
            {
                const size_t end = m < moves.size() ? moves[m].at : length;
                for (size_t at = pos; at < end; at += block)
                {
                    const size_t n = std::min (block, end - at);
                    float* p[kHumNotchMaxChannels] = {};
                    for (int c = 0; c < channels; ++c)
                        p[c] = y[(size_t) c].data() + at;
                    HumNotchBankProcess (bank.get(), p, p, (int64_t) n);
                }
                RunSectionsBySample (twin.get(), want, pos, end);
                if (m < moves.size())
                {
                    moves[m].apply (bank.get());
                    moves[m].apply (twin.get());
                }
                pos = end;
            }
            for (int c = 0; c < channels; ++c)
                EXPECT_EQ (0, std::memcmp (y[(size_t) c].data(), want[(size_t) c].data(), length * sizeof (float)))
                    << "channel " << c;
        }
}

namespace
{
struct ToggleCase
{
    std::string name;
    int harmonics;
    bool startOff;
    std::vector<bool> offs;   // given with interpolation, one every 100 samples
};

void PrintTo (const ToggleCase& c, std::ostream* os)
{
    *os << c.name;
}

class QuickToggle : public ::testing::TestWithParam<ToggleCase>
{
};
} // namespace

// The bank switched off and on again (or the reverse) faster than its 10 ms
// change ends up where the last setting says: on removes every harmonic of a
// steady hum by 100 dB a second later, off passes the input bit for bit.
TEST_P (QuickToggle, LastSettingWins)
{
    const ToggleCase c = GetParam();
    const double fs = 48000.0;
    const float f0 = 50.0f;
    const size_t toggleAt = 12000, gap = 100;
    const size_t last = toggleAt + gap * (c.offs.size() - 1);
    std::vector<Component> hum;
    for (int k = 1; k <= c.harmonics; ++k)
        hum.push_back ({ k * (double) f0, 0.05 });
    const std::vector<float> x = tone::Tones (hum, fs, last + (size_t) (1.5 * fs));

    BankPtr bank = MakeBank (fs, HUM_NOTCH_REMOVAL, f0, c.harmonics);
    HumNotchBankSetOff (bank.get(), c.startOff, false);
    std::vector<float> y (x.size());
    size_t pos = 0;
    for (size_t s = 0; s < c.offs.size(); ++s)
    {
        const size_t at = toggleAt + gap * s;
        RunSpan (bank.get(), x, y, pos, at, 512);
        HumNotchBankSetOff (bank.get(), c.offs[s], true);
        pos = at;
    }
    RunSpan (bank.get(), x, y, pos, x.size(), 512);

    const size_t from = last + (size_t) fs, count = (size_t) (0.5 * fs);
    if (c.offs.back())
    {
        size_t mismatches = 0;
        for (size_t i = from; i < x.size(); ++i)
            mismatches += y[i] != x[i] ? 1 : 0;
        EXPECT_EQ (mismatches, 0u);
    }
    else
    {
        for (int k = 1; k <= c.harmonics; ++k)
            EXPECT_LT (tone::GainDb (x, y, from, count, k * (double) f0, fs), -100.0) << "harmonic " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Sequences, QuickToggle,
    ::testing::Values (ToggleCase { "OffOn", 1, false, { true, false } },
                       ToggleCase { "OffOnTenHarmonics", 10, false, { true, false } },
                       ToggleCase { "OnOff", 1, true, { false, true } },
                       ToggleCase { "OffOnOff", 10, false, { true, false, true } },
                       ToggleCase { "OnOffOn", 10, true, { false, true, false } }),
    [] (const ::testing::TestParamInfo<ToggleCase>& info) { return info.param.name; });

namespace
{
// Quick toggles and settings that wait behind a running change, some of which
// fade sections into bypass and later out of it again.
std::vector<ScheduledMove> ToggleSchedule()
{
    return {
        { 3000, [] (HumNotchBank* b) { HumNotchBankSetOff (b, true, true); } },
        { 3100, [] (HumNotchBank* b) { HumNotchBankSetOff (b, false, true); } },
        { 7000, [] (HumNotchBank* b) { HumNotchBankSetFrequency (b, 60.0f, true); } },
        { 7100, [] (HumNotchBank* b) { HumNotchBankSetHarmonics (b, 4, true); } },
        { 11000, [] (HumNotchBank* b) { HumNotchBankSetHarmonics (b, 10, true); } },
        { 15000, [] (HumNotchBank* b) { HumNotchBankSetOff (b, true, true); } },
        { 15050, [] (HumNotchBank* b) { HumNotchBankSetOff (b, false, true); } },
        { 15300, [] (HumNotchBank* b) { HumNotchBankSetOff (b, true, true); } },
        { 19000, [] (HumNotchBank* b) { HumNotchBankSetOff (b, false, true); } },
        { 19200, [] (HumNotchBank* b) { HumNotchBankSetOff (b, true, true); } },
        { 19300, [] (HumNotchBank* b) { HumNotchBankSetOff (b, false, true); } },
    };
}

std::vector<float> RunMoves (int type, const std::vector<float>& x, const std::vector<ScheduledMove>& moves,
                             size_t block)
{
    BankPtr bank = MakeBank (48000.0, type, 50.0f, 10);
    std::vector<float> y (x.size());
    size_t pos = 0;
    for (const ScheduledMove& move : moves)
    {
        RunSpan (bank.get(), x, y, pos, move.at, block);
        move.apply (bank.get());
        pos = move.at;
    }
    RunSpan (bank.get(), x, y, pos, x.size(), block);
    return y;
}
} // namespace

// However the host cuts the audio, quick toggles and waiting settings give
// the same output to the bit.
TEST (HumNotchBank, TogglesIndependentOfBlockSplit)
{
    const std::vector<float> x = tone::Noise (30000, 0.5, 21);
    for (int type : { HUM_NOTCH_REMOVAL, HUM_NOTCH_EXTRACTION })
    {
        const std::vector<float> reference = RunMoves (type, x, ToggleSchedule(), 1);
        for (size_t block : { (size_t) 37, (size_t) 256, (size_t) 512, (size_t) 4096 })
        {
            const std::vector<float> y = RunMoves (type, x, ToggleSchedule(), block);
            size_t first = 0;
            while (first < x.size() && y[first] == reference[first])
                ++first;
            EXPECT_EQ (first, x.size()) << "type " << type << " block " << block << ": first difference";
        }
    }
}
