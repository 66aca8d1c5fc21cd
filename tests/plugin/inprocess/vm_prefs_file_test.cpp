// The preferences file: defaults and clamps of every key, the delayed write
// 3000 ms after the last change and the write at destruction, writes that
// keep what other instances changed, damaged files set aside before the
// framework reads them, and the log set-up from the keys.
#include "DamagedPrefs.h"
#include "TestHome.h"
#include "Watchdog.h"
#include "tests/common/EventLoop.h"

#include "dsp/VmLog.h"
#include "plugin/VmDamagedCopy.h"
#include "plugin/VmPrefsFile.h"
#include "tests/dsp/log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace
{
// The file as another reader sees it now.
juce::StringPairArray onDisk (const juce::File& file)
{
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile reader (file, options);
    return reader.getAllProperties();
}

void writeFile (const juce::File& file, const juce::StringPairArray& values)
{
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;
    file.deleteFile();
    juce::PropertiesFile writer (file, options);
    for (const auto& key : values.getAllKeys())
        writer.setValue (key, values[key]);
    ASSERT_TRUE (writer.save());
}

class PrefsFile : public testing::Test
{
protected:
    void SetUp() override
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        folder = TestHome().getChildFile ("prefs").getChildFile (test->name());
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        file = folder.getChildFile ("Tarvex 6 Prefs.xml");
        lock = std::make_unique<juce::InterProcessLock> (VmPrefsFile::lockNameFor (file));
    }

    std::unique_ptr<VmPrefsFile> open()
    {
        return std::make_unique<VmPrefsFile> (file, lock.get());
    }

    juce::File folder, file;
    std::unique_ptr<juce::InterProcessLock> lock;
};
}

TEST_F (PrefsFile, EveryKeyHasItsDefaultWithoutAFile)
{
    {
        auto prefs = open();
        EXPECT_EQ (prefs->getInterfaceScale(), 100);
        EXPECT_EQ (prefs->getKnobDragMode(), 2);
        EXPECT_EQ (prefs->getMeterUpdateMsec(), 50);
        EXPECT_EQ (prefs->getLogLevel(), 0);
        EXPECT_TRUE (prefs->getShowValuePopups());
        EXPECT_TRUE (prefs->getHumTransPlot());
        EXPECT_TRUE (prefs->getHumSpectPre());
    }
    // Nothing changed, so nothing was written.
    EXPECT_FALSE (file.exists());
}

TEST_F (PrefsFile, StoredValuesAreClampedWhenRead)
{
    struct Case
    {
        const char* key;
        const char* stored;
        int (VmPrefsFile::*read)() const;
        int expected;
    };
    const Case cases[] = {
        { "MeterUpdateMsec", "10", &VmPrefsFile::getMeterUpdateMsec, 20 },
        { "MeterUpdateMsec", "1000", &VmPrefsFile::getMeterUpdateMsec, 500 },
        { "MeterUpdateMsec", "250", &VmPrefsFile::getMeterUpdateMsec, 250 },
        { "KnobDragMode", "7", &VmPrefsFile::getKnobDragMode, 3 },
        { "KnobDragMode", "-1", &VmPrefsFile::getKnobDragMode, 0 },
        { "KnobDragMode", "1", &VmPrefsFile::getKnobDragMode, 1 },
        { "LogLevel", "-2", &VmPrefsFile::getLogLevel, 0 },
        { "LogLevel", "9", &VmPrefsFile::getLogLevel, 5 },
        { "LogLevel", "4", &VmPrefsFile::getLogLevel, 4 },
        { "InterfaceScale", "0", &VmPrefsFile::getInterfaceScale, 100 },
        { "InterfaceScale", "-25", &VmPrefsFile::getInterfaceScale, 100 },
        { "InterfaceScale", "50", &VmPrefsFile::getInterfaceScale, 100 },
        { "InterfaceScale", "150", &VmPrefsFile::getInterfaceScale, 150 },
        { "InterfaceScale", "4000", &VmPrefsFile::getInterfaceScale, 200 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " = " + c.stored);
        juce::StringPairArray values;
        values.set (c.key, c.stored);
        writeFile (file, values);
        auto prefs = open();
        EXPECT_EQ (((*prefs).*(c.read)) (), c.expected);
    }

    juce::StringPairArray switches;
    switches.set ("ShowValuePopups", "0");
    switches.set ("HumTransPlot", "0");
    switches.set ("HumSpectPre", "0");
    writeFile (file, switches);
    auto prefs = open();
    EXPECT_FALSE (prefs->getShowValuePopups());
    EXPECT_FALSE (prefs->getHumTransPlot());
    EXPECT_FALSE (prefs->getHumSpectPre());
}

