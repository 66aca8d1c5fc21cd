// The engine container driven only through its records and its dispatcher,
// as the plug-in shell drives it.

#include "rest_test_util.h"

#include "dsp/BandLimitDesign.h"
#include "dsp/BandLimitFilter.h"
#include "dsp/SpectData.h"
#include "dsp/VmLog.h"
#include "restoration/BandLimitComplement.h"
#include "restoration/DeBuzzFx.h"
#include "restoration/HumBuzz.h"
#include "restoration/HumNotchBank.h"
#include "restoration/RestFx.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>

using namespace resttest;

namespace
{
// Collects log lines while alive.
class LogCapture
{
public:
    explicit LogCapture (int level) : savedLevel (VmLogGetLevel())
    {
        VmLogSetLevel (level);
        VmLogSetWriter (&LogCapture::write, this);
    }
    ~LogCapture()
    {
        VmLogSetWriter (nullptr, nullptr);
        VmLogSetLevel (savedLevel);
    }
    int Count (const std::string& text) const
    {
        int n = 0;
        for (const std::string& line : lines)
            if (line.find (text) != std::string::npos)
                ++n;
        return n;
    }
    std::vector<std::string> lines;

private:
    static void write (void* context, int, const char* line)
    {
        static_cast<LogCapture*> (context)->lines.push_back (line);
    }
    int savedLevel;
};

VmfxContext* MakeContext (VmRestC& c, float fs, int in, int out)
{
    VmfxContext* context = c.InitContext();
    context->sampRate = fs;
    context->numIn = in;
    context->numOut = out;
    return context;
}
} // namespace

// ---------------------------------------------------------------------------
// Creation and records

TEST (VmRestCCreate, RefusesWhatTheContextCheckRefuses)
{
    struct Case
    {
        float fs;
        int in;
        int out;
        bool accepted;
    };
    const Case cases[] = {
        { 48000.0f, 2, 2, true },  { 192000.0f, 2, 2, true }, { 44100.0f, 1, 1, true },
        { 48000.0f, 3, 2, false }, { 48000.0f, 2, 3, false }, { 192001.0f, 2, 2, false },
        { 48000.0f, 0, 2, false },
    };
    LogCapture log (VM_LOG_NONE);
    for (const Case& k : cases)
    {
        VmRestC c;
        VmfxContext* context = MakeContext (c, k.fs, k.in, k.out);
        const bool ok = c.CreateEffect (context);
        EXPECT_EQ (ok, k.accepted) << k.fs << " Hz, " << k.in << " in, " << k.out << " out";
        if (ok)
        {
            EXPECT_EQ (c.GetContext(), context);
            ASSERT_NE (c.GetChain(), nullptr);
            EXPECT_EQ (c.GetChain()->GetChannels(), k.in);
        }
        else
        {
            EXPECT_EQ (c.GetEffect(), nullptr);
            EXPECT_EQ (c.GetContext(), nullptr);
            delete context;
        }
    }
}

TEST (VmRestCCreate, RefusalKeepsAChainAlreadyBuilt)
{
    LogCapture log (VM_LOG_NONE);
    VmRestC c;
    ASSERT_TRUE (c.CreateEffect (MakeContext (c, 48000.0f, 2, 2)));
    Fx* chain = c.GetEffect();
    VmfxContext* bad = MakeContext (c, 48000.0f, 4, 2);
    EXPECT_FALSE (c.CreateEffect (bad));
    delete bad;
    EXPECT_EQ (c.GetEffect(), chain);
    EXPECT_EQ (c.GetContext()->numIn, 2);
}

TEST (VmRestCCreate, SecondCreateReplacesTheChainAndRelinksTheRecords)
{
    VmRestC c;
    ASSERT_TRUE (c.CreateEffect (MakeContext (c, 48000.0f, 2, 2)));
    c.GetParam (RecHumFreq)->SetValue (50.0f);
    ASSERT_TRUE (c.CreateEffect (MakeContext (c, 44100.0f, 1, 1)));
    RestFx* chain = c.GetChain();
    ASSERT_NE (chain, nullptr);
    EXPECT_EQ (chain->GetChannels(), 1);
    EXPECT_EQ (chain->GetSampleRate(), 44100.0f);
    EXPECT_EQ (c.GetContext()->sampRate, 44100.0f);
    EXPECT_EQ (c.GetParam (RecTarvexEnable)->GetTarget(), &chain->humEnable);
    EXPECT_EQ (c.GetParam (RecHumFreq)->GetTarget(), &chain->GetHumBuzz()->humFrequency);
    EXPECT_EQ (c.GetParam (RecHumFreq)->GetValue(), 60.0f);

    // The context the container holds may be passed again.
    ASSERT_TRUE (c.CreateEffect (c.GetContext()));
    EXPECT_EQ (c.GetContext()->sampRate, 44100.0f);
    EXPECT_EQ (c.GetChain()->GetChannels(), 1);
}

