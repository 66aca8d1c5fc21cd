// Whole-sample delay of every channel of a block, changed without a click: the
// output fades out over the fade length, the delay jumps, the output fades back
// in. Used for the chain's dry-path bypass delay and the dynamics delay; audio
// thread only (the owner's parameter callbacks set delays on the same thread).
#pragma once

#include <cstdint>

constexpr int64_t kDelayDefaultFadeLength = 256;
// Longest fade: a change lasts twice the fade length, which must stay countable.
constexpr int64_t kDelayMaxFadeLength = INT64_MAX / 2;
// Largest buffer of one channel, in samples; a maximum delay needs one more
// sample than itself.
constexpr int64_t kDelayMaxBufferSize = int64_t (1) << 30;

// One channel of the delay line; also usable on its own.
struct DelayChannel
{
    int64_t delay;          // current, samples
    int64_t targetDelay;    // the delay being faded to
    int64_t maxDelay;       // at least 1
    float* buffer;
    int size;               // power of two above maxDelay
    int mask;               // size - 1
    int64_t writePos;
    int64_t readPos;        // (writePos - delay) & mask
    float fadeGain;
    float fadeStep;         // 1 / fade length
    int startedFromZero;    // the running change began at delay 0
    int64_t changeLeft;     // samples left in the running change (2 x fade length); 0 = steady
    int64_t fadeLength;
    int changePending;
    int pendingFade;        // fade asked for the pending change
    int64_t pendingDelay;
    int64_t changeFadeLength;   // fade length of the running change; a new length waits for the next
};

struct MultiDelay
{
    int channels;
    DelayChannel* lines;
};

// channels delay lines of maximum delay max(1, maxDelay) samples, at delay 0
// with fade length 256. Null when memory is short or a line would need more
// than kDelayMaxBufferSize samples.
MultiDelay* MultiDelayCreate (int channels, int64_t maxDelay);
void MultiDelayDestroy (MultiDelay* md);

// Asks every channel for a new delay (samples; cut to the maximum, a negative
// request gives the maximum), faded when fade is true. Takes effect in the next
// MultiDelayProcess; a change asked during a change waits for it to end, and
// of several asks only the last counts.
void MultiDelaySetDelay (MultiDelay* md, int64_t delay, bool fade);

// Delays n samples of every channel from inputs[c] to outputs[c] (which may be
// the same buffers).
void MultiDelayProcess (MultiDelay* md, const float* const* inputs, float* const* outputs, int64_t n);

// Zeroes every buffer; positions and delays stay.
void MultiDelayClear (MultiDelay* md);

// Fade length of every channel, samples (0: every change jumps; at most
// kDelayMaxFadeLength).
void MultiDelaySetFadeLength (MultiDelay* md, int64_t samples);

// The single-channel form; each behaves as one channel of MultiDelay.
DelayChannel* DelayChannelCreate (int64_t maxDelay);
bool DelayChannelInit (DelayChannel* dc, int64_t maxDelay);   // false when memory is short
void DelayChannelSetDelay (DelayChannel* dc, int64_t delay, bool fade);
void DelayChannelSetFadeLength (DelayChannel* dc, int64_t samples);
// Starts a pending change when none runs.
void DelayChannelApplyPending (DelayChannel* dc);
void DelayChannelProcess (DelayChannel* dc, const float* in, float* out, int64_t n);
void DelayChannelClear (DelayChannel* dc);
// Frees the buffer of an initialised channel.
void DelayChannelFreeBuffer (DelayChannel* dc);
// Frees a created channel and its buffer.
void DelayChannelFree (DelayChannel* dc);