namespace
{
// A framework timer that fires once, ms after it is started, and then runs
// what it was given.
struct OneShot : juce::Timer
{
    std::function<void()> then;
    bool fired = false;
    void timerCallback() override
    {
        stopTimer();
        fired = true;
        if (then)
            then();
    }
};
}

TEST_F (PrefsFile, AChangeIsWritten3000msAfterTheLastOne)
{
    // Timed against timers of the framework's own, which it calls in the
    // order they fall due, so no pause of a loaded machine changes the order:
    // the second change is made 2000 ms after the first (the timer started
    // before the first change falls due before the save could), and the save
    // comes after a 2850 ms timer started before the second change. 2850:
    // the framework's timer thread ticks at up to 100 ms and may count a part
    // of a tick that began before the change.
    auto prefs = open();
    OneShot beforeSecond, notBefore;
    beforeSecond.then = [&] {
        notBefore.startTimer (2850);
        prefs->setValue ("MeterUpdateMsec", 100);
    };
    beforeSecond.startTimer (2000);
    prefs->setValue ("KnobDragMode", 1);

    // Not written while the 2850 ms timer is still running.
    bool writtenTooSoon = false;
    ASSERT_TRUE (RunEventLoopUntil ([&] {
        writtenTooSoon = writtenTooSoon || (file.exists() && ! notBefore.fired);
        return file.exists();
    }));
    EXPECT_TRUE (beforeSecond.fired);
    EXPECT_FALSE (writtenTooSoon);

    const auto stored = onDisk (file);
    EXPECT_EQ (stored["KnobDragMode"], "1");
    EXPECT_EQ (stored["MeterUpdateMsec"], "100");
    // The file is the framework's XML properties file.
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    EXPECT_EQ (xml->getNumChildElements(), 2);
}

TEST_F (PrefsFile, APendingChangeIsWrittenAtDestruction)
{
    {
        auto prefs = open();
        prefs->setValue ("HumSpectPre", false);
    }
    EXPECT_EQ (onDisk (file)["HumSpectPre"], "0");
}

TEST_F (PrefsFile, AWriteKeepsWhatAnotherInstanceChanged)
{
    juce::StringPairArray start;
    start.set ("LogLevel", "3");
    start.set ("HumTransPlot", "1");
    writeFile (file, start);

    // Two instances of one process read the same file, each its own copy.
    auto first = open();
    juce::InterProcessLock secondLock (VmPrefsFile::lockNameFor (file));
    VmPrefsFile second (file, &secondLock);

    first->setValue ("KnobDragMode", juce::var (0));
    first->setValue ("LogLevel", 5);
    ASSERT_TRUE (first->writeChanges());

    second.setValue ("MeterUpdateMsec", 250);
    second.removeValue ("HumTransPlot");
    ASSERT_TRUE (second.writeChanges());

    const auto stored = onDisk (file);
    EXPECT_EQ (stored["KnobDragMode"], "0");
    EXPECT_EQ (stored["LogLevel"], "5");
    EXPECT_EQ (stored["MeterUpdateMsec"], "250");
    EXPECT_FALSE (stored.containsKey ("HumTransPlot"));

    // Each copy stays its own until it reads the file again.
    EXPECT_EQ (second.getLogLevel(), 3);
    EXPECT_EQ (second.getKnobDragMode(), 2);

    // A later write of the second writes only what it changed since.
    second.setValue ("KnobDragMode", 3);
    ASSERT_TRUE (second.writeChanges());
    EXPECT_EQ (onDisk (file)["LogLevel"], "5");
    EXPECT_EQ (onDisk (file)["KnobDragMode"], "3");
}

