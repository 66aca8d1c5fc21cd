// The product configuration through which VmProcessor creates its engine and
// reaches the objects every instance of the process shares: the log set-up
// and the preset-change broadcaster. Called on the host's main thread while
// instances are created and destroyed.
#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

class VmfxC;

// Stands for the process's open log set-up; exists while any instance does.
class LogHolder
{
};

// Tells every open preset manager of the process that the user preset file
// was rewritten.
class VmPresetChangeMgr : public juce::ChangeBroadcaster
{
};

class VmProcessorConfig
{
public:
    virtual ~VmProcessorConfig() = default;

    // A new engine container, owned by the caller; null when memory is short.
    virtual VmfxC* NewEffect() = 0;
    // One more user of the shared log; the first sets the log up from prefs.
    virtual LogHolder* AcquireLog (const juce::PropertiesFile* prefs) = 0;
    // One user fewer; the last closes the log.
    virtual void ReleaseLog() = 0;
    // A new log level for the whole process, at once: with no log open and a
    // level above 0, the log opens as the first instance would open it from
    // prefs (which may be null: then only the level changes).
    virtual void SetLogLevel (int level, const juce::PropertiesFile* prefs) = 0;
    virtual VmPresetChangeMgr* AcquirePresetChangeMgr() = 0;
    virtual void ReleasePresetChangeMgr() = 0;
    // The user manual in the machine-wide product folder.
    virtual juce::File GetManualPath() = 0;
};
