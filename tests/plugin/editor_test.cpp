// The product editor as a host shows it: the built module's view opened
// through the framework's VST3 hosting in a window on the test display, its
// size after the interface-scale preference, clicks and drags given as a
// person gives them reaching the host parameters, host automation shown after
// the editor's poll, the spectrum drawn from what the engine analyses, and a
// picture of the whole panel.
#include "PluginTestSupport.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// Last: it removes the X headers' macros again.
#include "tests/editor/VirtualDisplay.h"

namespace juce
{
// The framework's own message loop step, which MessageManager::runDispatchLoopUntil wraps
// where modal loops are built in; the host library is built without them.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Before main, so that the framework finds the atoms when it opens the display.
const bool displayPrepared = PrepareVirtualDisplay();

constexpr int designWidth = 798;
constexpr int designHeight = 268;

// Runs the host's message loop (and with it the plug-in's view, whose events
// and timers the host's run loop serves) for about ms milliseconds.
void runLoop (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
}

bool runUntil (const std::function<bool()>& condition, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        runLoop (5);
    }
    return true;
}

// An instance with its editor open in a window of the host's, with room on
// the screen around it for drags that leave the panel.
struct OpenEditor
{
    explicit OpenEditor (double rate = 48000.0)
    {
        plugin = LoadTarvex (rate, 512);
        if (plugin == nullptr)
            return;
        editor.reset (plugin->createEditorIfNeeded());
        if (editor == nullptr)
            return;
        editor->setTopLeftPosition (200, 200);
        // No title bar: a press that landed on one would start the system's
        // window move, whose loop holds this thread until a release that
        // this thread would have to send.
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->toFront (true);
        // The view is attached and has painted once its size stands.
        runLoop (400);
    }

    ~OpenEditor()
    {
        // The host window goes with the editor, after the view it embeds.
        editor.reset();
        runLoop (50);
        plugin.reset();
    }

    juce::AudioProcessorParameter* param (const char* name) { return FindParameter (*plugin, name); }

    // A point of the panel (design pixels) on the screen.
    juce::Point<int> screenPoint (int x, int y, float scale = 1.0f) const
    {
        const auto origin = editor->getScreenPosition();
        return { origin.x + juce::roundToInt ((float) x * scale), origin.y + juce::roundToInt ((float) y * scale) };
    }

    juce::Image grab() { return TestDisplay::get().grab (editor->getScreenBounds()); }

    // A second of noise and tones through the prepared instance, in blocks
    // of 512.
    void playNoise (int seed)
    {
        auto audio = TestNoise (2, 48000, seed);
        juce::MidiBuffer midi;
        for (int start = 0; start + 512 <= audio.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, 512);
            plugin->processBlock (block, midi);
        }
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

void click (juce::Point<int> at)
{
    auto& d = TestDisplay::get();
    d.moveMouse (at.x, at.y);
    runLoop (30);
    d.mouseButton (1, true);
    runLoop (30);
    d.mouseButton (1, false);
    runLoop (30);
}

void drag (juce::Point<int> from, juce::Point<int> to, int steps = 10)
{
    auto& d = TestDisplay::get();
    d.moveMouse (from.x, from.y);
    runLoop (30);
    d.mouseButton (1, true);
    runLoop (30);
    for (int i = 1; i <= steps; ++i)
    {
        d.moveMouse (from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
        runLoop (15);
    }
    d.mouseButton (1, false);
    runLoop (30);
}

// The log at level, every line written through at once so the test reads
// it. The log opens for the first instance of the process, so a test that
// reads it runs in a process of its own (as ctest runs every test).
void logAtLevel (int level)
{
    juce::StringPairArray prefs;
    prefs.set ("LogLevel", juce::String (level));
    prefs.set ("LogFlushLevel", "5");
    WriteTarvexPrefs (prefs);
}

// A file of the installed skin.
juce::File skinFile (const char* name)
{
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
        .getChildFile ("Velmar/Tarvex 6/gui")
        .getChildFile (name);
}

// Pixels in area of image that are clearly blue (the spectrum's fill).
int bluePixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getBlue() > 100 && c.getBlue() > c.getRed() + 60 && c.getBlue() > c.getGreen() + 20)
                ++n;
        }
    return n;
}

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! displayPrepared)
            GTEST_SKIP() << "no display";
    }

    void TearDown() override { TarvexPrefsFile().deleteFile(); }
};
}

TEST_F (EditorTest, OpensAtItsDesignSizeScaledByTheInterfaceScale)
{
    for (const auto& [scale, factor] : { std::pair { "", 1.0 }, std::pair { "150", 1.5 }, std::pair { "-3", 1.0 } })
    {
        SCOPED_TRACE (scale);
        juce::StringPairArray prefs;
        if (*scale != 0)
            prefs.set ("InterfaceScale", scale);
        WriteTarvexPrefs (prefs);

        OpenEditor open;
        ASSERT_NE (open.editor, nullptr);
        EXPECT_EQ (open.editor->getWidth(), juce::roundToInt (designWidth * factor));
        EXPECT_EQ (open.editor->getHeight(), juce::roundToInt (designHeight * factor));
    }
}