TEST_F (PrefsFile, ADestroyedCopyWithoutChangesLeavesTheFileAlone)
{
    auto prefs = open();
    juce::StringPairArray other;
    other.set ("LogLevel", "2");
    writeFile (file, other);
    prefs.reset();
    EXPECT_EQ (onDisk (file)["LogLevel"], "2");
    EXPECT_EQ (onDisk (file).size(), 1);
}

TEST_F (PrefsFile, AnUnreadableFileGivesDefaultsAndIsReplacedOnWrite)
{
    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name="));
    {
        auto prefs = open();
        EXPECT_EQ (prefs->getMeterUpdateMsec(), 50);
        prefs->setValue ("MeterUpdateMsec", 100);
    }
    EXPECT_EQ (onDisk (file)["MeterUpdateMsec"], "100");
}

namespace
{
// Counts the log lines that report a damaged file while it lives.
struct DamageLines
{
    DamageLines() : savedLevel (VmLogGetLevel())
    {
        VmLogSetLevel (VM_LOG_ERROR);
        VmLogSetWriter (&DamageLines::write, this);
    }
    ~DamageLines()
    {
        VmLogSetWriter (nullptr, nullptr);
        VmLogSetLevel (savedLevel);
    }
    static void write (void* context, int, const char* line)
    {
        if (juce::String (line).contains ("damaged preferences file"))
            ++static_cast<DamageLines*> (context)->count;
    }
    int savedLevel;
    int count = 0;
};
}

TEST_F (PrefsFile, ADamagedFileIsSetAsideAndTheDefaultsAreUsed)
{
    // Every damaged file gets a name of its own: no earlier copy is replaced.
    const auto firstCopy = folder.getChildFile ("Tarvex 6 Prefs (damaged).xml");
    ASSERT_TRUE (firstCopy.replaceWithText ("an older damaged copy"));
    int copies = 1;
    for (const auto& damaged : DamagedPrefsFiles())
    {
        SCOPED_TRACE (damaged.what);
        ASSERT_TRUE (WriteBytes (file, damaged.bytes));
        EXPECT_TRUE (VmPrefsFile::findDamage (file).isNotEmpty());
        const auto copy = folder.getChildFile ("Tarvex 6 Prefs (damaged " + juce::String (++copies) + ").xml");

        DamageLines lines;
        {
            const Watchdog limit (std::string ("reading a file with ") + damaged.what, 60);
            auto prefs = open();
            EXPECT_EQ (prefs->getLogLevel(), 0);
            EXPECT_EQ (prefs->getMeterUpdateMsec(), 50);
            EXPECT_EQ (prefs->getAllProperties().size(), 0);
            EXPECT_FALSE (file.exists());
            EXPECT_TRUE (HoldsBytes (copy, damaged.bytes));

            // As without a file: the next write makes a fresh one.
            prefs->setValue ("KnobDragMode", 1);
            ASSERT_TRUE (prefs->writeChanges());
        }
        EXPECT_EQ (lines.count, 1);
        const auto stored = onDisk (file);
        EXPECT_EQ (stored.size(), 1);
        EXPECT_EQ (stored["KnobDragMode"], "1");
        EXPECT_TRUE (VmPrefsFile::findDamage (file).isEmpty());
        EXPECT_TRUE (HoldsBytes (copy, damaged.bytes));
    }
    EXPECT_TRUE (HoldsBytes (firstCopy, "an older damaged copy"));
}

TEST_F (PrefsFile, ACopyNameTakenByAFolderIsPassedOver)
{
    const std::string damaged = "<PROPERTIES><VALUE name=";
    ASSERT_TRUE (folder.getChildFile ("Tarvex 6 Prefs (damaged).xml").createDirectory());
    ASSERT_TRUE (WriteBytes (file, damaged));
    open().reset();
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (folder.getChildFile ("Tarvex 6 Prefs (damaged).xml").isDirectory());
    EXPECT_TRUE (HoldsBytes (folder.getChildFile ("Tarvex 6 Prefs (damaged 2).xml"), damaged));
}