TEST (VmRestCRecords, FrameAndHumRoadAsTabled)
{
    struct Row
    {
        const char* name;
        float min, max, def;
        const FxUIParamType* type;
        int flags;
    };
    const Row table[VMRESTC_FILLED_RECORDS] = {
        { "Enable", 0, 1, 1, &OnOffType, 4 },
        { "Gain", -12, 12, 0, &DbType, 0 },
        { "Mon gain", -12, 12, 0, &DbType, 0 },
        { "Tarvex Enable", 0, 1, 0, &OnOffType, 4 },
        { "Tarvex mon", 0, 1, 0, &OnOffType, 4 },
        { "Hum enable", 0, 1, 0, &OnOffType, 4 },
        { "Hum freq", 20, 200, 60, &HzFineType, 0 },
        { "Hum #harm", 1, 10, 1, &CountType, 4 },
        { "Hum width", 0.05f, 0.2f, 0.1f, &OctaveType, 1 },
        { "Buzz enable", 0, 1, 0, &OnOffType, 4 },
        { "Buzz freq", 20, 200, 60, &HzFineType, 0 },
        { "Buzz width", 10, 100, 40, &HzType, 1 },
        { "BW Lo Enable", 0, 1, 0, &OnOffType, 4 },
        { "BW Lo Freq", 20, 20000, 8000, &FreqType, 1 },
        { "BW Hi Enable", 0, 1, 0, &OnOffType, 4 },
        { "BW Hi Freq", 20, 20000, 40, &FreqType, 1 },
        { "Tarvex gain", -12, 12, 0, &DbType, 0 },
        { "Tarvex mon gain", -12, 12, 0, &DbType, 0 },
    };
    VmRestC c;
    ASSERT_TRUE (c.CreateEffect (MakeContext (c, 48000.0f, 2, 2)));
    EXPECT_EQ (c.NumParams(), 157);
    RestFx* chain = c.GetChain();
    HumBuzz* hb = chain->GetHumBuzz();
    const FxParam* targets[VMRESTC_FILLED_RECORDS] = {
        &chain->enable,       &chain->gain,          &chain->monGain,        &chain->humEnable,
        &chain->humMonitor,   &hb->humEnable,        &hb->humFrequency,      &hb->harmonics,
        &hb->humWidth,        &hb->buzzEnable,       &hb->buzzFrequency,     &hb->buzzWidth,
        &hb->lowpassEnable,   &hb->lowpassCutoff,    &hb->highpassEnable,    &hb->highpassCutoff,
        &hb->outputGain,      &hb->monitorGain,
    };
    for (int i = 0; i < VMRESTC_FILLED_RECORDS; ++i)
    {
        const FxUIParam* p = c.GetParam (i);
        SCOPED_TRACE (table[i].name);
        EXPECT_STREQ (p->GetNameText(), table[i].name);
        EXPECT_EQ (p->GetMin(), table[i].min);
        EXPECT_EQ (p->GetMax(), table[i].max);
        EXPECT_EQ (p->GetDefault(), table[i].def);
        EXPECT_EQ (p->GetValue(), table[i].def);
        EXPECT_EQ (p->GetType(), table[i].type);
        EXPECT_EQ (p->GetFlags(), table[i].flags);
        EXPECT_EQ (p->GetPickupState(), FXUI_PICKUP_FOLLOWING);
        EXPECT_EQ (p->GetPower(), 1.0f);
        EXPECT_EQ (p->GetTarget(), targets[i]);
    }
    // The stages whose records follow are not part of this build.
    for (int i = VMRESTC_FILLED_RECORDS; i < c.NumParams(); ++i)
    {
        const FxUIParam* p = c.GetParam (i);
        EXPECT_STREQ (p->GetNameText(), "") << i;
        EXPECT_EQ (p->GetType(), nullptr) << i;
        EXPECT_EQ (p->GetTarget(), nullptr) << i;
    }
    char text[FX_UI_TEXT_SIZE];
    EXPECT_STREQ (c.GetParam (RecHumFreq)->GetText (text), "60.000 Hz");
    EXPECT_STREQ (c.GetParam (RecLoFreq)->GetText (text), "8.00 kHz");
    EXPECT_STREQ (c.GetParam (RecTarvexEnable)->GetText (text), "Off");
    EXPECT_EQ (c.GetLatency(), 0);
    EXPECT_EQ (c.QueryInt(), 0);
    EXPECT_FALSE (c.QueryFlag());
    for (int k = 0; k < VMRESTC_LEARNED_FLOORS; ++k)
        EXPECT_EQ (c.GetLearnedFloors()[k], -160.0f);
}

TEST (VmRestCRecords, HostParameterZeroSwitchesTheHumStage)
{
    Engine e (48000.0f, 2);
    ASSERT_TRUE (e.created);
    const Signal in = e.Spread (Channel (1024, 0.25f));
    e.Set (RecTarvexEnable, 1.0f);
    e.Run (in, 256);
    EXPECT_TRUE (e.container.GetChain()->IsHumStageOn());
    // Normalised values map through the record: 0.4 rounds to Off.
    e.container.GetParam (RecTarvexEnable)->SetValue (e.container.GetParam (RecTarvexEnable)->FromNormalized (0.4f));
    e.Run (in, 256);
    EXPECT_FALSE (e.container.GetChain()->IsHumStageOn());
}

// ---------------------------------------------------------------------------
// Dispatcher

TEST (VmRestCDispatcher, WithoutAChainLogsAndReturnsZero)
{
    VmRestC c;
    VmRestOutputLevels levels = { 1.0f, 2.0f, 7 };
    {
        LogCapture log (VM_LOG_INFO);
        EXPECT_EQ (c.Dispatcher (OpGetOutputLevels, 0, 0, &levels, nullptr), 0);
        EXPECT_EQ (c.Dispatcher (OpGetAnalyserSpect, 0, 0, &levels, nullptr), 0);
        EXPECT_EQ (log.Count ("Dispatcher: m_fx is NULL"), 2);
    }
    EXPECT_EQ (levels.valid, 7);
    ASSERT_TRUE (c.CreateEffect (MakeContext (c, 48000.0f, 2, 2)));
    c.DeleteEffect();
    {
        LogCapture log (VM_LOG_INFO);
        EXPECT_EQ (c.Dispatcher (OpSetAnalyserMode, 1, 1, nullptr, nullptr), 0);
        EXPECT_EQ (log.Count ("Dispatcher: m_fx is NULL"), 1);
    }
    {
        LogCapture log (VM_LOG_ERROR);
        EXPECT_EQ (c.Dispatcher (OpGetOutputLevels, 0, 0, &levels, nullptr), 0);
        EXPECT_EQ (log.Count ("m_fx"), 0);
    }
}

TEST (VmRestCDispatcher, OutputLevelsAreReadAndReset)
{
    Engine e (48000.0f, 2);
    Signal in (2);
    in[0] = MakeTones ({ { 1000.0, 0.5, 0.0 } }, 48000.0, 4800);
    in[1] = MakeTones ({ { 1000.0, 0.25, 0.0 } }, 48000.0, 4800);
    e.Run (in, 480);
    VmRestOutputLevels levels = {};
    EXPECT_EQ (e.container.Dispatcher (OpGetOutputLevels, 0, 0, &levels, nullptr), 0);
    EXPECT_EQ (levels.valid, 1);
    EXPECT_NEAR (levels.left, -6.02, 0.01);
    EXPECT_NEAR (levels.right, -12.04, 0.01);
    e.container.Dispatcher (OpGetOutputLevels, 0, 0, &levels, nullptr);
    EXPECT_EQ (levels.valid, 0);
    EXPECT_EQ (levels.left, -144.0f);
    EXPECT_EQ (levels.right, -144.0f);

    // While the master is off nothing is metered.
    e.Set (RecEnable, 0.0f);
    e.Run (in, 480);
    e.container.Dispatcher (OpGetOutputLevels, 0, 0, &levels, nullptr);
    e.Run (in, 480);
    e.container.Dispatcher (OpGetOutputLevels, 0, 0, &levels, nullptr);
    EXPECT_EQ (levels.valid, 0);
}

