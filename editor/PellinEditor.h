// The narrow interface through which the response and spectrum display
// reaches the product: the host parameters it draws, the engine's analyser
// and the display preferences. The product editor implements it; message
// thread only.
#pragma once

struct SpectDataSize;
class TrxProcessor;

class PellinEditor
{
public:
    virtual ~PellinEditor() = default;

    // true when the module's enable is not 0 (a NaN counts as enabled).
    virtual bool IsEffectEnabled() = 0;
    // The host parameter index that stands for index in this product.
    virtual int MapParamIndex (int index) = 0;
    // Host index of the band limit's cutoff (low-pass or high-pass).
    virtual int GetBandFreqParam (bool lowPass) = 0;
    // Host index of the band limit's enable.
    virtual int GetBandEnableParam (bool lowPass) = 0;
    // The analyser's FFT size and row count into size; left as it is when
    // the processor has no engine.
    virtual void GetAnalyserSize (SpectDataSize* size) = 0;
    // Copies a new spectrum into rows (one pointer per analyser row, each
    // holding capacity floats); true when one was copied.
    virtual bool ReadAnalyserSpect (float* const* rows, int capacity) = 0;
    virtual bool HasAnalyser() = 0;
    // Draw the response line half transparent.
    virtual bool GetTransparentPlot() = 0;
    // The display's poll period, milliseconds.
    virtual int GetMeterUpdateMsec() = 0;
    virtual TrxProcessor* GetProcessor() = 0;
};