TEST_F (PrefsFile, ADamagedFileThatCannotBeSetAsideIsNeitherReadNorWrittenOver)
{
    // Every name for a copy is taken.
    for (int n = 1; n <= kMaxDamagedCopies; ++n)
        ASSERT_TRUE (folder.getChildFile ("Tarvex 6 Prefs (damaged" + (n == 1 ? juce::String() : " " + juce::String (n))
                                          + ").xml").replaceWithText ("taken"));
    const std::string damaged = "<PROPERTIES><VALUE name=\"LogLevel\" val=\"3\"/>";
    ASSERT_TRUE (WriteBytes (file, damaged));

    {
        LogCapture log (VM_LOG_ERROR);
        auto prefs = open();
        EXPECT_EQ (prefs->getLogLevel(), 0);
        EXPECT_EQ (prefs->getAllProperties().size(), 0);
        EXPECT_EQ (prefs->getLocation(), file);
        ASSERT_EQ (log.Texts().size(), 1u);
        EXPECT_THAT (log.Texts()[0], testing::HasSubstr ("all 999 names for copies are taken, so it stays where it is, "
                                                         "unread, and is not written over"));

        prefs->setValue ("MeterUpdateMsec", 100);
        EXPECT_FALSE (prefs->writeChanges());
        EXPECT_TRUE (HoldsBytes (file, damaged));
    }
    // Nor at destruction.
    EXPECT_TRUE (HoldsBytes (file, damaged));

    // Once a name is free again, the next write sets the file aside there.
    ASSERT_TRUE (folder.getChildFile ("Tarvex 6 Prefs (damaged 7).xml").deleteFile());
    auto prefs = open();
    EXPECT_TRUE (HoldsBytes (folder.getChildFile ("Tarvex 6 Prefs (damaged 7).xml"), damaged));
    prefs->setValue ("MeterUpdateMsec", 100);
    ASSERT_TRUE (prefs->writeChanges());
    EXPECT_EQ (onDisk (file)["MeterUpdateMsec"], "100");
}

TEST_F (PrefsFile, AFileDamagedAfterItWasReadIsSetAsideByTheNextWrite)
{
    juce::StringPairArray start;
    start.set ("LogLevel", "3");
    writeFile (file, start);
    auto prefs = open();
    const std::string loop = "<PROPERTIES>\"<?\?>U";
    ASSERT_TRUE (WriteBytes (file, loop));

    prefs->setValue ("MeterUpdateMsec", 100);
    {
        const Watchdog limit ("writing over a damaged file", 60);
        ASSERT_TRUE (prefs->writeChanges());
    }
    EXPECT_TRUE (HoldsBytes (folder.getChildFile ("Tarvex 6 Prefs (damaged).xml"), loop));
    // Nothing of the damaged file can be kept: this copy replaces it.
    const auto stored = onDisk (file);
    EXPECT_EQ (stored.size(), 2);
    EXPECT_EQ (stored["LogLevel"], "3");
    EXPECT_EQ (stored["MeterUpdateMsec"], "100");
}

namespace
{
// A sound file with these bytes before its root and inside it.
std::string soundWith (const std::string& beforeRoot, const std::string& inRoot)
{
    return beforeRoot + "<PROPERTIES><VALUE name=\"LogLevel\" val=\"3\"/>" + inRoot + "</PROPERTIES>\n";
}

// VALUE elements nested inside the root so that depth elements are open at
// the innermost.
std::string nestedTo (int depth)
{
    std::string open, close;
    for (int i = 1; i < depth; ++i)
    {
        open += "<VALUE name=\"n\">";
        close += "</VALUE>";
    }
    return soundWith ("", open + close);
}

// A comment before the root long enough that the root's start tag ends at
// byte end.
std::string rootTagEndingAt (size_t end)
{
    const std::string tag = "<PROPERTIES>";
    return soundWith ("<!--" + std::string (end - tag.size() - 7, 'c') + "-->", "");
}

// A sound file of exactly size bytes, padded by a comment inside the root.
std::string soundOfSize (size_t size)
{
    const size_t frame = soundWith ("", "<!---->").size();
    return soundWith ("", "<!--" + std::string (size - frame, 'c') + "-->");
}
}