TEST_F (EditorTest, ClicksAndDragsOnThePanelReachTheHostParameters)
{
    if (! TestDisplay::get().canFakeInput())
        GTEST_SKIP() << "no XTEST extension on this display";
    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);

    // The hum toggle (542, 39, 58 x 32) and the buzz toggle (542, 159).
    auto* hum = open.param ("Hum enable");
    auto* buzz = open.param ("Buzz enable");
    ASSERT_NE (hum, nullptr);
    const float humBefore = hum->getValue();
    click (open.screenPoint (542 + 29, 39 + 16));
    EXPECT_TRUE (runUntil ([&] { return hum->getValue() != humBefore; }));
    EXPECT_FLOAT_EQ (hum->getValue(), humBefore == 0.0f ? 1.0f : 0.0f);
    const float buzzBefore = buzz->getValue();
    click (open.screenPoint (542 + 29, 159 + 16));
    EXPECT_TRUE (runUntil ([&] { return buzz->getValue() != buzzBefore; }));

    // Knob 2, "Hum width", dragged 100 pixels up moves 100 / 250 of its range.
    auto* width = open.param ("Hum width");
    width->setValueNotifyingHost (0.2f);
    runLoop (150);
    drag (open.screenPoint (738 + 22, 73 + 18), open.screenPoint (738 + 22, 73 + 18 - 100));
    EXPECT_TRUE (runUntil ([&] { return std::abs (width->getValue() - 0.6f) < 0.01f; }))
        << "Hum width at " << width->getValue();

    // The low-pass handle on the display drags the low-pass cutoff.
    auto* lowEnable = open.param ("BW Lo Enable");
    auto* lowFreq = open.param ("BW Lo Freq");
    lowEnable->setValueNotifyingHost (1.0f);
    lowFreq->setValueNotifyingHost (0.5f);
    runLoop (200);
    const int handleX = 41 + 1 + juce::roundToInt (391 * 0.5f), handleY = 67 + 1 + 175 / 2;
    drag (open.screenPoint (handleX, handleY), open.screenPoint (handleX + 39, handleY + 30));
    EXPECT_TRUE (runUntil ([&] { return std::abs (lowFreq->getValue() - (0.5f + 39.0f / 391.0f)) < 0.004f; }))
        << "BW Lo Freq at " << lowFreq->getValue();
}

namespace
{
// The host parameters' normalised values.
std::vector<float> hostValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* p : HostParameters (plugin))
        values.push_back (p->getValue());
    return values;
}

// The indices whose values differ.
std::vector<int> changedIndices (const std::vector<float>& before, const std::vector<float>& after)
{
    std::vector<int> changed;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i)
        if (before[i] != after[i])
            changed.push_back ((int) i);
    return changed;
}

juce::Point<int> centreOf (juce::Rectangle<int> r)
{
    return r.getCentre();
}
}

// Each control of the panel, worked with the mouse, moves exactly its own
// host parameter and no other.
TEST_F (EditorTest, EachKnobAndToggleDrivesItsOwnHostParameter)
{
    if (! TestDisplay::get().canFakeInput())
        GTEST_SKIP() << "no XTEST extension on this display";
    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);

    struct Control
    {
        const char* name;
        juce::Rectangle<int> bounds;   // panel coordinates
        bool isKnob;
        int param;
    };
    const Control controls[] = {
        { "knob 1", { 549, 73, 44, 36 }, true, 3 },
        { "knob 2", { 738, 73, 44, 36 }, true, 5 },
        { "knob 3", { 550, 193, 44, 36 }, true, 7 },
        { "knob 4", { 602, 193, 44, 36 }, true, 8 },
        { "knob 5", { 670, 193, 44, 36 }, true, 12 },
        { "knob 6", { 738, 193, 44, 36 }, true, 10 },
        { "knob 7", { 464, 192, 44, 36 }, true, 13 },
        { "toggle 1", { 542, 39, 58, 32 }, false, 2 },
        { "toggle 3", { 542, 159, 58, 32 }, false, 6 },
        { "toggle 4", { 662, 159, 58, 32 }, false, 11 },
        { "toggle 5", { 731, 159, 58, 32 }, false, 9 },
        { "step button", { 678, 74, 32, 32 }, false, 4 },
        // Last: with the monitor on, knob 7 shows the monitor gain.
        { "toggle 2", { 637, 116, 58, 32 }, false, 1 },
        { "knob 7 (monitor on)", { 464, 192, 44, 36 }, true, 14 },
    };
    for (const Control& c : controls)
    {
        SCOPED_TRACE (c.name);
        const auto before = hostValues (*open.plugin);
        const auto at = centreOf (c.bounds);
        if (c.isKnob)
            drag (open.screenPoint (at.x, at.y), open.screenPoint (at.x, at.y - 40));
        else
            click (open.screenPoint (at.x, at.y));
        EXPECT_TRUE (runUntil ([&] { return ! changedIndices (before, hostValues (*open.plugin)).empty(); }));
        runLoop (100);
        EXPECT_EQ (changedIndices (before, hostValues (*open.plugin)), std::vector<int> { c.param });
    }
}

