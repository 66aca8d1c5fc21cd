/*
 * Builds a restoration chain for a host context, binds the numbered parameter records to the
 * chain's cells and answers data requests through Dispatcher. CreateEffect does this in a fixed
 * order, because the records and the spectrum buffers both need a finished chain. Learn results
 * cross threads through atomics: LearnComplete stores the floors and then raises learnDone, while
 * OpGetLearnDone takes the flag and NoiseLearnChanged withdraws it. Spectrum requests go through
 * readSpectrum, which uses the copy buffers held here when the caller's rows are too short for a
 * full spectrum.
 */
#include "restoration/VmRestC.h"

#include "dsp/AllocHooks.h"
#include "dsp/MeterEvent.h"
#include "dsp/SpectData.h"
#include "dsp/VmLog.h"
#include "dsp/platform/VmPlatform.h"
#include "restoration/Denoise.h"
#include "restoration/HumBuzz.h"
#include "restoration/RestFx.h"
#include "restoration/RestGate.h"
#include "restoration/RestMenuTypes.h"

#include <cstring>

namespace
{
const char* const kTag = "VmRestC";

// Also reported for a channel the noise reducer does not have and for an index out of range.
constexpr float kLearnedFloorInitialDb = -160.0f;

// Records of the noise stage's families.
constexpr int kFloorLeftFirst = 41;
// Each start is the one before plus that family's size: 41 + 31 = 72, 72 + 31 = 103, then steps of
// 11 up to 147. The starts must agree with the counts given to fillFamily, or records would
// overlap or stay unfilled.
constexpr int kFloorRightFirst = 72;
constexpr int kThresholdScaleFirst = 103;
constexpr int kAmountScaleFirst = 114;
constexpr int kAttackScaleFirst = 125;
constexpr int kReleaseScaleFirst = 136;
constexpr int kGateRecordsFirst = 147;
// Equals kGateRecordsFirst + 8, the place of "Valdet gain" in gateRows; it moves if rows are added
// before that one.
constexpr int kGateGainRecord = 155;
// The range of the gate's output gain as the records offer it, dB.
constexpr float kGateGainLimitDb = 12.0f;

// One table line of fillRecords, holding the arguments of a record's Init. The names are literals,
// so these rows do not carry FXUI_OWNED_NAME.
struct RecordRow
{
    const char* name;
    const FxUIParamType* type;
    int flags;
    FxParam* target;
};

// This and the three readers below give different sources one signature for readSpectrum. The cast
// is unchecked, so Dispatcher must pair each reader with a source of its own type.
bool readAnalyser (void* source, float* const* rows)
{
    return SpectDataRead (static_cast<SpectData*> (source), rows);
}

bool readNoiseInput (void* source, float* const* rows)
{
    return DenoiseReadInputSpect (static_cast<Denoise*> (source), rows);
}

bool readNoiseLearn (void* source, float* const* rows)
{
    return DenoiseReadOutputSpect (static_cast<Denoise*> (source), rows);
}

bool readNoiseFloor (void* source, float* const* rows)
{
    return DenoiseReadFloorSpect (static_cast<Denoise*> (source), rows);
}

// Storage for one spectrum of size.rows rows (at most 2) of FFT size / 2 + 1
// bins; null when memory is short.
float* allocateSpectrumCopy (SpectDataSize size, float** rows)
{
    // A real transform of N points has N / 2 + 1 distinct bins, for example 1025 for 2048.
    const int bins = size.fftSize / 2 + 1;
    const int count = size.rows < 2 ? size.rows : 2;
    if (size.fftSize < 1 || count < 1)
        return nullptr;
    // Both rows lie in one block, so freeing the returned pointer frees them together. On failure
    // the row pointers are left as they were, and readSpectrum recognises a missing buffer by its
    // null first row.
    float* copy = static_cast<float*> (DspCalloc (sizeof (float) * (size_t) bins * (size_t) count));
    if (copy != nullptr)
        for (int r = 0; r < count; ++r)
            rows[r] = copy + (size_t) r * (size_t) bins;
    return copy;
}
} // namespace

VmRestC::VmRestC()
{
    // The array has no initialiser of its own, so the floors get their value here. Relaxed order
    // is enough while no other thread can see the object.
    for (std::atomic<float>& floor : learnedFloors)
        floor.store (kLearnedFloorInitialDb, std::memory_order_relaxed);
}