// Each rule of the check has a case only it catches, and the limits hold
// exactly: one step inside passes, one step beyond is caught by that rule.
TEST_F (PrefsFile, EachRuleOfTheDamageCheckCatchesWhatNoOtherDoes)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* fault;   // what the reason starts with; empty when sound
    };
    const Case cases[] = {
        { "well-formed", soundWith ("", ""), "" },
        { "not well-formed", soundWith ("", "<VALUE name=\"a\" val=\"1\">"), "mismatched tag" },
        { "a NUL byte", soundWith ("", std::string ("<!-- \0 -->", 10)), "a NUL byte" },
        { "UTF-16 with its mark", std::string ("\xff\xfe<\0P\0R\0O\0P\0E\0R\0T\0I\0E\0S\0/\0>\0", 28),
          "a NUL byte" },
        { "invalid UTF-8", soundWith ("", "<!-- \xc3\x28 -->"), "not well-formed (invalid token)" },
        { "another root", "<SETTINGS><VALUE name=\"LogLevel\" val=\"3\"/></SETTINGS>", "root element \"SETTINGS\"" },
        { "a document type", soundWith ("<!DOCTYPE PROPERTIES>", ""), "document type declaration" },
        { "a processing instruction before the root", soundWith ("<?editor keep?>", ""), "" },
        { "a processing instruction in the root", soundWith ("", "<?editor keep?>"),
          "processing instruction inside an element" },
        { "nested 64 deep", nestedTo (64), "" },
        { "nested 65 deep", nestedTo (65), "elements nested deeper than 64" },
        { "root tag ending at byte 8192", rootTagEndingAt (8192), "" },
        { "root tag ending at byte 8193", rootTagEndingAt (8193),
          "root start tag ends beyond byte 8192" },
        { "exactly 1 MiB", soundOfSize (1 << 20), "" },
        { "1 MiB and a byte", soundOfSize ((1 << 20) + 1), "larger than 1048576 bytes" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (WriteBytes (file, c.bytes));
        const auto fault = VmPrefsFile::findDamage (file);
        if (*c.fault == '\0')
            EXPECT_EQ (fault, juce::String());
        else
            EXPECT_TRUE (fault.startsWith (c.fault)) << fault;
    }
}

TEST_F (PrefsFile, AWellFormedFileIsReadAsTheFrameworkReadsIt)
{
    // A byte-order mark, a declaration, comments and a processing instruction
    // before the root, references, CRLF line ends, characters of two to four
    // bytes, a value that is itself XML and one in a CDATA section.
    const std::string text = "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                             "<!-- edited by hand -->\r\n<?editor keep?>\r\n"
                             "<PROPERTIES>\r\n"
                             "  <VALUE name=\"LogLevel\" val=\"4\"/>\r\n"
                             "  <!-- between values -->\r\n"
                             "  <VALUE name='MeterUpdateMsec' val='250' />\r\n"
                             "  <VALUE name=\"Caf\xc3\xa9 &#x20AC; \xf0\x9f\x8e\xb5\" val=\"&lt;&amp;&quot;&#233;\"/>\r\n"
                             "  <VALUE name=\"Tree\"><NODE a=\"1\"><LEAF/></NODE></VALUE>\r\n"
                             "  <VALUE name=\"Raw\"><![CDATA[<not markup>]]></VALUE>\r\n"
                             "</PROPERTIES>\r\n<!-- after the root -->\r\n";
    ASSERT_TRUE (WriteBytes (file, text));
    EXPECT_EQ (VmPrefsFile::findDamage (file), juce::String());

    auto prefs = open();
    EXPECT_TRUE (file.exists());
    EXPECT_FALSE (folder.getChildFile ("Tarvex 6 Prefs (damaged).xml").exists());
    EXPECT_TRUE (HoldsBytes (file, text));
    EXPECT_EQ (prefs->getLogLevel(), 4);
    EXPECT_EQ (prefs->getMeterUpdateMsec(), 250);
    EXPECT_EQ (prefs->getAllProperties().size(), 5);
    EXPECT_EQ (prefs->getAllProperties(), onDisk (file));
}

