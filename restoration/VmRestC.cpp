#include "restoration/VmRestC.h"

#include "dsp/AllocHooks.h"
#include "dsp/SpectData.h"
#include "dsp/VmLog.h"
#include "restoration/HumBuzz.h"
#include "restoration/RestFx.h"

#include <cstring>

namespace
{
const char* const kTag = "VmRestC";

constexpr float kLearnedFloorInitialDb = -160.0f;

struct RecordRow
{
    const char* name;
    const FxUIParamType* type;
    int flags;
    FxParam* target;
};
} // namespace

VmRestC::VmRestC()
{
    for (float& floor : learnedFloors)
        floor = kLearnedFloorInitialDb;
}

VmRestC::~VmRestC()
{
    freeSpectrumCopy();
}

RestFx* VmRestC::GetChain() const
{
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

void VmRestC::freeSpectrumCopy()
{
    DspFree (spectrumCopy);
    spectrumCopy = nullptr;
    spectrumCopyRows[0] = spectrumCopyRows[1] = nullptr;
}

void VmRestC::DeleteEffect()
{
    VmfxC::DeleteEffect();
    freeSpectrumCopy();
}

bool VmRestC::CreateEffect (VmfxContext* context)
{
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

    // A chain held before goes first, with its records' names; the context
    // survives when it is the one being passed again.
    if (m_fx != nullptr)
    {
        if (context == m_context)
            m_context = nullptr;
        DeleteEffect();
    }

    KeepContext (context);
    RestFx* chain = new RestFx (context->sampRate, context->numIn);
    m_fx = chain;
    learnDone = false;

    fillRecords (chain);

    SpectData* data = chain->GetAnalyserData();
    if (data != nullptr)
    {
        const SpectDataSize size = SpectDataGetSize (data);
        const int bins = size.fftSize / 2 + 1;
        spectrumCopy = static_cast<float*> (DspCalloc (sizeof (float) * (size_t) bins * (size_t) size.rows));
        if (spectrumCopy != nullptr)
            for (int r = 0; r < size.rows && r < 2; ++r)
                spectrumCopyRows[r] = spectrumCopy + (size_t) r * (size_t) bins;
    }

    Reset();
    return true;
}

void VmRestC::fillRecords (RestFx* chain)
{
    HumBuzz* hb = chain->GetHumBuzz();
    const RecordRow rows[VMRESTC_FILLED_RECORDS] = {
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
    };
    for (int i = 0; i < VMRESTC_FILLED_RECORDS; ++i)
    {
        GetParam (i)->Init (rows[i].name, rows[i].type, rows[i].flags, rows[i].target);
    }
}

int VmRestC::readSpectrum (float* const* rows, int* count)
{
    SpectData* data = GetChain()->GetAnalyserData();
    if (data == nullptr || rows == nullptr)
        return 0;
    if (count == nullptr)
    {
        // The caller's capacity is unknown: copying could overrun its rows.
        if (VmLogLevel >= VM_LOG_DEBUG)
            VmLogDebug (kTag, "Dispatcher: spectrum request without a capacity");
        return 0;
    }
    const SpectDataSize size = SpectDataGetSize (data);
    const int bins = size.fftSize / 2 + 1;
    const int capacity = *count;
    for (int r = 0; r < size.rows; ++r)
        if (rows[r] == nullptr)
        {
            *count = 0;
            return 0;
        }
    if (capacity >= bins)
    {
        if (! SpectDataRead (data, rows))
        {
            *count = 0;
            return 0;
        }
        *count = bins;
        return 1;
    }
    if (capacity < 1 || spectrumCopy == nullptr || ! SpectDataRead (data, spectrumCopyRows))
    {
        *count = 0;
        return 0;
    }
    for (int r = 0; r < size.rows && r < 2; ++r)
        memcpy (rows[r], spectrumCopyRows[r], sizeof (float) * (size_t) capacity);
    *count = capacity;
    return 1;
}

int VmRestC::Dispatcher (int opcode, int index, int64_t value, void* out, int* count, float)
{
    RestFx* chain = GetChain();
    if (chain == nullptr)
    {
        if (VmLogLevel >= VM_LOG_INFO)
            VmLogInfo (kTag, "Dispatcher: m_fx is NULL");
        return 0;
    }

    switch (opcode)
    {
        case OpGetOutputLevels:
        {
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
        case OpGetAnalyserSize:
        {
            SpectData* data = chain->GetAnalyserData();
            if (out == nullptr || data == nullptr)
                return 0;
            *static_cast<SpectDataSize*> (out) = SpectDataGetSize (data);
            return 0;
        }
        case OpGetAnalyserSpect:
            return readSpectrum (static_cast<float* const*> (out), count);
        case OpSetAnalyserMode:
            chain->SetAnalyserMode (index != 0, (uint32_t) value != 0);
            return 0;
        default:
            // The stages whose data the other opcodes serve are not built.
            return 0;
    }
}