namespace
{
// Pixels of the plot that are the response line's green drawn opaque.
int opaqueResponsePixels (const juce::Image& shot)
{
    const juce::Colour green (0xff95ff9c);
    int n = 0;
    for (int y = 68; y < 68 + 175; ++y)
        for (int x = 42; x < 42 + 391; ++x)
        {
            const auto c = shot.getPixelAt (x, y);
            if (std::abs (c.getRed() - green.getRed()) < 8 && std::abs (c.getGreen() - green.getGreen()) < 8
                && std::abs (c.getBlue() - green.getBlue()) < 8)
                ++n;
        }
    return n;
}
}

// "HumTransPlot" draws the response line half transparent (the default) or
// opaque.
TEST_F (EditorTest, TheTransparencyPreferenceDecidesHowTheResponseLineIsDrawn)
{
    int opaque[2] = {};
    for (int transparent = 0; transparent < 2; ++transparent)
    {
        juce::StringPairArray prefs;
        if (transparent == 0)
            prefs.set ("HumTransPlot", "0");
        WriteTarvexPrefs (prefs);
        OpenEditor open;
        ASSERT_NE (open.editor, nullptr);
        runLoop (200);
        opaque[transparent] = opaqueResponsePixels (open.grab());
    }
    EXPECT_GT (opaque[0], 300);
    EXPECT_LT (opaque[1], 20);
}

// A value typed on the keyboard with the number pad's plus among its keys:
// the plus is not part of the text.
TEST_F (EditorTest, TheNumberPadsPlusIsNotTypedIntoAValue)
{
    if (! TestDisplay::get().canFakeInput())
        GTEST_SKIP() << "no XTEST extension on this display";
    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);
    auto* humFreq = open.param ("Hum freq");
    ASSERT_NE (humFreq, nullptr);

    // Knob 1's value text (549, 109, 44 x 14): a click at its right end puts
    // the caret after the text, which the backspaces then clear.
    click (open.screenPoint (549 + 42, 109 + 7));
    auto& d = TestDisplay::get();
    for (int i = 0; i < 16; ++i)
        d.tapKey (TestKey::backspace);
    for (const TestKey key : { TestKey::digit7, TestKey::numpadAdd, TestKey::digit5, TestKey::enter })
    {
        d.tapKey (key);
        runLoop (20);
    }
    EXPECT_TRUE (runUntil ([&] { return humFreq->getCurrentValueAsText() == "75.000"; }))
        << "Hum freq " << humFreq->getCurrentValueAsText();
}