VmRestC::~VmRestC()
{
    freeSpectrumCopies();
}

RestFx* VmRestC::GetChain() const
{
    // Valid because CreateEffect stores a RestFx in m_fx.
    return static_cast<RestFx*> (m_fx);
}

int VmRestC::QueryInt() const
{
    return 0;
}

bool VmRestC::QueryFlag() const
{
    return false;
}

int VmRestC::GetLatency() const
{
    return latency;
}

float VmRestC::GetLearnedFloor (int k) const
{
    if (k < 0 || k >= VMRESTC_LEARNED_FLOORS)
        return kLearnedFloorInitialDb;
    // A single load says nothing about the other floors. To read a matching set after a learn, see
    // learnDone set first.
    return learnedFloors[k].load (std::memory_order_relaxed);
}

// Clears every pointer after freeing, so the destructor can run this again after DeleteEffect
// without a double free, and readSpectrum sees that no buffer is left.
void VmRestC::freeSpectrumCopies()
{
    DspFree (spectrumCopy);
    spectrumCopy = nullptr;
    spectrumCopyRows[0] = spectrumCopyRows[1] = nullptr;
    DspFree (noiseCopy);
    noiseCopy = nullptr;
    noiseCopyRows[0] = noiseCopyRows[1] = nullptr;
}

void VmRestC::DeleteEffect()
{
    VmfxC::DeleteEffect();
    // The buffers are sized for the chain just deleted; the next CreateEffect allocates new ones
    // to fit its own chain.
    freeSpectrumCopies();
}

// Checks the context, builds the new chain and tests it before touching the old one, so each
// failure return leaves the previous chain, records and buffers in place.
bool VmRestC::CreateEffect (VmfxContext* context)
{
    // The null test must come first, as the other two conditions read the context.
    if (context == nullptr || ! ContextSupported (context) || context->numIn < 1)
    {
        // The caller reports the refusal; this line says what was refused.
        if (VmLogLevel >= VM_LOG_DEBUG)
        {
            if (context == nullptr)
                VmLogDebug (kTag, "CreateEffect: no context");
            else
                VmLogDebug (kTag, "CreateEffect: unsupported context: %d in, %d out, %g Hz", context->numIn,
                            context->numOut, (double) context->sampRate);
        }
        return false;
    }

    RestFx* chain = new RestFx (context->sampRate, context->numIn);
    if (! chain->IsReady())
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (kTag, "CreateEffect: no memory for the chain at %g Hz, %d channels",
                        (double) context->sampRate, context->numIn);
        // The chain is still held only by this local pointer, so it has to be deleted here.
        delete chain;
        return false;
    }

    // A chain held before goes now, with its records' names; the context
    // survives when it is the one being passed again.
    if (m_fx != nullptr)
    {
        // DeleteEffect also deletes the context in m_context. Dropping the pointer first keeps
        // KeepContext and the new chain from being left with a freed object.
        if (context == m_context)
            m_context = nullptr;
        DeleteEffect();
    }

    KeepContext (context);
    m_fx = chain;
    // The handler gets this container back as its user pointer. Clearing learnDone afterwards
    // keeps a completion of the previous chain from being reported for the new one; the floor
    // values themselves stay until the next learn completes.
    DenoiseSetLearnCallback (chain->GetDenoise(), LearnComplete, this);
    learnDone.store (false, std::memory_order_release);

    fillRecords (chain);

    SpectData* data = chain->GetAnalyserData();
    // A failed allocation here or for noiseCopy does not fail CreateEffect. Requests whose rows
    // hold a full spectrum still work; only shorter ones are refused.
    if (data != nullptr)
        spectrumCopy = allocateSpectrumCopy (SpectDataGetSize (data), spectrumCopyRows);
    noiseCopy = allocateSpectrumCopy (DenoiseGetSpectSize (chain->GetDenoise()), noiseCopyRows);

    // Comes last, when chain, records and buffers are all in place.
    Reset();
    return true;
}

