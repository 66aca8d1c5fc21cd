// The product editor as a host shows it: the built module's view opened
// through the framework's VST3 hosting in a window on the test display, its
// size after the interface-scale preference, clicks and drags given as a
// person gives them reaching the host parameters, host automation shown after
// the editor's poll, the spectrum drawn from what the engine analyses, and a
// picture of the whole panel.
#include "PluginTestSupport.h"

#include <atomic>
#include <chrono>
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

// The one clock of these tests, on both threads.
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A bound for what a test waits for, never a time it waits: a loaded machine
// may take long.
constexpr milliseconds patience { 20000 };

// Dispatches what the host's message loop holds (and with it what the
// plug-in's view gets: the host's run loop serves its events and timers)
// until nothing is left or end has come; false when there was nothing.
bool dispatchPending (Clock::time_point end)
{
    bool any = false;
    while (Clock::now() < end && juce::dispatchNextMessageOnSystemQueue (true))
        any = true;
    return any;
}

void drainLoop()
{
    dispatchPending (Clock::now() + patience);
}

// Runs the loop until condition holds or timeout has passed; returns its last
// result. The condition is looked at when the loop has nothing left, so that
// Windows, which makes its paint messages only then, gets to paint.
bool runUntil (const std::function<bool()>& condition, milliseconds timeout = patience)
{
    const auto end = Clock::now() + timeout;
    while (! condition())
    {
        if (Clock::now() >= end)
            return condition();
        if (! dispatchPending (end))
            std::this_thread::sleep_for (milliseconds (1));
    }
    return true;
}

