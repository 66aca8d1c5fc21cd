#include "plugin/VmPrefsFile.h"

#include "dsp/VmLog.h"
#include "plugin/VmFileLock.h"
#include "plugin/core/PlugDesc.h"
#include "plugin/core/ProductPaths.h"

#include <cstdio>
#include <memory>

namespace
{
juce::PropertiesFile::Options fileOptions (juce::InterProcessLock* lock)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.ignoreCaseOfKeyNames = false;
    options.commonToAllUsers = false;
    // The framework never writes by itself: every write goes through
    // writeChanges, which merges.
    options.millisecondsBeforeSaving = -1;
    options.processLock = lock;
    return options;
}

FILE* openForAppending (const juce::File& file)
{
#if JUCE_WINDOWS
    return _wfopen (file.getFullPathName().toWideCharPointer(), L"a");
#else
    return std::fopen (file.getFullPathName().toRawUTF8(), "a");
#endif
}
}

VmPrefsFile::VmPrefsFile (const juce::File& file, juce::InterProcessLock* lock)
    : juce::PropertiesFile (file, fileOptions (lock)), processLock (lock)
{
    onDisk = getAllProperties();
}

VmPrefsFile::~VmPrefsFile()
{
    saveTimer.stopTimer();
    if (needsToBeSaved())
        writeChanges();
    // The framework's destructor would write this whole copy.
    setNeedsToBeSaved (false);
}

void VmPrefsFile::propertyChanged()
{
    juce::PropertiesFile::propertyChanged();
    saveTimer.startTimer (saveDelayMs);
}

bool VmPrefsFile::writeChanges()
{
    const juce::ScopedLock hold (getLock());
    saveTimer.stopTimer();
    if (! needsToBeSaved())
        return true;

    const auto& mine = getAllProperties();
    juce::StringArray changed, removed;
    for (const auto& key : mine.getAllKeys())
        if (! onDisk.containsKey (key) || onDisk[key] != mine[key])
            changed.add (key);
    for (const auto& key : onDisk.getAllKeys())
        if (! mine.containsKey (key))
            removed.add (key);

    const VmScopedFileWrite turn (processLock);
    if (! turn.isLocked())
        return false;

    // Read again while holding the lock (which is re-entrant within this
    // process), so nothing another instance writes can fall in between.
    juce::PropertiesFile current (getFile(), fileOptions (processLock));
    if (! current.isValidFile())
    {
        // An unreadable file holds nothing to keep: this copy replaces it.
        current.clear();
        changed = mine.getAllKeys();
        removed.clear();
    }
    for (const auto& key : changed)
        current.setValue (key, mine[key]);
    for (const auto& key : removed)
        current.removeValue (key);

    const bool written = current.save();
    current.setNeedsToBeSaved (false);
    if (! written)
        return false;

    for (const auto& key : changed)
        onDisk.set (key, mine[key]);
    for (const auto& key : removed)
        onDisk.remove (juce::StringRef (key));
    setNeedsToBeSaved (false);
    return true;
}

int VmPrefsFile::getInterfaceScale() const
{
    const int scale = getIntValue (VmPrefKeys::interfaceScale, 0);
    return scale <= 0 ? 100 : juce::jlimit (100, 200, scale);
}

int VmPrefsFile::getKnobDragMode() const
{
    return juce::jlimit (0, 3, getIntValue (VmPrefKeys::knobDragMode, 2));
}

int VmPrefsFile::getMeterUpdateMsec() const
{
    return juce::jlimit (20, 500, getIntValue (VmPrefKeys::meterUpdateMsec, 50));
}

int VmPrefsFile::getLogLevel() const
{
    return juce::jlimit (0, 5, getIntValue (VmPrefKeys::logLevel, 0));
}

bool VmPrefsFile::getShowValuePopups() const
{
    return getBoolValue (VmPrefKeys::showValuePopups, true);
}

bool VmPrefsFile::getHumTransPlot() const
{
    return getBoolValue (VmPrefKeys::humTransPlot, true);
}

bool VmPrefsFile::getHumSpectPre() const
{
    return getBoolValue (VmPrefKeys::humSpectPre, true);
}

juce::File VmPrefsFile::productFile()
{
    const juce::String name = juce::String (GetPlugDesc().name) + " Prefs.xml";
    return juce::File (juce::String::fromUTF8 (GetUserProductFilePath (name.toRawUTF8()).c_str()));
}

juce::String VmPrefsFile::lockNameFor (const juce::File& file)
{
    return VmFileLockName (file);
}

void InitLogFromPrefs (const juce::PropertiesFile& prefs)
{
    SetLogLevelFromPrefs (prefs, prefs.getIntValue (VmPrefKeys::logLevel, 0));
}

void SetLogLevelFromPrefs (const juce::PropertiesFile& prefs, int level)
{
    VmLogSetLevel (juce::jlimit (0, 5, level));
    // One log per process: a second set-up only changes the level.
    if (VmLogGetLevel() == VM_LOG_NONE || VmLogFileOpen())
        return;

    VmLogSetDecor (prefs.getIntValue (VmPrefKeys::logDecor, VmLogGetDecor()));
    VmLogSetFlushLevel (prefs.getIntValue (VmPrefKeys::logFlushLevel, VmLogGetFlushLevel()));

    const auto logFile = prefs.getFile().getSiblingFile (juce::String (GetPlugDesc().name) + " log.txt");
    if (FILE* file = openForAppending (logFile))
    {
        VmLogUseFile (file);
        VmLogStarted();
    }
}
