#include "plugin/VmPrefsFile.h"

#include "dsp/VmLog.h"
#include "plugin/VmDamagedCopy.h"
#include "plugin/VmFileLock.h"
#include "plugin/core/PlugDesc.h"
#include "plugin/core/ProductPaths.h"

#include <expat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>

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

constexpr const char* logTag = "VmPrefsFile";

// What expat reports of the document while it checks it; the first fault
// found stops the parser.
struct DamageScan
{
    XML_Parser parser = nullptr;
    int depth = 0;
    juce::String fault;

    void stop (const juce::String& why)
    {
        if (fault.isEmpty())
            fault = why + " at line " + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser));
        XML_StopParser (parser, XML_FALSE);
    }

    static void XMLCALL startElement (void* user, const XML_Char* name, const XML_Char**)
    {
        auto& scan = *static_cast<DamageScan*> (user);
        if (++scan.depth > VmPrefsFile::maxDepth)
            return scan.stop ("elements nested deeper than " + juce::String (VmPrefsFile::maxDepth));
        if (scan.depth > 1)
            return;
        if (juce::String::fromUTF8 (name) != "PROPERTIES")
            return scan.stop ("root element " + juce::String::fromUTF8 (name).quoted() + " is not \"PROPERTIES\"");
        // The framework first reads this many bytes to learn the root's name.
        if (XML_GetCurrentByteIndex (scan.parser) + XML_GetCurrentByteCount (scan.parser) > VmPrefsFile::rootTagLimit)
            scan.stop ("root start tag ends beyond byte " + juce::String (VmPrefsFile::rootTagLimit));
    }

    static void XMLCALL endElement (void* user, const XML_Char*)
    {
        --static_cast<DamageScan*> (user)->depth;
    }

    // Text after one of these inside an element sends the framework's reader
    // into an endless loop.
    static void XMLCALL processingInstruction (void* user, const XML_Char*, const XML_Char*)
    {
        auto& scan = *static_cast<DamageScan*> (user);
        if (scan.depth > 0)
            scan.stop ("processing instruction inside an element");
    }

    // The framework's reader expands entities of its own (and reads external
    // ones); the files it writes never have a document type.
    static void XMLCALL startDoctype (void* user, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<DamageScan*> (user)->stop ("document type declaration");
    }
};

FILE* openForAppending (const juce::File& file)
{
#if JUCE_WINDOWS
    return _wfopen (file.getFullPathName().toWideCharPointer(), L"a");
#else
    return std::fopen (file.getFullPathName().toRawUTF8(), "a");
#endif
}

// file, when the framework may read it now; no file at all when a damaged
// one is still in its place, so the framework reads nothing.
juce::File readableFile (const juce::File& file, juce::InterProcessLock* lock)
{
    std::unique_ptr<juce::InterProcessLock::ScopedLockType> fileLock;
    if (lock != nullptr)
        fileLock = std::make_unique<juce::InterProcessLock::ScopedLockType> (*lock);
    return VmPrefsFile::setAsideIfDamaged (file) == VmPrefsFile::Damage::stillThere ? juce::File() : file;
}
}

VmPrefsFile::VmPrefsFile (const juce::File& file, juce::InterProcessLock* lock)
    : juce::PropertiesFile (readableFile (file, lock), fileOptions (lock)), location (file), processLock (lock)
{
    onDisk = getAllProperties();
}

VmPrefsFile::~VmPrefsFile()
{
    // Stopped first, so that no timed save can start during destruction.
    saveTimer.stopTimer();
    if (needsToBeSaved())
        writeChanges();
    // The framework's destructor would write this whole copy.
    setNeedsToBeSaved (false);
}

void VmPrefsFile::propertyChanged()
{
    juce::PropertiesFile::propertyChanged();
    // Each change restarts the delay, so a burst of changes ends in one write.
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
    const auto damage = setAsideIfDamaged (location);
    if (damage == Damage::stillThere)
        return false;
    juce::PropertiesFile current (location, fileOptions (processLock));
    if (damage == Damage::setAside || ! current.isValidFile())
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
    // A missing, zero or negative value gives 100; 50 is raised to 100 and 250 cut to 200.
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

juce::String VmPrefsFile::findDamage (const juce::File& file)
{
    // What cannot be opened never reaches the framework's reader either.
    juce::FileInputStream in (file);
    if (! file.existsAsFile() || ! in.openedOk())
        return {};
    if (in.getTotalLength() > maxBytes)
        return "larger than " + juce::String (maxBytes) + " bytes";

    // The document is taken as UTF-8 whatever it declares, as the framework
    // takes it: expat then refuses every invalid UTF-8 sequence (overlong
    // forms and surrogates included).
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)> parser (XML_ParserCreate ("UTF-8"),
                                                                                            &XML_ParserFree);
    if (parser == nullptr)
        return "no memory to check it";
    DamageScan scan;
    scan.parser = parser.get();
    XML_SetUserData (parser.get(), &scan);
    XML_SetElementHandler (parser.get(), &DamageScan::startElement, &DamageScan::endElement);
    XML_SetProcessingInstructionHandler (parser.get(), &DamageScan::processingInstruction);
    XML_SetStartDoctypeDeclHandler (parser.get(), &DamageScan::startDoctype);

    char buffer[16384];
    for (;;)
    {
        const int got = in.read (buffer, (int) sizeof (buffer));
        const bool last = got <= 0;
        // UTF-16 and UTF-32 text, which expat would take after a byte-order
        // mark and the framework's reader does not, always holds some.
        if (got > 0 && std::memchr (buffer, 0, (size_t) got) != nullptr)
            return "a NUL byte: not UTF-8 text";
        if (XML_Parse (parser.get(), buffer, juce::jmax (0, got), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK)
        {
            if (scan.fault.isNotEmpty())
                return scan.fault;
            return juce::String (XML_ErrorString (XML_GetErrorCode (parser.get()))) + " at line "
                   + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser.get())) + ", column "
                   + juce::String ((juce::int64) XML_GetCurrentColumnNumber (parser.get()));
        }
        if (last)
            return {};
    }
}

VmPrefsFile::Damage VmPrefsFile::setAsideIfDamaged (const juce::File& file)
{
    const auto fault = findDamage (file);
    if (fault.isEmpty())
        return Damage::none;

    juce::String whyNot;
    const auto copy = VmKeepDamagedCopy (file, true, &whyNot);
    const bool moved = copy != juce::File();
    if (VmLogLevel >= VM_LOG_ERROR)
        VmLogError (logTag, "damaged preferences file %s (%s): %s; the defaults are used",
                    file.getFullPathName().toRawUTF8(), fault.toRawUTF8(),
                    moved ? ("moved to " + copy.getFileName().quoted()).toRawUTF8()
                          : (whyNot + ", so it stays where it is, unread, and is not written over").toRawUTF8());
    return moved ? Damage::setAside : Damage::stillThere;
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

    const auto* own = dynamic_cast<const VmPrefsFile*> (&prefs);
    const auto& prefsFile = own != nullptr ? own->getLocation() : prefs.getFile();
    const auto logFile = prefsFile.getSiblingFile (juce::String (GetPlugDesc().name) + " log.txt");
    if (FILE* file = openForAppending (logFile))
    {
        VmLogUseFile (file);
        VmLogStarted();
    }
}
