// A damaged preferences file as instances of the loaded module meet it: the
// instance neither crashes nor hangs, the file is moved aside to a name no
// earlier copy holds (or, where none can be had, left unread in its place)
// and the shared log says so.
#include "DamagedPrefs.h"
#include "PluginTestSupport.h"
#include "Watchdog.h"

#include <string>

namespace
{
// The n-th copy: "Tarvex 6 Prefs (damaged).xml", then "(damaged 2)" and so on.
juce::File damagedCopy (int n)
{
    return TarvexPrefsFile().getSiblingFile ("Tarvex 6 Prefs (damaged" + (n == 1 ? juce::String() : " " + juce::String (n))
                                             + ").xml");
}

void removeDamagedCopies()
{
    for (int n = 1; n <= 999; ++n)
        damagedCopy (n).deleteRecursively();
}

// A first instance opens the log from a sound file, so the later ones'
// lines are seen; it lives as long as the returned object.
std::unique_ptr<juce::AudioPluginInstance> openLogWithAFirstInstance()
{
    juce::StringPairArray prefs;
    prefs.set ("LogLevel", "2");
    prefs.set ("LogFlushLevel", "5");
    WriteTarvexPrefs (prefs);
    TarvexLogFile().deleteFile();
    return LoadTarvex();
}

// Loads an instance over whatever the preferences file holds now and runs
// audio through it.
void runAnInstance (const std::string& what)
{
    const Watchdog limit ("an instance meeting a file with " + what, 120);
    auto plugin = LoadTarvex (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    auto audio = HumSignal (44100.0, 2, 0.1);
    RenderThrough (*plugin, audio, 44100.0, 512, true);
}
}

TEST (PluginPrefs, ADamagedFileIsSetAsideAndTheInstanceRuns)
{
    ASSERT_NE (TarvexDescription(), nullptr);
    removeDamagedCopies();
    auto first = openLogWithAFirstInstance();
    ASSERT_NE (first, nullptr);

    int reported = 0;
    int copies = 0;
    for (const auto& damaged : DamagedPrefsFiles())
    {
        SCOPED_TRACE (damaged.what);
        ASSERT_TRUE (WriteBytes (TarvexPrefsFile(), damaged.bytes));
        runAnInstance (damaged.what);
        // Each damaged file has a copy of its own; the earlier ones stay.
        EXPECT_TRUE (HoldsBytes (damagedCopy (++copies), damaged.bytes));
        EXPECT_FALSE (damagedCopy (copies + 1).exists());
        // It changed nothing, so it wrote no fresh file.
        EXPECT_FALSE (TarvexPrefsFile().exists());
        const int lines = CountLinesWith (ReadTarvexLog(), "damaged preferences file");
        EXPECT_EQ (lines, reported + 1);
        reported = lines;
    }
    EXPECT_TRUE (HoldsBytes (damagedCopy (1), DamagedPrefsFiles().front().bytes));
    first.reset();
}

TEST (PluginPrefs, ACopyNameThatIsTakenIsPassedOverAndWithNoneFreeTheFileStaysUnread)
{
    ASSERT_NE (TarvexDescription(), nullptr);
    removeDamagedCopies();
    auto first = openLogWithAFirstInstance();
    ASSERT_NE (first, nullptr);
    const std::string damaged = "<PROPERTIES><VALUE name=\"LogLevel\" val=\"5\"/>";

    // A folder holds the first name: the copy takes the next.
    ASSERT_TRUE (damagedCopy (1).createDirectory());
    ASSERT_TRUE (WriteBytes (TarvexPrefsFile(), damaged));
    runAnInstance ("the first copy name taken by a folder");
    EXPECT_TRUE (damagedCopy (1).isDirectory());
    EXPECT_TRUE (HoldsBytes (damagedCopy (2), damaged));
    EXPECT_FALSE (TarvexPrefsFile().exists());

    // Every name taken: the file stays as it is, and the log says why.
    for (int n = 3; n <= 999; ++n)
        ASSERT_TRUE (damagedCopy (n).replaceWithText ("taken"));
    ASSERT_TRUE (WriteBytes (TarvexPrefsFile(), damaged));
    runAnInstance ("no copy name free");
    EXPECT_TRUE (HoldsBytes (TarvexPrefsFile(), damaged));
    EXPECT_EQ (CountLinesWith (ReadTarvexLog(), "names for copies are taken, so it stays where it is, unread, "
                                                "and is not written over"), 1);
    first.reset();
    removeDamagedCopies();
    TarvexPrefsFile().deleteFile();
}