TEST (VmRestCDispatcher, MonoChainReportsOneLevelTwice)
{
    Engine e (44100.0f, 1);
    e.Run (Signal (1, MakeTones ({ { 500.0, 0.1, 0.0 } }, 44100.0, 4410)), 512);
    VmRestOutputLevels levels = {};
    e.container.Dispatcher (OpGetOutputLevels, 0, 0, &levels, nullptr);
    EXPECT_EQ (levels.valid, 1);
    EXPECT_NEAR (levels.left, -20.0, 0.01);
    EXPECT_EQ (levels.left, levels.right);
}

TEST (VmRestCDispatcher, AnalyserSizeFollowsTheRate)
{
    const struct
    {
        float fs;
        int fft;
    } cases[] = { { 8000.0f, 8192 },   { 22050.0f, 16384 }, { 44100.0f, 32768 }, { 48000.0f, 32768 },
                  { 96000.0f, 65536 }, { 176400.0f, 131072 }, { 192000.0f, 131072 } };
    for (const auto& k : cases)
    {
        Engine e (k.fs, 2);
        SpectDataSize size = { -1, -1 };
        EXPECT_EQ (e.container.Dispatcher (OpGetAnalyserSize, 0, 0, &size, nullptr), 0);
        EXPECT_EQ (size.fftSize, k.fft) << k.fs;
        EXPECT_EQ (size.rows, 1);
    }
}

TEST (VmRestCDispatcher, AnalyserModeSetsBothFlags)
{
    Engine e (48000.0f, 2);
    RestFx* chain = e.container.GetChain();
    EXPECT_FALSE (chain->IsAnalyserOn());
    EXPECT_TRUE (chain->IsAnalyserBeforeHum());
    e.container.Dispatcher (OpSetAnalyserMode, 1, 0, nullptr, nullptr);
    EXPECT_TRUE (chain->IsAnalyserOn());
    EXPECT_FALSE (chain->IsAnalyserBeforeHum());
    // Only the low 32 bits of the value count.
    e.container.Dispatcher (OpSetAnalyserMode, 1, (int64_t) 1 << 32, nullptr, nullptr);
    EXPECT_FALSE (chain->IsAnalyserBeforeHum());
    e.container.Dispatcher (OpSetAnalyserMode, 1, 1, nullptr, nullptr);
    EXPECT_TRUE (chain->IsAnalyserBeforeHum());
    e.container.Dispatcher (OpSetAnalyserMode, 0, 1, nullptr, nullptr);
    EXPECT_FALSE (chain->IsAnalyserOn());
}

TEST (VmRestCDispatcher, SpectrumOnceWhenReadyAndNeverPastTheCapacity)
{
    Engine e (48000.0f, 2);
    const int fft = 32768;
    const int bins = fft / 2 + 1;
    // A tone centred on bin 683.
    const double f = 683.0 * 48000.0 / fft;
    e.Set (RecTarvexEnable, 1.0f);
    e.container.Dispatcher (OpSetAnalyserMode, 1, 1, nullptr, nullptr);
    const Channel x = MakeTones ({ { f, 0.5, 0.0 } }, 48000.0, 3 * fft / 2);
    const int64_t firstPart = fft / 2 + 1024;
    e.Run (e.Spread (Channel (x.begin(), x.begin() + firstPart)), 512);

    const float sentinel = 12345.0f;
    std::vector<float> row ((size_t) bins + 16, sentinel);
    float* rows[1] = { row.data() };

    // Without a capacity nothing is copied, and the spectrum stays ready.
    EXPECT_EQ (e.container.Dispatcher (OpGetAnalyserSpect, 0, 0, rows, nullptr), 0);
    EXPECT_EQ (row[0], sentinel);

    // A caller with a stale, smaller size gets no more than it holds.
    int count = 100;
    EXPECT_EQ (e.container.Dispatcher (OpGetAnalyserSpect, 0, 0, rows, &count), 1);
    EXPECT_EQ (count, 100);
    EXPECT_NE (row[99], sentinel);
    for (size_t i = 100; i < row.size(); ++i)
        ASSERT_EQ (row[i], sentinel) << i;
    count = 100;
    EXPECT_EQ (e.container.Dispatcher (OpGetAnalyserSpect, 0, 0, rows, &count), 0);
    EXPECT_EQ (count, 0);

    // The next spectrum of a full window, read whole: the tone's bin holds A^2.
    e.Run (e.Spread (Channel (x.begin() + firstPart, x.end())), 512);
    count = (int) row.size();
    EXPECT_EQ (e.container.Dispatcher (OpGetAnalyserSpect, 0, 0, rows, &count), 1);
    EXPECT_EQ (count, bins);
    EXPECT_EQ (row[(size_t) bins], sentinel);
    EXPECT_NEAR (row[683], 0.25, 0.005);
    EXPECT_LT (row[600], 1e-6);
    count = (int) row.size();
    EXPECT_EQ (e.container.Dispatcher (OpGetAnalyserSpect, 0, 0, rows, &count), 0);
}

TEST (VmRestCDispatcher, OtherOpcodesDoNothing)
{
    Engine e (48000.0f, 2);
    for (int op : { 120, 122, 123, 124, 125, 126, 127, 128, 129, 133, 134, 135, -1 })
    {
        unsigned char out[64];
        memset (out, 0xA5, sizeof out);
        int count = 4;
        void* rows[2] = { out, out + 32 };
        EXPECT_EQ (e.container.Dispatcher (op, 0, 0, op >= 127 && op <= 129 ? (void*) rows : (void*) out, &count), 0)
            << op;
        for (unsigned char b : out)
            ASSERT_EQ (b, 0xA5) << op;
        EXPECT_EQ (count, 4) << op;
    }
}