// Binds a run of numbered records to consecutive cells. Names count from 1 while records and
// targets count from 0: with first = 72 and count = 31, record 72 becomes "Floor R 1" on
// targets[0] and record 102 becomes "Floor R 31" on targets[30].
void VmRestC::fillFamily (int first, const char* pattern, int count, const FxUIParamType* type, FxParam* targets)
{
    for (int k = 1; k <= count; ++k)
    {
        char text[FX_UI_TEXT_SIZE];
        VmFormatC (text, sizeof text, pattern, k);
        const size_t length = strlen (text) + 1;
        // Each record needs its own copy, since text is reused on the next pass and gone after the
        // loop. FXUI_OWNED_NAME marks the copy as belonging to the record.
        char* name = static_cast<char*> (DspMalloc (length));
        if (name != nullptr)
        {
            memcpy (name, text, length);
            GetParam (first + k - 1)->Init (name, type, FXUI_OWNED_NAME, &targets[k - 1]);
        }
        else
        {
            if (VmLogLevel >= VM_LOG_ERROR)
                VmLogError (kTag, "no memory for the name of record %d", first + k - 1);
            // Without memory the record is still bound to its cell and only lacks a name. The flag
            // is left out because the empty name is a literal that must not be freed.
            GetParam (first + k - 1)->Init ("", type, 0, &targets[k - 1]);
        }
    }
}