TEST (PrefsFileLock, HasALegalFileNameOfItsOwn)
{
    const auto file = TestHome().getChildFile (kTestUserAppDataInHome).getChildFile ("Velmar/Tarvex 6/Tarvex 6 Prefs.xml");
    const auto name = VmPrefsFile::lockNameFor (file);
    EXPECT_FALSE (name.containsAnyOf ("/\\:"));
    EXPECT_EQ (name, juce::File::createLegalFileName (name));
    EXPECT_NE (name, VmPrefsFile::lockNameFor (TestHome().getChildFile ("other/Tarvex 6 Prefs.xml")));
}

// Instances in other host processes share the file: while one process holds
// the lock, another cannot take it, and takes it once it is released.
TEST (PrefsFileLock, AnotherProcessWaitsWhileItIsHeld)
{
    const auto name = VmPrefsFile::lockNameFor (
        TestHome().getChildFile (kTestUserAppDataInHome).getChildFile ("Velmar/Tarvex 6/Tarvex 6 Prefs.xml"));
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    auto tryInOtherProcess = [&] {
        juce::ChildProcess child;
        if (! child.start (juce::StringArray { self.getFullPathName(), "--try-lock", name }, 0))
            return -1;
        if (! child.waitForProcessToFinish (240000))
            return -2;
        return (int) child.getExitCode();
    };

    {
        juce::InterProcessLock held (name);
        ASSERT_TRUE (held.enter (0));
        EXPECT_EQ (3, tryInOtherProcess());
        held.exit();
    }
    EXPECT_EQ (0, tryInOtherProcess());
}

class LogSetUp : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = TestHome().getChildFile ("logsetup").getChildFile (
            testing::UnitTest::GetInstance()->current_test_info()->name());
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        savedDecor = VmLogGetDecor();
        savedFlush = VmLogGetFlushLevel();
    }

    void TearDown() override
    {
        CloseLog();
        VmLogSetDecor (savedDecor);
        VmLogSetFlushLevel (savedFlush);
        VmLogSetLevel (0);
    }

    std::unique_ptr<juce::PropertiesFile> prefsWith (const juce::StringPairArray& values)
    {
        juce::PropertiesFile::Options options;
        options.millisecondsBeforeSaving = -1;
        auto prefs = std::make_unique<juce::PropertiesFile> (folder.getChildFile ("Tarvex 6 Prefs.xml"), options);
        for (const auto& key : values.getAllKeys())
            prefs->setValue (key, values[key]);
        return prefs;
    }

    juce::File logFile() const { return folder.getChildFile ("Tarvex 6 log.txt"); }

    juce::File folder;
    int savedDecor = 0, savedFlush = 0;
};

TEST_F (LogSetUp, LevelZeroOpensNoFile)
{
    auto prefs = prefsWith ({});
    InitLogFromPrefs (*prefs);
    EXPECT_EQ (VmLogGetLevel(), 0);
    EXPECT_FALSE (logFile().exists());
}

TEST_F (LogSetUp, ALevelAboveZeroOpensTheLogBesideThePrefsAndWritesTheBanner)
{
    juce::StringPairArray values;
    values.set ("LogLevel", "9");
    values.set ("LogDecor", "6");
    values.set ("LogFlushLevel", "3");
    auto prefs = prefsWith (values);
    ASSERT_TRUE (logFile().replaceWithText ("earlier line\n"));

    InitLogFromPrefs (*prefs);
    EXPECT_EQ (VmLogGetLevel(), 5);
    EXPECT_EQ (VmLogGetDecor(), 6);
    EXPECT_EQ (VmLogGetFlushLevel(), 3);
    VmLogInfo ("Test", "after the banner");
    CloseLog();

    juce::StringArray lines;
    logFile().readLines (lines);
    lines.removeEmptyStrings (false);
    ASSERT_EQ (lines.size(), 3);
    EXPECT_EQ (lines[0], "earlier line");
    EXPECT_TRUE (lines[1].matchesWildcard ("??-??-???? ??:??:??.??? VmLog "
                                           "============================== Log started at level 5",
                                           false))
        << lines[1];
    // Decoration 6: time and tag.
    EXPECT_TRUE (lines[2].matchesWildcard ("??:??:??.??? Test after the banner", false)) << lines[2];
}
