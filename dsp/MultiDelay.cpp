/*
 * Delays each channel by whole samples through a power-of-two ring, and hides a change of delay
 * behind a fade out and a fade in. Setting a delay only records a request; DelayChannelProcess
 * picks it up at the start of a call, works through the running change sample by sample, then
 * gives the rest of the block to the steady path. MultiDelay applies the same calls to an array of
 * independent channels. At a steady delay of 0 the ring is bypassed, so leaving that state needs
 * its contents cleared.
 */
#include "dsp/MultiDelay.h"

#include "dsp/AllocHooks.h"

#include <algorithm>
#include <cstring>

namespace
{
void zeroBuffer (DelayChannel* dc)
{
    memset (dc->buffer, 0, (size_t) dc->size * sizeof (float));
}

void jumpTo (DelayChannel* dc, int64_t delay)
{
    dc->delay = delay;
    // The mask also wraps negative differences: with size 8, writePos 3 and delay 5, -2 & 7 gives
    // slot 6.
    dc->readPos = (dc->writePos - delay) & dc->mask;
}

float writeAndRead (DelayChannel* dc, float x)
{
    // Writing before reading makes delay 0 return x itself. The ring is larger than maxDelay, so
    // the write can't destroy a sample that is still to be read.
    dc->buffer[dc->writePos] = x;
    const float y = dc->buffer[(dc->writePos - dc->delay) & dc->mask];
    dc->writePos = (dc->writePos + 1) & dc->mask;
    dc->readPos = (dc->writePos - dc->delay) & dc->mask;
    return y;
}

// Steady run of n samples at the current delay.
void runSteady (DelayChannel* dc, const float* in, float* out, int64_t n)
{
    if (dc->delay == 0)
    {
        if (in != out)
            memmove (out, in, (size_t) n * sizeof (float));
        return;
    }
    for (int64_t i = 0; i < n; ++i)
        out[i] = writeAndRead (dc, in[i]);
}
} // namespace

bool DelayChannelInit (DelayChannel* dc, int64_t maxDelay)
{
    // Leaves the channel steady at delay 0 with a null buffer, so it can be freed even after an
    // early failure. A channel that already owns a buffer must release it first, or the pointer is
    // lost.
    memset (dc, 0, sizeof (DelayChannel));
    dc->maxDelay = std::max<int64_t> (1, maxDelay);
    if (dc->maxDelay >= kDelayMaxBufferSize)
        return false;
    int64_t size = 1;
    // The size must exceed maxDelay: 1000 gives 1024, but 1024 gives 2048. The limit above keeps
    // it at 2^30 or less, which fits an int.
    while (size <= dc->maxDelay)
        size <<= 1;
    dc->size = (int) size;
    dc->mask = dc->size - 1;
    dc->fadeLength = kDelayDefaultFadeLength;
    dc->changeFadeLength = kDelayDefaultFadeLength;
    dc->buffer = static_cast<float*> (DspCalloc ((size_t) dc->size * sizeof (float)));
    return dc->buffer != nullptr;
}

DelayChannel* DelayChannelCreate (int64_t maxDelay)
{
    DelayChannel* dc = static_cast<DelayChannel*> (DspCalloc (sizeof (DelayChannel)));
    if (dc == nullptr)
        return nullptr;
    if (!DelayChannelInit (dc, maxDelay))
    {
        DelayChannelFree (dc);
        return nullptr;
    }
    return dc;
}

void DelayChannelFreeBuffer (DelayChannel* dc)
{
    if (dc == nullptr)
        return;
    DspFree (dc->buffer);
    dc->buffer = nullptr;
}

void DelayChannelFree (DelayChannel* dc)
{
    DelayChannelFreeBuffer (dc);
    DspFree (dc);
}

void DelayChannelSetDelay (DelayChannel* dc, int64_t delay, bool fade)
{
    dc->pendingDelay = delay < 0 ? dc->maxDelay : std::min (dc->maxDelay, delay);
    dc->pendingFade = fade ? 1 : 0;
    dc->changePending = 1;
}

void DelayChannelSetFadeLength (DelayChannel* dc, int64_t samples)
{
    dc->fadeLength = std::min (kDelayMaxFadeLength, std::max<int64_t> (0, samples));
}