// Readers on the editor's thread while the audio thread processes: levels
// and spectra cross threads without a data race.
TEST (VmRestCDispatcherThreads, LevelsAndSpectrumWhileProcessing)
{
    Engine e (48000.0f, 2);
    e.Set (RecTarvexEnable, 1.0f);
    e.Set (RecHumEnable, 1.0f);
    e.container.Dispatcher (OpSetAnalyserMode, 1, 1, nullptr, nullptr);
    SpectDataSize size = {};
    e.container.Dispatcher (OpGetAnalyserSize, 0, 0, &size, nullptr);
    std::vector<float> row ((size_t) size.fftSize / 2 + 1);

    std::atomic<bool> done { false };
    int spectra = 0;
    int valid = 0;
    std::thread reader ([&] {
        float* rows[1] = { row.data() };
        while (! done.load())
        {
            VmRestOutputLevels levels;
            e.container.Dispatcher (OpGetOutputLevels, 0, 0, &levels, nullptr);
            valid += levels.valid;
            int count = (int) row.size();
            spectra += e.container.Dispatcher (OpGetAnalyserSpect, 0, 0, rows, &count);
            e.container.Dispatcher (OpSetAnalyserMode, 1, spectra % 2, nullptr, nullptr);
            std::this_thread::yield();
        }
    });
    const Channel tone = MakeTones ({ { 440.0, 0.3, 0.0 }, { 60.0, 0.1, 0.0 } }, 48000.0, 480);
    for (int block = 0; block < 400; ++block)
        e.Run (e.Spread (tone), 480);
    done.store (true);
    reader.join();
    EXPECT_GT (spectra, 0);
    EXPECT_GT (valid, 0);
}

// ---------------------------------------------------------------------------
// Audio

TEST (VmRestCAudio, FreshChainPassesAudioUnchanged)
{
    for (int channels : { 1, 2 })
    {
        Engine e (48000.0f, channels);
        Signal in ((size_t) channels);
        for (int c = 0; c < channels; ++c)
            in[(size_t) c] = Noise (9000, 7u + (unsigned) c, 1.0f);
        in[0][100] = 5e-11f;   // below the meter's flush threshold
        in[0][101] = 2e-10f;
        const Signal out = e.Run (in, 333);
        for (int c = 0; c < channels; ++c)
            for (size_t i = 0; i < in[0].size(); ++i)
            {
                const float expected = (c == 0 && i == 100) ? 0.0f : in[(size_t) c][i];
                ASSERT_EQ (out[(size_t) c][i], expected) << c << " " << i;
            }
    }
}

TEST (VmRestCAudio, HumStageWithNothingEnabledIsBitExact)
{
    Engine e (44100.0f, 2);
    e.Set (RecTarvexEnable, 1.0f);
    e.Set (RecBuzzFreq, 50.0f);
    e.Set (RecBuzzWidth, 20.0f);
    const Signal in = { Noise (20000, 3, 0.8f), Noise (20000, 4, 0.8f) };
    const Signal out = e.Run (in, 512);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < in[0].size(); ++i)
            ASSERT_EQ (out[(size_t) c][i], in[(size_t) c][i]) << c << " " << i;
}

// Each harmonic of a steady hum at least 100 dB down from 1.5 s, while the
// program tone keeps its level.
TEST (VmRestCAudio, HumRemovalAtEveryRate)
{
    for (float fs : { 44100.0f, 48000.0f, 96000.0f })
        for (double f0 : { 50.0, 60.0 })
        {
            SCOPED_TRACE (std::to_string ((int) fs) + " Hz, hum " + std::to_string ((int) f0));
            Engine e (fs, 2);
            e.Set (RecTarvexEnable, 1.0f);
            e.Set (RecHumEnable, 1.0f);
            e.Set (RecHumFreq, (float) f0);
            e.Set (RecHumHarm, 10.0f);
            e.Set (RecHumWidth, 0.1f);
            const double humAmp = 0.05;
            const double toneAmp = 0.25;
            const int64_t length = (int64_t) (2.0 * fs);
            std::vector<Tone> tones = HumTones (f0, 10, humAmp);
            tones.push_back ({ 1000.0, toneAmp, 0.1 });
            Signal in = { MakeTones (tones, fs, length), MakeTones (tones, fs, length) };
            // The right channel's hum has other phases.
            std::vector<Tone> right = HumTones (f0, 10, humAmp, 1.1);
            right.push_back ({ 1000.0, toneAmp, 0.7 });
            in[1] = MakeTones (right, fs, length);
            const Signal out = e.Run (in, 512);

            const int64_t begin = (int64_t) (1.5 * fs);
            const int64_t window = (int64_t) (0.5 * fs);
            for (int c = 0; c < 2; ++c)
            {
                for (int k = 1; k <= 10; ++k)
                {
                    const double a = ToneAmplitude (out[(size_t) c].data(), begin, window, f0 * k, fs);
                    EXPECT_LT (Db (a / humAmp), -100.0) << "channel " << c << " harmonic " << k;
                }
                const double t = ToneAmplitude (out[(size_t) c].data(), begin, window, 1000.0, fs);
                EXPECT_LT (std::fabs (Db (t / toneAmp)), 0.06) << "channel " << c;
            }
        }
}

TEST (VmRestCAudio, BuzzRemovalNotchesTheTeethAndPassesBetween)
{
    const float fs = 48000.0f;
    Engine e (fs, 1);
    e.Set (RecTarvexEnable, 1.0f);
    e.Set (RecBuzzEnable, 1.0f);
    e.Set (RecBuzzFreq, 60.0f);
    e.Set (RecBuzzWidth, 40.0f);
    const int64_t length = (int64_t) fs;
    std::vector<Tone> teeth = HumTones (60.0, 20, 0.02);
    const std::vector<Tone> between = { { 90.0, 0.1, 0.2 }, { 450.0, 0.1, 0.4 }, { 1230.0, 0.1, 0.9 } };
    std::vector<Tone> all = teeth;
    all.insert (all.end(), between.begin(), between.end());
    const Signal out = e.Run (Signal (1, MakeTones (all, fs, length)), 256);
    const int64_t begin = (int64_t) (0.5 * fs);
    const int64_t window = (int64_t) (0.5 * fs);
    for (const Tone& t : teeth)
        EXPECT_LT (Db (ToneAmplitude (out[0].data(), begin, window, t.freq, fs) / t.amp), -100.0) << t.freq;
    for (const Tone& t : between)
        EXPECT_NEAR (Db (ToneAmplitude (out[0].data(), begin, window, t.freq, fs) / t.amp), 0.0, 0.01) << t.freq;
}

