// A damaged preferences file as instances of the loaded module meet it: the
// instance neither crashes nor hangs, the file is moved aside and the shared
// log says so.
#include "DamagedPrefs.h"
#include "PluginTestSupport.h"
#include "Watchdog.h"

#include <string>

namespace
{
juce::File damagedCopy()
{
    return TarvexPrefsFile().getSiblingFile ("Tarvex 6 Prefs (damaged).xml");
}
}

TEST (PluginPrefs, ADamagedFileIsSetAsideAndTheInstanceRuns)
{
    ASSERT_NE (TarvexDescription(), nullptr);
    // A first instance opens the log from a sound file, so the later ones'
    // lines are seen.
    juce::StringPairArray prefs;
    prefs.set ("LogLevel", "2");
    prefs.set ("LogFlushLevel", "5");
    WriteTarvexPrefs (prefs);
    TarvexLogFile().deleteFile();
    auto first = LoadTarvex();
    ASSERT_NE (first, nullptr);

    int reported = 0;
    for (const auto& damaged : DamagedPrefsFiles())
    {
        SCOPED_TRACE (damaged.what);
        ASSERT_TRUE (WriteBytes (TarvexPrefsFile(), damaged.bytes));
        {
            const Watchdog limit (std::string ("an instance meeting a file with ") + damaged.what, 120);
            auto plugin = LoadTarvex (44100.0, 512);
            ASSERT_NE (plugin, nullptr);
            auto audio = HumSignal (44100.0, 2, 0.1);
            RenderThrough (*plugin, audio, 44100.0, 512, true);
        }
        EXPECT_TRUE (HoldsBytes (damagedCopy(), damaged.bytes));
        // It changed nothing, so it wrote no fresh file.
        EXPECT_FALSE (TarvexPrefsFile().exists());
        const int lines = CountLinesWith (ReadTarvexLog(), "damaged preferences file");
        EXPECT_EQ (lines, reported + 1);
        reported = lines;
    }
    first.reset();
}