// Fills all records in three runs: 0 to 40 from a table, 41 to 146 as families, 147 to 156 from a
// second table. A row's position is its record number, so inserting or moving a row renumbers
// those after it.
void VmRestC::fillRecords (RestFx* chain)
{
    // Some cells belong to these modules and others to the chain, so the records are valid only as
    // long as this chain lives.
    HumBuzz* hb = chain->GetHumBuzz();
    RestGate* gate = chain->GetGate();
    const RecordRow rows[] = {
        // 0 .. 17: the frame and the hum road.
        { "Enable", &OnOffType, FXUI_INTEGER, &chain->enable },
        { "Gain", &DbType, 0, &chain->gain },
        { "Mon gain", &DbType, 0, &chain->monGain },
        { "Tarvex Enable", &OnOffType, FXUI_INTEGER, &chain->humEnable },
        { "Tarvex mon", &OnOffType, FXUI_INTEGER, &chain->humMonitor },
        { "Hum enable", &OnOffType, FXUI_INTEGER, &hb->humEnable },
        { "Hum freq", &HzFineType, 0, &hb->humFrequency },
        { "Hum #harm", &CountType, FXUI_INTEGER, &hb->harmonics },
        { "Hum width", &OctaveType, FXUI_LOG, &hb->humWidth },
        { "Buzz enable", &OnOffType, FXUI_INTEGER, &hb->buzzEnable },
        { "Buzz freq", &HzFineType, 0, &hb->buzzFrequency },
        { "Buzz width", &HzType, FXUI_LOG, &hb->buzzWidth },
        { "BW Lo Enable", &OnOffType, FXUI_INTEGER, &hb->lowpassEnable },
        { "BW Lo Freq", &FreqType, FXUI_LOG, &hb->lowpassCutoff },
        { "BW Hi Enable", &OnOffType, FXUI_INTEGER, &hb->highpassEnable },
        { "BW Hi Freq", &FreqType, FXUI_LOG, &hb->highpassCutoff },
        { "Tarvex gain", &DbType, 0, &hb->outputGain },
        { "Tarvex mon gain", &DbType, 0, &hb->monitorGain },
        // 18 .. 40: the click module and the noise stage.
        { "Kelpon Enable", &OnOffType, FXUI_INTEGER, &chain->clickModuleEnable },
        { "Kelpon mon", &OnOffType, FXUI_INTEGER, &chain->clickMonitor },
        { "Click enable", &OnOffType, FXUI_INTEGER, &chain->clickEnable },
        { "Click thresh", &DbType, 0, &chain->clickThreshold },
        { "Click time", &MsecType, 0, &chain->clickTime },
        { "Crack enable", &OnOffType, FXUI_INTEGER, &chain->crackEnable },
        { "Crack thresh", &DbType, 0, &chain->crackThreshold },
        { "Onset bypass", &OnOffType, FXUI_INTEGER, &chain->onsetBypass },
        { "Onset thresh", &DbType, 0, &chain->onsetThreshold },
        { "Kelpon gain", &DbType, 0, &chain->clickModuleGain },
        { "Kelpon mon gain", &DbType, 0, &chain->clickMonitorGain },
        { "Sumbra enable", &OnOffType, FXUI_INTEGER, &chain->noiseEnable },
        { "Sumbra mon", &OnOffType, FXUI_INTEGER, &chain->noiseMonitor },
        { "Noise thresh", &DbType, 0, &chain->noiseThreshold },
        { "Noise amount", &DbType, 0, &chain->noiseAmount },
        { "Noise attack", &MsecPlainType, 0, &chain->noiseAttack },
        { "Noise release", &MsecPlainType, 0, &chain->noiseRelease },
        { "Noise knee", &NoiseKneeType, FXUI_INTEGER, &chain->noiseKnee },
        { "Noise learn", &OnOffType, FXUI_INTEGER, &chain->noiseLearn },
        { "Noise learn time", &LearnTimeType, FXUI_INTEGER, &chain->noiseLearnTime },
        { "Noise auto attack", &OnOffType, FXUI_INTEGER, &chain->noiseAutoAttack },
        { "Sumbra gain", &DbType, 0, &chain->noiseGain },
        { "Sumbra mon gain", &DbType, 0, &chain->noiseMonitorGain },
    };
    // The 41 rows must end just before kFloorLeftFirst; a further row would be overwritten by the
    // first floor family.
    const int count = (int) (sizeof rows / sizeof rows[0]);
    // Index of "Noise learn" in the table above, the one record given a change callback. It has to
    // follow that row if the table changes.
    const int noiseLearnRecord = 36;
    for (int i = 0; i < count; ++i)
    {
        if (i == noiseLearnRecord)
            GetParam (i)->Init (rows[i].name, rows[i].type, rows[i].flags, rows[i].target, NoiseLearnChanged, this);
        else
            GetParam (i)->Init (rows[i].name, rows[i].type, rows[i].flags, rows[i].target);
    }

    // The two floor families follow the layout of learnedFloors, left bands before right, but bind
    // to the chain's own floor cells and not to the learned copies.
    fillFamily (kFloorLeftFirst, "Floor L %d", kDenoiseBandCount, &DbType, chain->leftFloor);
    fillFamily (kFloorRightFirst, "Floor R %d", kDenoiseBandCount, &DbType, chain->rightFloor);
    fillFamily (kThresholdScaleFirst, "ThrScale %d", kRestScalePoints, &FactorType, chain->thresholdScale);
    fillFamily (kAmountScaleFirst, "AmtScale %d", kRestScalePoints, &FactorType, chain->amountScale);
    fillFamily (kAttackScaleFirst, "AttScale %d", kRestScalePoints, &FactorType, chain->attackScale);
    fillFamily (kReleaseScaleFirst, "RelScale %d", kRestScalePoints, &FactorType, chain->releaseScale);

    const RecordRow gateRows[] = {
        // 147 .. 154, then 155 and 156 once the output gain is narrowed.
        { "Valdet enable", &OnOffType, FXUI_INTEGER, &gate->enableCell },
        { "Valdet mon", &OnOffType, FXUI_INTEGER, &chain->gateMonitor },
        { "Gate thresh", &DbNegType, 0, &gate->thresholdCell },
        { "Gate ratio", &RatioType, FXUI_LOG, &gate->ratioCell },
        { "Gate att", &MsecType, FXUI_LOG, &gate->attackCell },
        { "Gate rel", &MsecPlainType, FXUI_LOG, &gate->releaseCell },
        { "Gate look", &GateLookType, FXUI_INTEGER, &chain->gateLook },
        { "Gate knee", &GateKneeType, FXUI_INTEGER, &chain->gateKnee },
        { "Valdet gain", &DbType, 0, &gate->makeupCell },
        { "Valdet mon gain", &DbType, 0, &chain->gateMonitorGain },
    };
    const int gateCount = (int) (sizeof gateRows / sizeof gateRows[0]);
    for (int i = 0; i < gateCount; ++i)
    {
        const int record = kGateRecordsFirst + i;
        // Narrows the cell itself to -12 .. 12 dB before Init binds it. DbType is shared with many
        // other records and stays as it is.
        if (record == kGateGainRecord)
        {
            // Value and default stay; only the range is narrowed.
            gate->makeupCell.min = -kGateGainLimitDb;
            gate->makeupCell.max = kGateGainLimitDb;
        }
        GetParam (record)->Init (gateRows[i].name, gateRows[i].type, gateRows[i].flags, gateRows[i].target);
    }
}