// Pixels of area in image that are not black: the host's window is black
// where the plug-in's view has not drawn.
int drawnPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if ((image.getPixelAt (x, y).getARGB() & 0xffffff) != 0)
                ++n;
    return n;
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
        // The view is attached once it has drawn: the display's response
        // line crosses the plot whatever the settings.
        EXPECT_TRUE (runUntil ([this] {
            const juce::Image shot = grab();
            return shot.isValid() && drawnPixels (shot, shot.getBounds()) > 100;
        })) << "the editor's view never drew";
    }

    ~OpenEditor()
    {
        // The host window goes with the editor, after the view it embeds.
        editor.reset();
        drainLoop();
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

    // Plays a second of noise after another, as a host keeps playing, each
    // followed by what the loop then holds (the editor's timers and paints),
    // until condition holds (the editor shows what the engine made of it).
    bool playUntil (const std::function<bool()>& condition)
    {
        const auto end = Clock::now() + patience;
        for (int seed = 0; ! condition(); ++seed)
        {
            if (Clock::now() >= end)
                return condition();
            playNoise (seed);
            drainLoop();
        }
        return true;
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// Faked input reaches the view in the order it is given. The X server
// queues every step for the view's connection; Windows queues them for this
// thread, which reads a pointer move as the latest position only, so each
// step is handled (the loop left with nothing to dispatch) before the next.
// What a gesture did is waited for afterwards, by what it changed.
void moveTo (juce::Point<int> at)
{
    TestDisplay::get().moveMouse (at.x, at.y);
    drainLoop();
}

// Presses or releases the left button. Under wine a press or release given
// soon after the window has opened now and then never reaches it: the view
// is not told and does not take the mouse. On Windows the view takes the
// mouse (the capture) on a press and gives it back on the release, and what
// was given has been handled once the loop has nothing left, so a step the
// view did not get is given again.
void leftButton (bool down)
{
    TestDisplay::get().mouseButton (1, down);
    drainLoop();
#if defined(_WIN32)
    auto viewHasMouse = [] {
        const HWND capture = GetCapture();
        return capture != nullptr && GetParent (capture) != nullptr;
    };
    for (int again = 0; again < 5 && viewHasMouse() != down; ++again)
    {
        TestDisplay::get().mouseButton (1, down);
        drainLoop();
    }
#endif
}

void click (juce::Point<int> at)
{
    moveTo (at);
    leftButton (true);
    leftButton (false);
}

void drag (juce::Point<int> from, juce::Point<int> to, int steps = 10)
{
    moveTo (from);
    leftButton (true);
    for (int i = 1; i <= steps; ++i)
        moveTo ({ from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps });
    leftButton (false);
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

// The log's lines in which the editor showed host parameter index: its poll
// reports what the host changed, a knob what it was turned to.
int editorReports (int index)
{
    return CountLinesWith (ReadTarvexLog(), "parameterChanged: " + juce::String (index) + " paramVal");
}

// The host's index of one of its parameters.
int hostIndex (juce::AudioPluginInstance& plugin, juce::AudioProcessorParameter* param)
{
    return HostParameters (plugin).indexOf (param);
}

// The host sets param to value; when that changes it, until the editor has
// shown the new value (which needs the log at level 3).
void setFromHost (juce::AudioPluginInstance& plugin, juce::AudioProcessorParameter* param, float value)
{
    const int index = hostIndex (plugin, param);
    const int reportsBefore = editorReports (index);
    const float before = param->getValue();
    param->setValueNotifyingHost (value);
    if (param->getValue() != before)
    {
        EXPECT_TRUE (runUntil ([&] { return editorReports (index) > reportsBefore; }))
            << "the editor did not show host parameter " << index;
    }
}

// Counts the gestures that end on the host's parameters: a knob or handle
// ends its gesture when the button comes up.
struct GestureEnds : juce::AudioProcessorParameter::Listener
{
    explicit GestureEnds (juce::AudioPluginInstance& plugin)
        : params (HostParameters (plugin))
    {
        for (auto* p : params)
            p->addListener (this);
    }

    ~GestureEnds() override
    {
        for (auto* p : params)
            p->removeListener (this);
    }

    void parameterValueChanged (int, float) override {}

    void parameterGestureChanged (int, bool starting) override
    {
        if (! starting)
            ++count;
    }

    juce::Array<juce::AudioProcessorParameter*> params;
    int count = 0;
};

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
        const int width = juce::roundToInt (designWidth * factor), height = juce::roundToInt (designHeight * factor);
        // The host's window takes the size the view asks for.
        runUntil ([&] { return open.editor->getWidth() == width && open.editor->getHeight() == height; });
        EXPECT_EQ (open.editor->getWidth(), width);
        EXPECT_EQ (open.editor->getHeight(), height);
    }
}

TEST_F (EditorTest, ClicksAndDragsOnThePanelReachTheHostParameters)
{
    if (! TestDisplay::get().canFakeInput())
        GTEST_SKIP() << "no XTEST extension on this display";
    logAtLevel (3);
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
    setFromHost (*open.plugin, width, 0.2f);
    drag (open.screenPoint (738 + 22, 73 + 18), open.screenPoint (738 + 22, 73 + 18 - 100));
    EXPECT_TRUE (runUntil ([&] { return std::abs (width->getValue() - 0.6f) < 0.01f; }))
        << "Hum width at " << width->getValue();

    // The low-pass handle on the display drags the low-pass cutoff. The
    // view places its handles where it draws them, so the drag waits until
    // the low-pass is drawn: the response line then falls off at the
    // cutoff, mid-plot, and leaves the plot's right end.
    auto* lowEnable = open.param ("BW Lo Enable");
    auto* lowFreq = open.param ("BW Lo Freq");
    setFromHost (*open.plugin, lowFreq, 0.5f);
    setFromHost (*open.plugin, lowEnable, 1.0f);
    const juce::Rectangle<int> plotRightEnd (42 + 300, 68, 391 - 300, 175 - 10);
    ASSERT_TRUE (runUntil ([&] {
        const juce::Image shot = open.grab();
        return shot.isValid() && drawnPixels (shot, plotRightEnd) == 0;
    })) << "the low-pass was not drawn";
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
    logAtLevel (3);
    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);
    GestureEnds gestures (*open.plugin);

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
        const int gesturesBefore = gestures.count;
        const int reportsBefore = editorReports (c.param);
        const auto at = centreOf (c.bounds);
        if (c.isKnob)
            drag (open.screenPoint (at.x, at.y), open.screenPoint (at.x, at.y - 40));
        else
            click (open.screenPoint (at.x, at.y));
        // Done when the button has come up: a knob then ends its gesture, a
        // button acts; and once the editor shows the change (the monitor
        // toggle hands knob 7 to the monitor gain as it does).
        EXPECT_TRUE (runUntil ([&] {
            if (changedIndices (before, hostValues (*open.plugin)).empty())
                return false;
            return c.isKnob ? gestures.count > gesturesBefore : editorReports (c.param) > reportsBefore;
        }));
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
        // The editor has drawn the line (see OpenEditor), in one piece.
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
    logAtLevel (3);
    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);
    auto* humFreq = open.param ("Hum freq");
    ASSERT_NE (humFreq, nullptr);

    // Knob 1's value text (549, 109, 44 x 14): a click at its right end puts
    // the caret after the text, which the backspaces then clear. The keys go
    // where the keyboard focus is, so they wait until the text has it (the
    // view's window has it from the server by then).
    const int focusBefore = CountLinesWith (ReadTarvexLog(), "focusGained");
    click (open.screenPoint (549 + 42, 109 + 7));
    ASSERT_TRUE (runUntil ([&] { return CountLinesWith (ReadTarvexLog(), "focusGained") > focusBefore; }))
        << "the value text did not take the keyboard focus";
    auto& d = TestDisplay::get();
    for (int i = 0; i < 16; ++i)
        d.tapKey (TestKey::backspace);
    for (const TestKey key : { TestKey::digit7, TestKey::numpadAdd, TestKey::digit5, TestKey::enter })
        d.tapKey (key);
    EXPECT_TRUE (runUntil ([&] { return humFreq->getCurrentValueAsText() == "75.000"; }))
        << "Hum freq " << humFreq->getCurrentValueAsText();
}