TEST (VmRestCAudio, BandLimitTakesTheNearestTabledCutoff)
{
    const struct
    {
        float fs;
        float freq;
    } cases[] = { { 48000.0f, 1000.0f }, { 48000.0f, 80.0f }, { 44100.0f, 12345.0f }, { 96000.0f, 20.0f } };
    for (const auto& k : cases)
    {
        Engine e (k.fs, 2);
        e.Set (RecTarvexEnable, 1.0f);
        e.Set (RecLoEnable, 1.0f);
        e.Set (RecHiEnable, 1.0f);
        e.Set (RecLoFreq, k.freq);
        e.Set (RecHiFreq, k.freq);
        e.Run (e.Spread (Channel (1024, 0.0f)), 256);
        const BandLimitFilter* bl = e.container.GetChain()->GetHumBuzz()->GetBandLimit();
        const int expected = BandLimitNearestCutoff (BandLimitTypeTable[0].design, k.freq, k.fs);
        EXPECT_EQ (bl->lowpassIndex, expected) << k.fs << " " << k.freq;
        EXPECT_EQ (bl->highpassIndex, expected) << k.fs << " " << k.freq;
    }
    // The table's semitone grid at 48000 Hz.
    Engine e (48000.0f, 1);
    e.Set (RecTarvexEnable, 1.0f);
    e.Set (RecLoFreq, 1000.0f);
    e.Run (e.Spread (Channel (256, 0.0f)), 256);
    EXPECT_EQ (e.container.GetChain()->GetHumBuzz()->GetBandLimit()->lowpassIndex, 92);
}

TEST (VmRestCAudio, BandLimitsFilterTheirBands)
{
    const float fs = 48000.0f;
    Engine e (fs, 1);
    e.Set (RecTarvexEnable, 1.0f);
    e.Set (RecLoEnable, 1.0f);
    e.Set (RecLoFreq, 4000.0f);
    e.Set (RecHiEnable, 1.0f);
    e.Set (RecHiFreq, 200.0f);
    const std::vector<Tone> tones = { { 40.0, 0.2, 0.0 }, { 1000.0, 0.2, 0.5 }, { 12000.0, 0.2, 1.0 } };
    const Signal out = e.Run (Signal (1, MakeTones (tones, fs, (int64_t) fs)), 512);
    const int64_t begin = 24000;
    const int64_t window = 24000;
    EXPECT_LT (Db (ToneAmplitude (out[0].data(), begin, window, 40.0, fs) / 0.2), -85.0);
    EXPECT_NEAR (Db (ToneAmplitude (out[0].data(), begin, window, 1000.0, fs) / 0.2), 0.0, 0.2);
    EXPECT_LT (Db (ToneAmplitude (out[0].data(), begin, window, 12000.0, fs) / 0.2), -85.0);
}

// Enabling, moving or disabling a cut-off over a tone cross-fades the old
// filter against the new one over exactly one interpolation length, without
// a click.
TEST (VmRestCAudio, BandLimitChangesCrossFadeOverTheInterpolationLength)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, float>> setup;
        RecordWrite change;   // position filled in below
        bool toneFadesOut;
    };
    const Case cases[] = {
        { "move", { { RecLoFreq, 20000 }, { RecLoEnable, 1 } }, { 0, RecLoFreq, 100 }, true },
        { "enable", { { RecLoFreq, 100 } }, { 0, RecLoEnable, 1 }, true },
        { "disable", { { RecLoFreq, 100 }, { RecLoEnable, 1 } }, { 0, RecLoEnable, 0 }, false },
    };
    for (float fs : { 44100.0f, 48000.0f })
        for (const Case& k : cases)
        {
            SCOPED_TRACE (std::string (k.name) + " at " + std::to_string ((int) fs));
            const int64_t l = fs == 44100.0f ? 441 : 480;
            const double f = 1000.0;
            const double amp = 0.5;
            Engine e (fs, 1);
            e.Set (RecTarvexEnable, 1.0f);
            for (const auto& s : k.setup)
                e.Set (s.first, s.second);
            // The change meets a zero crossing of the tone (200 cycles in).
            const int64_t at = (int64_t) (fs / 5.0f);
            RecordWrite change = k.change;
            change.position = at;
            const Channel x = MakeTones ({ { f, amp, 0.0 } }, fs, 20000);
            const Signal out = e.Run (Signal (1, x), 64, { change });
            const Channel& y = out[0];
            const double before = Db (ToneAmplitude (y.data(), at - 4410, 4410, f, fs) / amp);
            const double after = Db (ToneAmplitude (y.data(), at + l, 4410, f, fs) / amp);
            for (int64_t j = 0; j < l; ++j)
            {
                const double envelope = k.toneFadesOut ? 1.0 - (double) j / (double) l : (double) j / (double) l;
                ASSERT_LE (std::fabs (y[(size_t) (at + j)]), amp * envelope + 0.01) << j;
            }
            if (k.toneFadesOut)
            {
                EXPECT_NEAR (before, 0.0, 0.15);
                EXPECT_LT (after, -60.0);
            }
            else
            {
                EXPECT_LT (before, -60.0);
                EXPECT_NEAR (after, 0.0, 0.01);
            }
            // Half-way through, the tone is half there.
            EXPECT_NEAR (MaxAbs (y, at + l / 2 - 24, at + l / 2 + 24), 0.5 * amp, 0.1 * amp);
            const double sineStep = 2.0 * std::sin (kPi * f / fs) * amp;
            EXPECT_LE (MaxStep (y, at - 100, at + l + 100), sineStep * 1.05);
        }
}

// ---------------------------------------------------------------------------
// Switching

namespace
{
// Output of a DC input of 0.5 through a switch at sample `at`.
Channel SwitchedDc (float fs, std::vector<RecordWrite> setup, RecordWrite change, int block)
{
    Engine e (fs, 1);
    for (const RecordWrite& w : setup)
        e.Set (w.record, w.value);
    const Signal out = e.Run (Signal (1, Channel (4000, 0.5f)), block, { change });
    return out[0];
}

// The output holds `from` until at, moves linearly to `to` over exactly l
// samples, and holds `to` from then on.
void ExpectLinearFade (const Channel& y, int64_t at, int64_t l, double from, double to)
{
    for (int64_t i = at - 100; i < at; ++i)
        ASSERT_NEAR (y[(size_t) i], from, 1e-6) << i;
    for (int64_t j = 0; j < l; ++j)
        ASSERT_NEAR (y[(size_t) (at + j)], from + (to - from) * (double) j / (double) l, 5e-5) << j;
    for (int64_t i = at + l; i < (int64_t) y.size(); ++i)
        ASSERT_NEAR (y[(size_t) i], to, 1e-6) << i;
}
} // namespace