// Takes the floors from the noise reducer band by band: indices 0 to 30 hold the left channel, 31
// to 61 the right. With one channel the right half is set to -160 dB, so no values of an earlier
// stereo learn remain.
void VmRestC::LearnComplete (void* user)
{
    VmRestC* container = static_cast<VmRestC*> (user);
    if (VmLogLevel >= VM_LOG_INFO)
        VmLogInfo (kTag, "learn completion callback");
    const RestFx* chain = container->GetChain();
    const Denoise* d = chain != nullptr ? chain->GetDenoise() : nullptr;
    // Without a chain the channel count is 0; every floor then becomes -160 dB and the flag is
    // still raised.
    const int channels = d != nullptr ? d->channels : 0;
    for (int k = 0; k < kDenoiseBandCount; ++k)
    {
        container->learnedFloors[k].store (channels >= 1 ? DenoiseGetFloor (d, 0, k) : kLearnedFloorInitialDb,
                                           std::memory_order_relaxed);
        container->learnedFloors[kDenoiseBandCount + k].store (
            channels >= 2 ? DenoiseGetFloor (d, 1, k) : kLearnedFloorInitialDb, std::memory_order_relaxed);
    }
    // The flag goes last: a reader that sees it sees the floors.
    container->learnDone.store (true, std::memory_order_release);
}

void VmRestC::NoiseLearnChanged (FxUIParam*, void* user, float value)
{
    // Only the value 0 withdraws a completion; switching learning on leaves the flag alone.
    if (value == 0.0f)
        static_cast<VmRestC*> (user)->learnDone.store (false, std::memory_order_release);
}

// Copies one spectrum into the caller's rows and returns 1, with the floats per row in *count.
// Rows that can hold all bins are filled directly. Shorter rows go through copyRows, because the
// reader is given no capacity and so cannot be told to stop early.
int VmRestC::readSpectrum (SpectDataSize size, SpectReader read, void* source, float* const* copyRows,
                           float* const* rows, int* count)
{
    if (source == nullptr || rows == nullptr)
        return 0;
    if (count == nullptr)
    {
        // The caller's capacity is unknown: copying could overrun its rows.
        if (VmLogLevel >= VM_LOG_DEBUG)
            VmLogDebug (kTag, "Dispatcher: spectrum request without a capacity");
        return 0;
    }
    const int bins = size.fftSize / 2 + 1;
    const int capacity = *count;
    // All rows are checked before anything is read, so a null row refuses the request without
    // filling the others.
    for (int r = 0; r < size.rows; ++r)
        if (rows[r] == nullptr)
        {
            *count = 0;
            return 0;
        }
    if (capacity >= bins)
    {
        if (! read (source, rows))
        {
            *count = 0;
            return 0;
        }
        *count = bins;
        return 1;
    }
    // The read stands last so that it runs only when its target exists: the copy buffers have two
    // rows at most and may be missing altogether.
    if (capacity < 1 || copyRows[0] == nullptr || size.rows > 2 || ! read (source, copyRows))
    {
        *count = 0;
        return 0;
    }
    // Keeps the lowest bins: with 1025 bins and a capacity of 512, bins 0 to 511 are delivered and
    // *count becomes 512. The three noise spectra share one copy buffer, so two such requests must
    // not run at the same time.
    for (int r = 0; r < size.rows; ++r)
        memcpy (rows[r], copyRows[r], sizeof (float) * (size_t) capacity);
    *count = capacity;
    return 1;
}