void DelayChannelApplyPending (DelayChannel* dc)
{
    // The request stays pending while a change runs, so the target and gain of that change are not
    // disturbed.
    if (dc->changeLeft != 0 || !dc->changePending)
        return;
    dc->changePending = 0;
    if (dc->pendingDelay == dc->delay)
        return;

    if (!dc->pendingFade || dc->fadeLength == 0)
    {
        // At delay 0 the line is not written, so what it holds is old audio.
        if (dc->delay == 0)
            zeroBuffer (dc);
        jumpTo (dc, dc->pendingDelay);
        return;
    }

    dc->changeFadeLength = dc->fadeLength;
    // The first half fades out and the second fades in: a fade length of 256 gives 512 samples and
    // a gain step of 1/256.
    dc->changeLeft = 2 * dc->changeFadeLength;
    dc->targetDelay = dc->pendingDelay;
    dc->fadeGain = 1.0f;
    dc->fadeStep = (float) (1.0 / (double) dc->changeFadeLength);
    dc->startedFromZero = dc->delay == 0 ? 1 : 0;
}

void DelayChannelProcess (DelayChannel* dc, const float* in, float* out, int64_t n)
{
    // Requests are examined once per call, so one that was waiting for a change that ends inside
    // this block starts with the next block.
    DelayChannelApplyPending (dc);

    const int64_t fadeLength = dc->changeFadeLength;
    int64_t i = 0;
    while (i < n && dc->changeLeft > 0)
    {
        // The input is read before out[i] is written, which in-place processing needs.
        const float x = in[i];
        if (dc->changeLeft > fadeLength)
        {
            out[i] = writeAndRead (dc, x) * dc->fadeGain;
            dc->fadeGain -= dc->fadeStep;
            // The jump falls where the gain reaches 0. With fade length 4 the gains are 1, 0.75,
            // 0.5, 0.25, then after the jump 0, 0.25, 0.5, 0.75, and steady output follows.
            if (--dc->changeLeft == fadeLength)
            {
                jumpTo (dc, dc->targetDelay);
                // The fade out has been writing input into the line; clearing it keeps those
                // samples from coming out again at the new delay.
                if (dc->startedFromZero)
                    zeroBuffer (dc);
            }
        }
        else
        {
            // After a start from delay 0 the line was empty: the input is
            // faded in, so the delayed signal rises once it comes out.
            if (dc->startedFromZero)
                out[i] = writeAndRead (dc, x * dc->fadeGain);
            else
                out[i] = writeAndRead (dc, x) * dc->fadeGain;
            dc->fadeGain += dc->fadeStep;
            --dc->changeLeft;
        }
        ++i;
    }
    if (i < n)
        runSteady (dc, in + i, out + i, n - i);
}

void DelayChannelClear (DelayChannel* dc)
{
    // A running or pending change is kept, so a fade goes on over the emptied line.
    zeroBuffer (dc);
}

MultiDelay* MultiDelayCreate (int channels, int64_t maxDelay)
{
    MultiDelay* md = static_cast<MultiDelay*> (DspCalloc (sizeof (MultiDelay)));
    if (md == nullptr)
        return nullptr;
    md->channels = std::max (0, channels);
    // At least one line is allocated, so zero channels doesn't become a request for zero bytes.
    md->lines = static_cast<DelayChannel*> (DspCalloc ((size_t) std::max (1, md->channels) * sizeof (DelayChannel)));
    if (md->lines == nullptr)
    {
        MultiDelayDestroy (md);
        return nullptr;
    }
    for (int ch = 0; ch < md->channels; ++ch)
    {
        if (!DelayChannelInit (&md->lines[ch], maxDelay))
        {
            // Channels not yet initialised are still zeroed and have null buffers, so destroying
            // the whole array works at whichever channel this stops.
            MultiDelayDestroy (md);
            return nullptr;
        }
    }
    return md;
}

void MultiDelayDestroy (MultiDelay* md)
{
    if (md == nullptr)
        return;
    if (md->lines != nullptr)
    {
        for (int ch = 0; ch < md->channels; ++ch)
            DelayChannelFreeBuffer (&md->lines[ch]);
        DspFree (md->lines);
    }
    DspFree (md);
}

void MultiDelaySetDelay (MultiDelay* md, int64_t delay, bool fade)
{
    for (int ch = 0; ch < md->channels; ++ch)
        DelayChannelSetDelay (&md->lines[ch], delay, fade);
}

void MultiDelayProcess (MultiDelay* md, const float* const* inputs, float* const* outputs, int64_t n)
{
    // Both pointer arrays need at least md->channels entries.
    for (int ch = 0; ch < md->channels; ++ch)
        DelayChannelProcess (&md->lines[ch], inputs[ch], outputs[ch], n);
}

void MultiDelayClear (MultiDelay* md)
{
    for (int ch = 0; ch < md->channels; ++ch)
        DelayChannelClear (&md->lines[ch]);
}

void MultiDelaySetFadeLength (MultiDelay* md, int64_t samples)
{
    for (int ch = 0; ch < md->channels; ++ch)
        DelayChannelSetFadeLength (&md->lines[ch], samples);
}