TEST (VmRestCSwitching, EverySwitchFadesOverOneSegment)
{
    const double humGain = std::pow (10.0, -12.0 / 20.0);   // "Tarvex gain" -12 dB
    for (float fs : { 44100.0f, 48000.0f })
        for (int block : { 1, 37, 256 })
        {
            SCOPED_TRACE (std::to_string ((int) fs) + " Hz, blocks of " + std::to_string (block));
            const int64_t l = fs == 44100.0f ? 441 : 480;
            const int64_t at = 1000;
            const std::vector<RecordWrite> humGainSetup = { { 0, RecTarvexGain, -12.0f } };

            // Hum stage on, then off.
            ExpectLinearFade (SwitchedDc (fs, humGainSetup, { at, RecTarvexEnable, 1.0f }, block), at, l, 0.5,
                              0.5 * humGain);
            std::vector<RecordWrite> humOn = humGainSetup;
            humOn.push_back ({ 0, RecTarvexEnable, 1.0f });
            ExpectLinearFade (SwitchedDc (fs, humOn, { at, RecTarvexEnable, 0.0f }, block), at, l, 0.5 * humGain,
                              0.5);

            // Master off over the running hum stage, then back on.
            ExpectLinearFade (SwitchedDc (fs, humOn, { at, RecEnable, 0.0f }, block), at, l, 0.5 * humGain, 0.5);
            std::vector<RecordWrite> masterOff = humOn;
            masterOff.push_back ({ 0, RecEnable, 0.0f });
            ExpectLinearFade (SwitchedDc (fs, masterOff, { at, RecEnable, 1.0f }, block), at, l, 0.5,
                              0.5 * humGain);

            // Hum monitor on: a DC input carries nothing the module removes.
            ExpectLinearFade (SwitchedDc (fs, humOn, { at, RecTarvexMon, 1.0f }, block), at, l, 0.5 * humGain,
                              0.0);
        }
}

TEST (VmRestCSwitching, ValuesArrivingDuringASegmentWaitForItsEnd)
{
    const float fs = 48000.0f;
    const int64_t l = 480;
    const int64_t at = 1000;
    Engine e (fs, 1);
    e.Set (RecTarvexGain, -12.0f);
    const double humGain = std::pow (10.0, -12.0 / 20.0);
    const double gain = std::pow (10.0, -6.0 / 20.0);
    const Signal out = e.Run (Signal (1, Channel (3000, 0.5f)), 1,
                              { { at, RecTarvexEnable, 1.0f }, { at + 100, RecGain, -6.0f } });
    const Channel& y = out[0];
    // The segment runs undisturbed. Its closing command runs in the block
    // of sample at + l, so "Gain" is taken by the next block and ramps from
    // there over one length.
    for (int64_t j = 0; j < l; ++j)
        ASSERT_NEAR (y[(size_t) (at + j)], 0.5 + (0.5 * humGain - 0.5) * (double) j / (double) l, 5e-5) << j;
    const int64_t taken = at + l + 1;
    EXPECT_NEAR (y[(size_t) (taken - 1)], 0.5 * humGain, 1e-6);
    for (int64_t j = 0; j < l; ++j)
        ASSERT_NEAR (y[(size_t) (taken + j)], 0.5 * humGain * (1.0 + (gain - 1.0) * (double) j / (double) l), 5e-5)
            << j;
    EXPECT_NEAR (y[(size_t) (taken + l)], 0.5 * humGain * gain, 1e-6);
}

// Host bypass switches "Tarvex Enable" off: with only the hum monitor on the
// output must then become the dry input, and the monitor again when the
// stage comes back.
TEST (VmRestCSwitching, BypassedHumStageGivesTheDryInputWhileMonitoring)
{
    const float fs = 48000.0f;
    const int64_t l = 480;
    Engine e (fs, 1);
    e.Set (RecTarvexEnable, 1.0f);
    e.Set (RecHumEnable, 1.0f);
    e.Set (RecHumFreq, 60.0f);
    e.Set (RecTarvexMon, 1.0f);
    const double humAmp = 0.1;
    const double toneAmp = 0.4;
    std::vector<Tone> tones = HumTones (60.0, 1, humAmp);
    tones.push_back ({ 1000.0, toneAmp, 0.0 });
    const int64_t off = 48000;
    const int64_t on = 96000;
    const Channel x = MakeTones (tones, fs, 168000);
    const Signal out = e.Run (Signal (1, x), 256, { { off, RecTarvexEnable, 0.0f }, { on, RecTarvexEnable, 1.0f } });
    const Channel& y = out[0];

    // Monitoring: the removed hum; of the program only the notch's tail.
    EXPECT_LT (Db (ToneAmplitude (y.data(), off - 24000, 24000, 1000.0, fs) / toneAmp), -30.0);
    EXPECT_NEAR (Db (ToneAmplitude (y.data(), off - 24000, 24000, 60.0, fs) / humAmp), 0.0, 0.1);
    // Bypassed: exactly the input once the segment has run, and no silence
    // on the way there.
    for (int64_t i = off + l; i < on; ++i)
        ASSERT_EQ (y[(size_t) i], x[(size_t) i]) << i;
    double energy = 0.0;
    for (int64_t i = off; i < off + l; ++i)
        energy += (double) y[(size_t) i] * y[(size_t) i];
    EXPECT_GT (std::sqrt (energy / (double) l), 0.05);
    // Back to the monitor: the program fades out within the segment.
    EXPECT_LT (Db (ToneAmplitude (y.data(), on + l, 24000, 1000.0, fs) / toneAmp), -30.0);
    EXPECT_NEAR (Db (ToneAmplitude (y.data(), on + 48000, 24000, 60.0, fs) / humAmp), 0.0, 0.1);
    // No click anywhere.
    const double bound = StepBound (tones, fs) * 1.05;
    EXPECT_LE (MaxStep (y, 1, (int64_t) y.size()), bound);
}

TEST (VmRestCSwitching, HumMonitorAloneDoesNotSilenceABypassedStage)
{
    Engine e (48000.0f, 2);
    e.Set (RecTarvexMon, 1.0f);
    const Signal in = { Noise (5000, 11, 0.5f), Noise (5000, 12, 0.5f) };
    const Signal out = e.Run (in, 128);
    EXPECT_EQ (out, in);
    EXPECT_FALSE (e.container.GetChain()->IsMonitoring());
}

