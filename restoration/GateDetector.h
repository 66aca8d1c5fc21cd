// Level detector of the dynamics effect and the gate: every half-wave of the
// key signal is summarised by its peak (or energy) and length, gathered into
// short bins, and the level is read over the latest bins. Processing, level
// reads and resets run on the audio thread; the meter takes run on the
// dispatcher's thread without a lock.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int kHalfWaveBinCount = 5;
constexpr int kGateDetectorMaxChannels = 8;
// Level of a silent or empty detector, dB; no level reads lower.
constexpr float kGateDetectorFloorDb = -144.0f;
// The reset value of the lowest-level meter, dB.
constexpr float kGateDetectorLowestReset = 0.0f;

struct HalfWaveBin
{
    float value;   // largest half-wave peak, or sum of squares in energy mode
    int length;    // samples
};

// One channel's half-wave state.
struct HalfWaveTracker
{
    int binCount;                            // 5
    HalfWaveBin bins[kHalfWaveBinCount];
    int binIndex;                            // the bin being filled
    int readWindow;                          // 4W: samples a level read covers at least
    int binLength;                           // W: a bin moves on once it holds more
    int longestHalfWave;                     // 33W: a half-wave is cut after this
    float runningValue;                      // of the open half-wave
    int runningLength;
    float lastSample;                        // of the previous block; its sign is the polarity
    int energyMode;                          // 0 peak, 1 energy
};

struct GateDetector
{
    HalfWaveTracker* trackers[kGateDetectorMaxChannels];
    int channels;
    int energyMode;
    // Meters: written on the audio thread, taken by the reader (relaxed; a
    // take can lose the contribution of a read made at the same moment).
    std::atomic<float> highestLevel;         // dB, reset -144
    std::atomic<float> lowestLevel;          // dB, reset 0
    float cachedLevel;                       // dB
    int levelTaken;                          // the cached level is current
    std::atomic<int64_t> sampleCount;
};

// A zeroed tracker with bin length w samples (at least 1), in peak mode. Null
// when memory is short.
HalfWaveTracker* HalfWaveTrackerCreate (int w);
void HalfWaveTrackerDelete (HalfWaveTracker* tracker);
// Bins, open half-wave and last sample to 0; the bin index stays.
void HalfWaveTrackerReset (HalfWaveTracker* tracker);
// Runs count samples through the tracker in its mode.
void HalfWaveTrackerProcess (HalfWaveTracker* tracker, const float* samples, int64_t count);
// The two modes: peak magnitude, or sum of squares, of each half-wave.
void HalfWavePeak (HalfWaveTracker* tracker, const float* samples, int64_t count);
void HalfWaveEnergy (HalfWaveTracker* tracker, const float* samples, int64_t count);

// A detector of channels (1..8) trackers with bin length w samples, in peak
// mode, meters at their reset values. Null when memory is short.
GateDetector* GateDetectorCreate (int channels, int w);
void GateDetectorDelete (GateDetector* detector);

// Runs count samples of every channel through its tracker.
void GateDetectorProcess (GateDetector* detector, const float* const* channels, int64_t count);
// Level in dB over the open half-waves and the latest whole half-waves of at
// least 4W samples, all channels together; at least -144. Also raises the
// meters. Repeated reads without processing in between return the same level.
float GateDetectorLevel (GateDetector* detector);
// Clears every tracker and the meters' levels; the sample count stays.
void GateDetectorReset (GateDetector* detector);
// Energy (true) or peak (false) mode; clears as GateDetectorReset does.
void GateDetectorSetMode (GateDetector* detector, bool energy);

// Reader: each returns its meter and resets it.
float GateDetectorTakeMax (GateDetector* detector);   // dB, reset -144
float GateDetectorTakeMin (GateDetector* detector);   // dB, reset 0
bool GateDetectorTakeValid (GateDetector* detector);  // samples were processed
