#include "plugin/TrxProcessorConfig.h"

#include "dsp/VmLog.h"
#include "dsp/platform/VmLock.h"
#include "plugin/VmPrefsFile.h"
#include "plugin/core/ProductPaths.h"
#include "restoration/VmRestC.h"

#include <new>

namespace
{
// Created when the module loads and destroyed when it unloads; each guards
// only the creation, counting and deletion of its shared object, and the two
// are never held together.
VmLock LogLock;
VmLock PresetChangeMgrLock;

LogHolder* logHolder = nullptr;
int logCount = 0;

TrxPresetChangeMgr* presetChangeMgr = nullptr;
int presetChangeMgrCount = 0;

const char* const manualFileName = "Orvane Suite 6 Manual.pdf";
}

VmfxC* TrxProcessorConfig::NewEffect()
{
    // A failed allocation gives null instead of an exception, so the caller has to expect null.
    return new (std::nothrow) VmRestC();
}

LogHolder* TrxProcessorConfig::AcquireLog (const juce::PropertiesFile* prefs)
{
    VmScopedLock hold (LogLock);
    if (logHolder == nullptr)
    {
        logHolder = new LogHolder();
        // Only the call that creates the holder reads the preferences; those of later callers are
        // ignored while it lives.
        if (prefs != nullptr)
            InitLogFromPrefs (*prefs);
    }
    ++logCount;
    return logHolder;
}

void TrxProcessorConfig::ReleaseLog()
{
    VmScopedLock hold (LogLock);
    // A surplus Release is ignored, so the count never goes negative.
    if (logCount <= 0)
        return;
    if (--logCount == 0)
    {
        CloseLog();
        delete logHolder;
        logHolder = nullptr;
    }
}

void TrxProcessorConfig::SetLogLevel (int level, const juce::PropertiesFile* prefs)
{
    VmScopedLock hold (LogLock);
    // Without a user of the log there is nobody to close a file it opened.
    if (logHolder != nullptr && prefs != nullptr)
        SetLogLevelFromPrefs (*prefs, level);
    else
        VmLogSetLevel (level);
}

VmPresetChangeMgr* TrxProcessorConfig::AcquirePresetChangeMgr()
{
    VmScopedLock hold (PresetChangeMgrLock);
    if (presetChangeMgr == nullptr)
        presetChangeMgr = new TrxPresetChangeMgr();
    ++presetChangeMgrCount;
    return presetChangeMgr;
}

void TrxProcessorConfig::ReleasePresetChangeMgr()
{
    VmScopedLock hold (PresetChangeMgrLock);
    if (presetChangeMgrCount <= 0)
        return;
    if (--presetChangeMgrCount == 0)
    {
        delete presetChangeMgr;
        presetChangeMgr = nullptr;
    }
}

juce::File TrxProcessorConfig::GetManualPath()
{
    return juce::File (juce::String::fromUTF8 (GetCommonProductFilePath (manualFileName).c_str()));
}