// "Tarvex mon" gives what the module takes out, scaled by both monitor gains:
// the removed hum with inverted polarity, the removed buzz as it is.
TEST (VmRestCMonitor, TarvexMonCarriesWhatTheModuleRemovesScaledByItsGains)
{
    const float fs = 48000.0f;
    const double monGain = std::pow (10.0, -6.0 / 20.0) * std::pow (10.0, 3.0 / 20.0);
    std::vector<Tone> tones = HumTones (50.0, 1, 0.05);
    tones.push_back ({ 170.0 * 7, 0.05, 0.3 });   // a buzz harmonic
    tones.push_back ({ 1105.0, 0.3, 0.0 });       // program, half-way between buzz teeth
    const Channel x = MakeTones (tones, fs, 48000);

    struct Case
    {
        const char* name;
        std::vector<std::pair<int, float>> settings;
        double sign;   // monitor = sign * (input - main output) * gains
    };
    const Case cases[] = {
        { "hum", { { RecHumEnable, 1 }, { RecHumFreq, 50 } }, -1.0 },
        { "buzz", { { RecBuzzEnable, 1 }, { RecBuzzFreq, 170 } }, 1.0 },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (k.name);
        Engine plain (fs, 1);
        Engine monitored (fs, 1);
        for (Engine* e : { &plain, &monitored })
        {
            e->Set (RecTarvexEnable, 1.0f);
            e->Set (RecTarvexMonGain, -6.0f);
            e->Set (RecMonGain, 3.0f);
            for (const auto& s : k.settings)
                e->Set (s.first, s.second);
        }
        monitored.Set (RecTarvexMon, 1.0f);
        const Channel y = plain.Run (Signal (1, x), 512)[0];
        const Channel m = monitored.Run (Signal (1, x), 512)[0];
        double worst = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
            worst = std::max (worst, std::fabs (m[i] - k.sign * (x[i] - y[i]) * monGain));
        EXPECT_LT (worst, 1e-5);
        EXPECT_GT (MaxAbs (m, 24000, 48000), 0.02);
    }
}

// ---------------------------------------------------------------------------
// The steady path, pinned against the plain composition of its parts (band
// limit, notch banks, combs and gains run on their own): the wiring of the
// chain and the module must not change a sample.

namespace
{
constexpr float kPinLowpass = 9000.0f;
constexpr float kPinHighpass = 45.0f;
constexpr float kPinHum = 50.0f;
constexpr float kPinWidth = 0.12f;
constexpr float kPinBuzz = 100.0f;
constexpr float kPinBuzzWidth = 30.0f;

float DbGain (double db)
{
    return (float) std::pow (10.0, db / 20.0);
}

void PinSettings (Engine& e, bool monitor)
{
    const std::pair<int, float> settings[] = {
        { RecTarvexEnable, 1 },           { RecHumEnable, 1 },         { RecHumFreq, kPinHum },
        { RecHumHarm, 10 },               { RecHumWidth, kPinWidth },  { RecBuzzEnable, 1 },
        { RecBuzzFreq, kPinBuzz },        { RecBuzzWidth, kPinBuzzWidth }, { RecLoEnable, 1 },
        { RecLoFreq, kPinLowpass },       { RecHiEnable, 1 },          { RecHiFreq, kPinHighpass },
        { RecTarvexGain, -3 },            { RecGain, 2 },              { RecTarvexMonGain, -2 },
        { RecMonGain, 1 },                { RecTarvexMon, monitor ? 1.0f : 0.0f },
    };
    for (const auto& s : settings)
        e.Set (s.first, s.second);
}

Signal PlainComposition (float fs, const Signal& in, bool monitor)
{
    const int n = (int) in.size();
    const int length = (int) in[0].size();
    BandLimitFilter* bl = BandLimitCreate (n, fs);
    BandLimitSetLowpassFreq (bl, kPinLowpass, false);
    BandLimitSetLowpassEnable (bl, true, false);
    BandLimitSetHighpassFreq (bl, kPinHighpass, false);
    BandLimitSetHighpassEnable (bl, true, false);
    BandLimitComplement* complement = BandLimitComplementCreate (n, fs);
    BandLimitComplementSetLowpassFreq (complement, kPinLowpass, false);
    BandLimitComplementSetLowpassEnable (complement, true, false);
    BandLimitComplementSetHighpassFreq (complement, kPinHighpass, false);
    BandLimitComplementSetHighpassEnable (complement, true, false);
    HumNotchBank* removal = HumNotchBankCreate (fs, n, HUM_NOTCH_REMOVAL);
    HumNotchBank* extraction = HumNotchBankCreate (fs, n, HUM_NOTCH_EXTRACTION);
    for (HumNotchBank* bank : { removal, extraction })
    {
        HumNotchBankSetOff (bank, false, false);
        HumNotchBankSetFrequency (bank, kPinHum, false);
        HumNotchBankSetHarmonics (bank, 10, false);
        HumNotchBankSetWidth (bank, kPinWidth, false);
    }
    DeBuzzFx remover (fs, n, DEBUZZ_REMOVAL);
    DeBuzzFx extractor (fs, n, DEBUZZ_EXTRACTION);
    for (DeBuzzFx* comb : { &remover, &extractor })
    {
        FxParamPost (&comb->bypassParam, 0.0f);
        FxParamPost (&comb->frequencyParam, kPinBuzz);
        FxParamPost (&comb->widthParam, kPinBuzzWidth);
    }

    Signal w ((size_t) n, Channel ((size_t) length));
    Signal t ((size_t) n, Channel ((size_t) length));
    Signal m ((size_t) n, Channel ((size_t) length));
    Signal y ((size_t) n, Channel ((size_t) length));
    const float* x[2] = {};
    float *wp[2] = {}, *tp[2] = {}, *mp[2] = {}, *yp[2] = {};
    for (int c = 0; c < n; ++c)
    {
        x[c] = in[(size_t) c].data();
        wp[c] = w[(size_t) c].data();
        tp[c] = t[(size_t) c].data();
        mp[c] = m[(size_t) c].data();
        yp[c] = y[(size_t) c].data();
    }
    BandLimitProcess (bl, x, wp, length);
    if (! monitor)
    {
        HumNotchBankProcess (removal, wp, wp, length);
        remover.DoProcess (wp, yp, length);
        for (int c = 0; c < n; ++c)
            for (int i = 0; i < length; ++i)
                yp[c][i] = DbGain (2.0) * (DbGain (-3.0) * yp[c][i]);
    }
    else
    {
        BandLimitComplementProcess (complement, x, mp, length);
        HumNotchBankProcess (extraction, wp, tp, length);
        HumNotchBankProcess (removal, wp, wp, length);
        for (int c = 0; c < n; ++c)
            for (int i = 0; i < length; ++i)
                mp[c][i] += tp[c][i];
        extractor.DoProcess (wp, tp, length);
        for (int c = 0; c < n; ++c)
            for (int i = 0; i < length; ++i)
                yp[c][i] = DbGain (1.0) * (DbGain (-2.0) * (mp[c][i] + tp[c][i]));
    }
    for (int c = 0; c < n; ++c)
        for (int i = 0; i < length; ++i)
            if (std::fabs (yp[c][i]) < 1e-10f)
                yp[c][i] = 0.0f;
    BandLimitDestroy (bl);
    BandLimitComplementDelete (complement);
    HumNotchBankDelete (removal);
    HumNotchBankDelete (extraction);
    return y;
}
} // namespace

