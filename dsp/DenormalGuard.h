// Scope guard for a processing call: switches flush-to-zero and
// denormals-are-zero on in the SSE control register of the calling thread
// (the audio thread) and puts the saved register back when the scope ends,
// also when it is left by an exception.
#pragma once

// FTZ (bit 15) and DAZ (bit 6) of the MXCSR.
constexpr unsigned DENORMAL_GUARD_MASK = 0x8040;

class DenormalGuard
{
public:
    DenormalGuard();
    ~DenormalGuard();

    DenormalGuard (const DenormalGuard&) = delete;
    DenormalGuard& operator= (const DenormalGuard&) = delete;

    unsigned GetSaved() const { return saved; }

private:
    unsigned saved;
};