// Closing the About box with a click hands the editor the next click whole:
// the box closes when the button comes up, so the press that follows
// switches a toggle. The menu and the box run their loops inside the
// module, in the call that handles the press on Tools, so the mouse is
// worked from a second thread meanwhile; the toggle is clicked once this
// thread is back in its own loop, with those loops ended.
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
    const juce::Colour boxColour (0xff323e44);

    // The hand's findings are written before it sets handDone.
    std::atomic<bool> handDone { false }, mainBack { false };
    juce::String handFailure;
    juce::Colour underBackground;
    std::thread hand ([&] {
        auto& d = TestDisplay::get();
        auto pixelAt = [&] (juce::Point<int> p) {
            const juce::Image shot = d.grab ({ p.x, p.y, 1, 1 });
            return shot.isValid() ? shot.getPixelAt (0, 0) : juce::Colour();
        };
        auto waitFor = [&] (juce::Point<int> p, const std::function<bool (juce::Colour)>& test) {
            const auto end = Clock::now() + patience;
            while (! test (pixelAt (p)))
            {
                if (Clock::now() >= end)
                    return false;
                std::this_thread::sleep_for (milliseconds (2));
            }
            return true;
        };
        auto clickAt = [&] (juce::Point<int> p) {
            d.moveMouse (p.x, p.y);
            d.mouseButton (1, true);
            d.mouseButton (1, false);
        };

        const juce::Colour aboutBefore = pixelAt (about);
        clickAt (tools);
        if (! waitFor (about, [&] (juce::Colour c) { return c != aboutBefore; }))
            handFailure = "the Tools menu did not open";
        else
        {
            // The framework's menu lets no release choose an item until it
            // has been open 250 ms (the release of the press that opened it
            // must not), counted from its opening, which came before it was
            // seen; nothing of that shows, so the release waits for it here.
            const auto menuTakesClicks = Clock::now() + milliseconds (300);
            while (Clock::now() < menuTakesClicks)
                std::this_thread::sleep_for (milliseconds (2));
            clickAt (about);
            // Drawn, the box is modal and its loop runs.
            if (! waitFor (background, [&] (juce::Colour c) { return c == boxColour; }))
                handFailure = "the About box did not open";
            else
            {
                underBackground = pixelAt (background);
                clickAt (background);
                if (! waitFor (background, [&] (juce::Colour c) { return c != boxColour; }))
                    handFailure = "the About box did not close";
            }
        }
        handDone = true;

        // Should a menu or the box still be open, the main thread is held in
        // its loop: Escape and Return close either, so the test fails
        // instead of hanging.
        auto waitForMain = [&] (milliseconds bound) {
            const auto end = Clock::now() + bound;
            while (! mainBack && Clock::now() < end)
                std::this_thread::sleep_for (milliseconds (2));
            return mainBack.load();
        };
        for (int i = 0; i < 10 && ! waitForMain (i == 0 ? patience : milliseconds (1000)); ++i)
        {
            d.tapKey (TestKey::escape);
            d.tapKey (TestKey::enter);
        }
    });
    // Each of the hand's steps has its bound.
    runUntil ([&] { return handDone.load(); }, patience * 4);
    // This loop runs again: the box's loop and the menu's have ended.
    mainBack = true;
    hand.join();
    ASSERT_TRUE (handDone) << "the hand's steps did not end";
    ASSERT_TRUE (handFailure.isEmpty()) << handFailure;
    EXPECT_EQ (underBackground, boxColour) << "the About box was not where it was looked for";

    click (toggle);
    EXPECT_TRUE (runUntil ([&] { return hum->getValue() != humBefore; })) << "the click after the About box was lost";
    EXPECT_FLOAT_EQ (hum->getValue(), humBefore == 0.0f ? 1.0f : 0.0f);
}