TEST (VmRestCSteadyPath, EqualsThePlainCompositionOfItsParts)
{
    for (float fs : { 44100.0f, 48000.0f, 96000.0f, 192000.0f })
        for (int channels : { 1, 2 })
            for (bool monitor : { false, true })
                for (int block : { 64, 333, 4096 })
                {
                    SCOPED_TRACE (std::to_string ((int) fs) + " Hz, " + std::to_string (channels) + " channels, "
                                  + (monitor ? "monitor" : "main") + ", blocks of " + std::to_string (block));
                    const int64_t length = 12000;
                    std::vector<Tone> tones = HumTones (kPinHum, 10, 0.03);
                    tones.push_back ({ 1234.5, 0.3, 0.0 });
                    tones.push_back ({ 17.0, 0.2, 0.0 });
                    tones.push_back ({ 15000.0, 0.1, 0.0 });
                    Signal in = { MakeTones (tones, fs, length), Noise (length, 77, 0.4f) };
                    in.resize ((size_t) channels);
                    Engine e (fs, channels);
                    PinSettings (e, monitor);
                    const Signal got = e.Run (in, block);
                    const Signal want = PlainComposition (fs, in, monitor);
                    for (int c = 0; c < channels; ++c)
                        ASSERT_EQ (memcmp (got[(size_t) c].data(), want[(size_t) c].data(),
                                           sizeof (float) * (size_t) length),
                                   0)
                            << "channel " << c;
                }
}

// ---------------------------------------------------------------------------
// Block splits and clicks

namespace
{
// Every switch and record 3 to 17 moved, spaced so that no change meets a
// running fade.
std::vector<RecordWrite> BusySession (int64_t spacing)
{
    const std::vector<std::pair<int, float>> moves = {
        { RecTarvexEnable, 1 },   { RecHumEnable, 1 },      { RecHumHarm, 10 },      { RecBuzzEnable, 1 },
        { RecLoEnable, 1 },       { RecHiEnable, 1 },       { RecHiFreq, 120 },      { RecLoFreq, 5000 },
        { RecHumFreq, 50 },       { RecHumWidth, 0.2f },    { RecBuzzFreq, 50 },     { RecBuzzWidth, 15 },
        { RecTarvexGain, -4 },    { RecTarvexMonGain, 5 },  { RecTarvexMon, 1 },     { RecHumHarm, 3 },
        { RecMonGain, -3 },       { RecLoFreq, 15000 },     { RecTarvexMon, 0 },     { RecGain, 4 },
        { RecHumFreq, 120 },      { RecBuzzWidth, 90 },     { RecBuzzFreq, 185 },    { RecHumWidth, 0.05f },
        { RecEnable, 0 },         { RecEnable, 1 },         { RecTarvexEnable, 0 },  { RecTarvexMon, 1 },
        { RecTarvexEnable, 1 },   { RecTarvexMon, 0 },      { RecHiEnable, 0 },      { RecLoEnable, 0 },
        { RecBuzzEnable, 0 },     { RecHumEnable, 0 },      { RecTarvexGain, 3 },    { RecGain, -2 },
    };
    std::vector<RecordWrite> writes;
    int64_t at = spacing;
    for (const auto& m : moves)
    {
        writes.push_back ({ at, m.first, m.second });
        at += spacing;
    }
    return writes;
}
} // namespace

// Writes land at the same samples whatever the split; they are spaced so that
// none arrives while a fade runs (a value that waits is taken at the next
// host block, so its timing follows the host's blocks).
TEST (VmRestCBlocks, OutputIsTheSameForAnyHostBlockSplit)
{
    for (float fs : { 44100.0f, 48000.0f, 96000.0f })
    {
        const std::vector<RecordWrite> writes = BusySession (2600);
        const int64_t length = 2600 * (int64_t) (writes.size() + 2);
        std::vector<Tone> tones = HumTones (60.0, 6, 0.05);
        tones.push_back ({ 700.0, 0.3, 0.0 });
        Signal in = { MakeTones (tones, fs, length), Noise (length, 5, 0.3f) };
        Signal reference;
        for (int block : { 4096, 256, 37, 1 })
        {
            Engine e (fs, 2);
            e.container.Dispatcher (OpSetAnalyserMode, 1, 0, nullptr, nullptr);
            const Signal out = e.Run (in, block, writes);
            if (reference.empty())
            {
                reference = out;
                continue;
            }
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (memcmp (out[(size_t) c].data(), reference[(size_t) c].data(),
                                   sizeof (float) * (size_t) length),
                           0)
                    << fs << " Hz, blocks of " << block << ", channel " << c;
        }
    }
}

// Toggling every switch and moving every host record while a sine plays
// makes no sample-to-sample step larger than the sine itself could make.
TEST (VmRestCBlocks, NoClickWhileEverythingMoves)
{
    for (float fs : { 44100.0f, 48000.0f })
    {
        const double f = 330.0;
        const double amp = 0.25;
        const std::vector<RecordWrite> writes = BusySession (1500);
        const int64_t length = 1500 * (int64_t) (writes.size() + 2);
        Engine e (fs, 2);
        const Channel x = MakeTones ({ { f, amp, 0.0 } }, fs, length);
        const Signal out = e.Run (e.Spread (x), 256, writes);
        for (int c = 0; c < 2; ++c)
        {
            const Channel& y = out[(size_t) c];
            const double peak = MaxAbs (y, 0, length);
            const double bound = 2.0 * std::sin (kPi * f / fs) * peak;
            EXPECT_LE (MaxStep (y, 1, length), bound * 1.02) << fs << " Hz, channel " << c;
            EXPECT_GT (peak, 0.5 * amp);
        }
    }
}