// Results travel through out and count. Only the spectrum requests return 1; the others return 0
// even when they succeed, so callers must look at the out record.
int VmRestC::Dispatcher (int opcode, int index, int64_t value, void* out, int* count, float)
{
    RestFx* chain = GetChain();
    if (chain == nullptr)
    {
        if (VmLogLevel >= VM_LOG_INFO)
            VmLogInfo (kTag, "Dispatcher: m_fx is NULL");
        return 0;
    }

    Denoise* denoise = chain->GetDenoise();
    switch (opcode)
    {
        case OpGetOutputLevels:
        {
            // Tested before the levels are fetched, since reading resets them and a request
            // without a record would lose the measurement.
            if (out == nullptr)
                return 0;
            VmRestOutputLevels* levels = static_cast<VmRestOutputLevels*> (out);
            float left = 0.0f;
            float right = 0.0f;
            const int valid = chain->GetOutputLevels (&left, &right);
            levels->left = left;
            levels->right = right;
            levels->valid = valid;
            return 0;
        }
        case OpGetGateLevels:
        case OpGetGateGain:
        {
            if (out == nullptr)
                return 0;
            VmRestLevelRange* range = static_cast<VmRestLevelRange*> (out);
            float low = 0.0f;
            float high = 0.0f;
            // Both requests fill the same record and differ only in the source, the gate's
            // detector or its gain.
            const bool valid = opcode == OpGetGateLevels ? DynCFxGetDetectorLevels (chain->GetGate(), &low, &high)
                                                         : DynCFxGetGainLevels (chain->GetGate(), &low, &high);
            if (valid)
            {
                range->min = low;
                range->max = high;
            }
            // Written in either case, so a caller can tell fresh values from the untouched min and
            // max.
            range->valid = valid ? 1 : 0;
            return 0;
        }
        case OpReadLevelEvents:
        case OpReadGateEvents:
        {
            if (count == nullptr)
                return 0;
            // A zero count tells the caller that no events arrived; the queue is not read, so its
            // events are kept.
            if (out == nullptr)
            {
                *count = 0;
                return 0;
            }
            MeterQueueSet* queues = opcode == OpReadLevelEvents ? chain->GetLevelQueues() : chain->GetGateQueues();
            // Here count works both ways: the capacity of out on entry, the number of events
            // copied on return.
            MeterQueueRead (queues, index, static_cast<MeterEvent*> (out), count);
            return 0;
        }
        case OpGetNoiseSpectSize:
            if (out == nullptr)
                return 0;
            *static_cast<SpectDataSize*> (out) = DenoiseGetSpectSize (denoise);
            return 0;
        case OpGetNoiseInputSpect:
            // The three noise requests differ only in the reader; size, source and copy buffer are
            // the same.
            return readSpectrum (DenoiseGetSpectSize (denoise), readNoiseInput, denoise, noiseCopyRows,
                                 static_cast<float* const*> (out), count);
        case OpGetNoiseLearnSpect:
            return readSpectrum (DenoiseGetSpectSize (denoise), readNoiseLearn, denoise, noiseCopyRows,
                                 static_cast<float* const*> (out), count);
        case OpGetNoiseFloorSpect:
            return readSpectrum (DenoiseGetSpectSize (denoise), readNoiseFloor, denoise, noiseCopyRows,
                                 static_cast<float* const*> (out), count);
        case OpGetAnalyserSize:
        {
            SpectData* data = chain->GetAnalyserData();
            // The analyser data can be absent, unlike the noise reducer, which is used without a
            // test.
            if (out == nullptr || data == nullptr)
                return 0;
            *static_cast<SpectDataSize*> (out) = SpectDataGetSize (data);
            return 0;
        }
        case OpGetAnalyserSpect:
        {
            SpectData* data = chain->GetAnalyserData();
            if (data == nullptr)
                return 0;
            return readSpectrum (SpectDataGetSize (data), readAnalyser, data, spectrumCopyRows,
                                 static_cast<float* const*> (out), count);
        }
        case OpSetAnalyserMode:
            // Only the low 32 bits of value count, so a value of 2^32 reads as 0.
            chain->SetAnalyserMode (index != 0, (uint32_t) value != 0);
            return 0;
        case OpGetLearnDone:
            // Without an out record the flag stays, so no completion is lost.
            if (out == nullptr)
                return 0;
            *static_cast<int*> (out) = learnDone.exchange (false, std::memory_order_acq_rel) ? 1 : 0;
            return 0;
        case OpGetLearnedFloor:
            // An index out of range leaves out unwritten, while GetLearnedFloor returns -160 dB
            // for it.
            if (out != nullptr && index >= 0 && index < VMRESTC_LEARNED_FLOORS)
                *static_cast<float*> (out) = learnedFloors[index].load (std::memory_order_relaxed);
            return 0;
        default:
            return 0;
    }
}
