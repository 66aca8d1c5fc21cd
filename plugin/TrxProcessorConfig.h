// This product's configuration: it creates the restoration container and
// hands out the process-wide log holder and preset-change broadcaster, each
// created by its first user and deleted by its last under its own lock.
// Called on the host's main thread.
#pragma once

#include "plugin/VmProcessorConfig.h"

class TrxPresetChangeMgr : public VmPresetChangeMgr
{
};

class TrxProcessorConfig : public VmProcessorConfig
{
public:
    VmfxC* NewEffect() override;
    LogHolder* AcquireLog (const juce::PropertiesFile* prefs) override;
    void ReleaseLog() override;
    void SetLogLevel (int level, const juce::PropertiesFile* prefs) override;
    VmPresetChangeMgr* AcquirePresetChangeMgr() override;
    void ReleasePresetChangeMgr() override;
    juce::File GetManualPath() override;
};