// Closing the About box with a click hands the editor the next click whole:
// the box closes when the button comes up, so the press that follows
// switches a toggle. The menu and the box run their loops inside the
// module, so the mouse is worked from a second thread meanwhile.
TEST_F (EditorTest, ClosingTheAboutBoxWithAClickKeepsTheNextClick)
{
    if (! TestDisplay::get().canFakeInput())
        GTEST_SKIP() << "no XTEST extension on this display";
    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);
    auto* hum = open.param ("Hum enable");
    const float humBefore = hum->getValue();

    const auto tools = open.screenPoint (470 + 20, 15);
    // The menu opens below the Tools button; "About" is its first item.
    const auto about = open.screenPoint (470 + 30, 30 + 12);
    const auto toggle = open.screenPoint (542 + 29, 39 + 16);
    // The box is centred on the screen; a point of its background left of
    // the logo and above the labels.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    const juce::Point<int> background (screen.getCentreX() - 150, screen.getCentreY() - 40);

    std::atomic<bool> done { false }, returned { false };
    juce::Colour underBackground;
    std::thread hand ([&] {
        auto& d = TestDisplay::get();
        auto pixelAt = [&] (juce::Point<int> p) {
            const juce::Image shot = d.grab ({ p.x, p.y, 1, 1 });
            return shot.isValid() ? shot.getPixelAt (0, 0) : juce::Colour();
        };
        // Waits (at most 5 s) until what the screen shows at p passes test.
        auto waitFor = [&] (juce::Point<int> p, const std::function<bool (juce::Colour)>& test) {
            for (int i = 0; i < 100 && ! test (pixelAt (p)); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
        };
        auto pressAt = [&] (juce::Point<int> p) {
            d.moveMouse (p.x, p.y);
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            d.mouseButton (1, true);
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            d.mouseButton (1, false);
        };
        const juce::Colour aboutBefore = pixelAt (about);
        const juce::Colour boxColour (0xff323e44);
        pressAt (tools);
        waitFor (about, [&] (juce::Colour c) { return c != aboutBefore; });
        pressAt (about);
        waitFor (background, [&] (juce::Colour c) { return c == boxColour; });
        underBackground = pixelAt (background);
        pressAt (background);
        waitFor (background, [&] (juce::Colour c) { return c != boxColour; });
        pressAt (toggle);
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        done = true;
        // Should a menu or the box still be open, the loop below is stuck in
        // it: Escape and Return close either, so the test fails instead of
        // hanging.
        for (int i = 0; i < 50 && ! returned; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        for (int i = 0; i < 5 && ! returned; ++i)
        {
            d.tapKey (TestKey::escape);
            d.tapKey (TestKey::enter);
            std::this_thread::sleep_for (std::chrono::milliseconds (500));
        }
    });
    runUntil ([&] { return done.load(); }, 15000);
    returned = true;
    hand.join();
    // On a loaded machine the toggle's press and release may still wait in
    // the queue.
    runUntil ([&] { return hum->getValue() != humBefore; });

    EXPECT_EQ (underBackground, juce::Colour (0xff323e44)) << "the About box was not where it was looked for";
    EXPECT_FLOAT_EQ (hum->getValue(), humBefore == 0.0f ? 1.0f : 0.0f) << "the click after the About box was lost";
}

TEST_F (EditorTest, HostAutomationShowsAfterTheEditorsPoll)
{
    logAtLevel (3);
    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);

    // The first poll reported every host parameter once.
    for (int i = 0; i < 15; ++i)
        EXPECT_GE (CountLinesWith (ReadTarvexLog(), "parameterChanged: " + juce::String (i) + " paramVal"), 1) << i;

    SetHostValue (*open.plugin, "Hum freq", "75 Hz");
    EXPECT_TRUE (runUntil ([] { return CountLinesWith (ReadTarvexLog(), "parameterChanged: 3 paramVal 75.0") == 1; }));

    // A toggle switched by the host changes its picture on the panel (which
    // needs the skin installed).
    if (! skinFile ("Velmar_STANDARD_enablebutton.png").existsAsFile())
        return;
    const auto toggle = juce::Rectangle<int> (542, 39, 58, 32);
    const juce::Image before = open.grab();
    SetHostValue (*open.plugin, "Hum enable", open.param ("Hum enable")->getValue() > 0.5f ? "Off" : "On");
    runLoop (300);
    const juce::Image after = open.grab();
    ASSERT_TRUE (before.isValid() && after.isValid());
    int changed = 0;
    for (int y = toggle.getY(); y < toggle.getBottom(); ++y)
        for (int x = toggle.getX(); x < toggle.getRight(); ++x)
            if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                ++changed;
    EXPECT_GT (changed, 50);
}

TEST_F (EditorTest, TheSpectrumIsReadWithACapacityAndDrawnWhileTheEngineAnalyses)
{
    logAtLevel (4);
    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);
    const auto plot = juce::Rectangle<int> (42, 68, 391, 175);

    // Noise through the instance: the analyser delivers spectra.
    open.plugin->prepareToPlay (48000.0, 512);
    bool drawn = false;
    for (int round = 0; round < 20 && ! drawn; ++round)
    {
        open.playNoise (round);
        runLoop (100);
        drawn = bluePixels (open.grab(), plot) > 2000;
    }
    EXPECT_TRUE (drawn);

    // Half a second without new spectra and it is gone.
    runLoop (800);
    EXPECT_LT (bluePixels (open.grab(), plot), 100);
    open.plugin->releaseResources();

    EXPECT_EQ (CountLinesWith (ReadTarvexLog(), "spectrum request without a capacity"), 0);
}

TEST_F (EditorTest, PictureOfThePanel)
{
    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);
    // Something to show: the band limits on and a spectrum.
    open.param ("BW Lo Enable")->setValueNotifyingHost (1.0f);
    open.param ("BW Hi Enable")->setValueNotifyingHost (1.0f);
    open.plugin->prepareToPlay (48000.0, 512);
    open.playNoise (3);
    runLoop (150);

    const juce::Image shot = open.grab();
    ASSERT_TRUE (shot.isValid());
    EXPECT_EQ (shot.getWidth(), designWidth);
    EXPECT_EQ (shot.getHeight(), designHeight);
    open.plugin->releaseResources();

    // Written where the caller asks, to be looked at.
    if (const char* path = std::getenv ("TARVEX_EDITOR_SCREENSHOT"))
    {
        juce::File file (path);
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
    }
}

