// An effect with interpolation segments and deferred commands, for changes of
// structure that cross-fade or ramp before they are committed. Audio thread,
// except Reset (main thread, host not processing).
#pragma once

#include "dsp/ArrayList.h"
#include "dsp/Fx.h"

class InterpFx;

// A deferred command; runs on the audio thread with the effect.
typedef void (*FxCommand) (InterpFx* fx);

class InterpFx : public Fx
{
public:
    InterpFx (float sampleRate, int numIn, int numOut, const char* name);
    ~InterpFx() override;

    // Ends a running segment and runs every queued command at once (with
    // interpolation not allowed), then deactivates and clears the effect.
    void Reset() override;
    // Runs the queued commands and the segment, then steady processing.
    void Process (const float* const* inputs, float* const* outputs, int64_t n) override;
    // false while active with a segment running or commands queued.
    bool ReadyForParamChange() override;

    // Called by SetInterpLength with the new length in samples.
    virtual void InterpLengthChanged (int64_t length) {}
    // Samples inside a segment; n never passes the segment's end.
    virtual void ProcessInterp (const float* const* inputs, float* const* outputs, int64_t n) = 0;
    // Samples outside segments.
    virtual void ProcessSteady (const float* const* inputs, float* const* outputs, int64_t n) = 0;
    // When a segment ends or is cut short by Reset.
    virtual void InterpEnd() {}
    // Before the first sample of a segment.
    virtual void InterpStart() {}

    // Segment length in samples (a negative length counts as 0); always
    // calls InterpLengthChanged.
    void SetInterpLength (int64_t n);
    // Starts a segment of the interpolation length when active and
    // interpolation is allowed; otherwise nothing.
    void StartInterp();
    // Queues the command when active and interpolation is allowed; otherwise
    // runs it at once.
    void RunOrQueue (FxCommand command);

    // True when changes ramp: active and interpolation allowed.
    bool CanInterpolate() const { return IsActive() && IsInterpAllowed(); }
    int64_t GetInterpLength() const { return interpLength; }
    float GetInterpReciprocal() const { return interpReciprocal; }
    int64_t GetSegmentLeft() const { return segmentLeft; }
    bool IsSegmentRunning() const { return segmentLeft != 0; }
    int GetNumQueued() const { return commands.count; }

private:
    int64_t segmentLeft = 0;
    int64_t interpLength = 0;
    float interpReciprocal = 0.0f;
    bool startPending = false;
    ArrayList commands;
};
