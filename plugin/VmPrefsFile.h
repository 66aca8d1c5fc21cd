// The per-user preferences file that every instance of every host process
// shares on disk: each instance reads it once and keeps its own copy, and a
// write merges only the keys this copy changed into the file as it is then,
// so a key another instance changed meanwhile survives. A damaged file is
// moved aside before the framework's reader sees it, to a name no earlier
// copy holds; one that cannot be moved is left where it is, unread and never
// written over. Also the typed reads
// of the keys with their defaults and clamps, and the log set-up from them.
// The reads and writes come from the host's main thread and the message
// thread; the delayed write runs on the message thread.
#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

namespace VmPrefKeys
{
constexpr const char* interfaceScale = "InterfaceScale";
constexpr const char* knobDragMode = "KnobDragMode";
constexpr const char* meterUpdateMsec = "MeterUpdateMsec";
constexpr const char* showValuePopups = "ShowValuePopups";
constexpr const char* humTransPlot = "HumTransPlot";
constexpr const char* humSpectPre = "HumSpectPre";
constexpr const char* logLevel = "LogLevel";
constexpr const char* logDecor = "LogDecor";
constexpr const char* logFlushLevel = "LogFlushLevel";
}

class VmPrefsFile : public juce::PropertiesFile
{
public:
    // Writes wait this long after the last change, in milliseconds.
    static constexpr int saveDelayMs = 3000;

    // Reads file (holding lock, when there is one, which must outlive this
    // object). A missing or unreadable file gives every key its default; a
    // damaged one is first set aside (setAsideIfDamaged), and one that could
    // not be set aside is not read at all.
    VmPrefsFile (const juce::File& file, juce::InterProcessLock* lock);
    // Writes the changes still waiting.
    ~VmPrefsFile() override;

    // Holding the lock: reads the file as it is now, sets in it the keys this
    // copy changed since it last read or wrote it (and removes those it
    // removed), and writes it back. false when the file could not be locked or
    // written, or is damaged and cannot be set aside; the changes then stay
    // waiting.
    bool writeChanges();

    // The file this copy belongs to, also when a damaged file kept the
    // framework from reading it (getFile() is then no file).
    const juce::File& getLocation() const { return location; }

    // Percent: 0 or less (or absent) reads as 100; clamped to 100..200, the
    // range the Preferences dialog offers.
    int getInterfaceScale() const;
    // 0 circular, 1 horizontal, 2 vertical (default), 3 both; clamped to 0..3.
    int getKnobDragMode() const;
    // Milliseconds, default 50, clamped to 20..500.
    int getMeterUpdateMsec() const;
    // Default 0, clamped to 0..5.
    int getLogLevel() const;
    // Each default true.
    bool getShowValuePopups() const;
    bool getHumTransPlot() const;
    bool getHumSpectPre() const;

    // The file of this product: "Tarvex 6 Prefs.xml" in the per-user product
    // folder.
    static juce::File productFile();
    // A lock name made from the file's full path that is a legal file name
    // itself, so the lock never lands on the preferences file.
    static juce::String lockNameFor (const juce::File& file);

    // Why the framework's XML reader must not be given file, or empty when it
    // may (a missing or unopenable file included). The file must be
    // well-formed UTF-8 XML (no NUL byte, so no UTF-16 or UTF-32) with the
    // root element "PROPERTIES", no document type declaration, no processing
    // instruction inside the elements, nesting no deeper than maxDepth, the
    // root's start tag within the first rootTagLimit bytes and no more than
    // maxBytes in all: on other text the framework's reader reads past its
    // buffer, loops for ever or runs out of stack.
    static juce::String findDamage (const juce::File& file);
    static constexpr int maxDepth = 64;
    static constexpr int rootTagLimit = 8192;
    static constexpr juce::int64 maxBytes = 1 << 20;

    enum class Damage
    {
        none,        // missing or sound: the framework may read it
        setAside,    // damaged, and now gone from its place
        stillThere   // damaged, and could be neither moved nor deleted
    };
    // When findDamage finds file damaged, moves it beside itself to the first
    // free name of VmKeepDamagedCopy ("<name> (damaged).xml", then
    // "(damaged 2)" and so on), or leaves it in place when it cannot be
    // moved; logs what it found and did. The caller holds the file's lock.
    static Damage setAsideIfDamaged (const juce::File& file);

protected:
    void propertyChanged() override;

private:
    struct SaveTimer : public juce::Timer
    {
        explicit SaveTimer (VmPrefsFile& f) : owner (f) {}
        void timerCallback() override { owner.writeChanges(); }
        VmPrefsFile& owner;
    };

    juce::File location;
    juce::InterProcessLock* processLock;
    // The values of this copy's keys as the file held them when this copy
    // last read or wrote it.
    juce::StringPairArray onDisk;
    SaveTimer saveTimer { *this };
};

// The process's log set-up from the preferences, run for the first instance:
// SetLogLevelFromPrefs with "LogLevel".
void InitLogFromPrefs (const juce::PropertiesFile& prefs);

// Sets the process-wide log level (clamped to 0..5). Above 0, when no log
// file is open in the process, also sets the decoration and flush level from
// prefs, opens "Tarvex 6 log.txt" beside the preferences file (a VmPrefsFile's
// location) for appending
// and writes the "Log started" banner; an open log just takes the new level.
// With level 0 no file opens. Call under the shared log object's lock.
void SetLogLevelFromPrefs (const juce::PropertiesFile& prefs, int level);