TEST_F (EditorTest, HostAutomationShowsAfterTheEditorsPoll)
{
    logAtLevel (3);
    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);

    // The first poll reports every host parameter once.
    runUntil ([] {
        for (int i = 0; i < 15; ++i)
            if (editorReports (i) == 0)
                return false;
        return true;
    });
    for (int i = 0; i < 15; ++i)
        EXPECT_GE (editorReports (i), 1) << i;

    SetHostValue (*open.plugin, "Hum freq", "75 Hz");
    EXPECT_TRUE (runUntil ([] { return CountLinesWith (ReadTarvexLog(), "parameterChanged: 3 paramVal 75.0") == 1; }));

    // A toggle switched by the host changes its picture on the panel (which
    // needs the skin installed).
    if (! skinFile ("Velmar_STANDARD_enablebutton.png").existsAsFile())
        return;
    const auto toggle = juce::Rectangle<int> (542, 39, 58, 32);
    const juce::Image before = open.grab();
    ASSERT_TRUE (before.isValid());
    auto changedInToggle = [&] {
        const juce::Image after = open.grab();
        int changed = 0;
        if (after.isValid())
            for (int y = toggle.getY(); y < toggle.getBottom(); ++y)
                for (int x = toggle.getX(); x < toggle.getRight(); ++x)
                    if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                        ++changed;
        return changed;
    };
    SetHostValue (*open.plugin, "Hum enable", open.param ("Hum enable")->getValue() > 0.5f ? "Off" : "On");
    runUntil ([&] { return changedInToggle() > 50; });
    EXPECT_GT (changedInToggle(), 50);
}

TEST_F (EditorTest, TheSpectrumIsReadWithACapacityAndDrawnWhileTheEngineAnalyses)
{
    logAtLevel (4);
    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);
    const auto plot = juce::Rectangle<int> (42, 68, 391, 175);

    // Noise through the instance: the analyser delivers spectra.
    open.plugin->prepareToPlay (48000.0, 512);
    EXPECT_TRUE (open.playUntil ([&] { return bluePixels (open.grab(), plot) > 2000; })) << "no spectrum drawn";

    // Half a second without new spectra and it is gone.
    EXPECT_TRUE (runUntil ([&] { return bluePixels (open.grab(), plot) < 100; })) << "the spectrum stayed";
    open.plugin->releaseResources();

    EXPECT_EQ (CountLinesWith (ReadTarvexLog(), "spectrum request without a capacity"), 0);
}

TEST_F (EditorTest, PictureOfThePanel)
{
    logAtLevel (3);
    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);
    // Something to show: the band limits on and a spectrum.
    setFromHost (*open.plugin, open.param ("BW Lo Enable"), 1.0f);
    setFromHost (*open.plugin, open.param ("BW Hi Enable"), 1.0f);
    open.plugin->prepareToPlay (48000.0, 512);
    const auto plot = juce::Rectangle<int> (42, 68, 391, 175);
    EXPECT_TRUE (open.playUntil ([&] { return bluePixels (open.grab(), plot) > 2000; })) << "no spectrum drawn";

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

