// What the widget tests share: a skin folder set up as the product's
// machine-wide gui folder (the skin the build drew, or none at all), mouse
// events made as the framework makes them, log lines caught in memory,
// images drawn in memory and a component rendered into an image.
#pragma once

#include "EditorTestSupport.h"

#include "dsp/VmLog.h"
#include "plugin/core/ProductPaths.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

// For the life of the object the machine-wide application data folder is a
// fresh one under TestHome() whose Velmar/Tarvex 6/gui holds a copy of the
// built skin (withSkin) or nothing; the folders before are put back after.
// A processor sets the folders when it starts: make it before this.
class ScopedSkinFolder
{
public:
    explicit ScopedSkinFolder (bool withSkin = true)
        : savedUser (GetUserAppDataFolder()), savedCommon (GetCommonAppDataFolder())
    {
        base = TestHome().getNonexistentChildFile ("machine", "", false);
        gui = base.getChildFile ("Velmar").getChildFile ("Tarvex 6").getChildFile ("gui");
        gui.createDirectory();
#ifdef TARVEX_SKIN_DIR
        if (withSkin)
            for (const auto& file : juce::File (TARVEX_SKIN_DIR).findChildFiles (juce::File::findFiles, false, "*.png"))
                file.copyFileTo (gui.getChildFile (file.getFileName()));
#else
        juce::ignoreUnused (withSkin);
#endif
        SetAppDataFolders (savedUser.c_str(), base.getFullPathName().toRawUTF8());
    }

    ~ScopedSkinFolder()
    {
        SetAppDataFolders (savedUser.c_str(), savedCommon.c_str());
        base.deleteRecursively();
    }

    ScopedSkinFolder (const ScopedSkinFolder&) = delete;
    ScopedSkinFolder& operator= (const ScopedSkinFolder&) = delete;

    juce::File guiFolder() const { return gui; }
    juce::File file (const char* name) const { return gui.getChildFile (name); }
    bool hasSkin() const { return gui.getChildFile ("velmar_Tarvex_panel.png").existsAsFile(); }

private:
    std::string savedUser;
    std::string savedCommon;
    juce::File base;
    juce::File gui;
};

// Log lines caught in memory at a given level; the level, decorations and
// writer before are put back after.
class WidgetLogCapture
{
public:
    explicit WidgetLogCapture (int level = VM_LOG_INFO)
        : savedLevel (VmLogGetLevel()), savedDecor (VmLogGetDecor())
    {
        VmLogSetLevel (level);
        VmLogSetDecor (LOG_SOURCE | LOG_NEWLINE);
        VmLogSetWriter (&WidgetLogCapture::write, this);
    }

    ~WidgetLogCapture()
    {
        VmLogSetWriter (nullptr, nullptr);
        VmLogSetLevel (savedLevel);
        VmLogSetDecor (savedDecor);
    }

    WidgetLogCapture (const WidgetLogCapture&) = delete;
    WidgetLogCapture& operator= (const WidgetLogCapture&) = delete;

    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> hold (mutex);
        return lines;
    }

    int CountContaining (const std::string& text) const
    {
        int n = 0;
        for (const auto& line : Lines())
            if (line.find (text) != std::string::npos)
                ++n;
        return n;
    }

private:
    static void write (void* context, int, const char* line)
    {
        auto* self = static_cast<WidgetLogCapture*> (context);
        std::lock_guard<std::mutex> hold (self->mutex);
        self->lines.push_back (line);
    }

    mutable std::mutex mutex;
    std::vector<std::string> lines;
    int savedLevel;
    int savedDecor;
};

// A mouse event on component at (x, y) in its coordinates, with mods
// (buttons included), as the framework delivers one. downX / downY: where
// the button went down (the event's own position when negative).
inline juce::MouseEvent MakeMouseEvent (juce::Component& component, float x, float y,
                                        juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                        int clicks = 1, juce::Time time = juce::Time::getCurrentTime(),
                                        float downX = -1.0f, float downY = -1.0f)
{
    const juce::Point<float> position (x, y);
    const juce::Point<float> down = downX < 0.0f ? position : juce::Point<float> (downX, downY);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, time, down, time,
                             clicks, position != down);
}

inline juce::MouseWheelDetails MakeWheel (float deltaY, float deltaX = 0.0f, bool reversed = false)
{
    juce::MouseWheelDetails wheel;
    wheel.deltaX = deltaX;
    wheel.deltaY = deltaY;
    wheel.isReversed = reversed;
    wheel.isSmooth = false;
    wheel.isInertial = false;
    return wheel;
}

// Frame i's colour (red channel i), i below 256.
inline juce::Colour FrameColour (int i)
{
    return juce::Colour ((juce::uint8) i, (juce::uint8) 200, (juce::uint8) 50, (juce::uint8) 255);
}

// An image of columns x rows frames, frames counted down each column first,
// frame i filled with FrameColour (i).
inline juce::Image MakeFramedImage (int frameWidth, int frameHeight, int columns, int rows)
{
    juce::Image image (juce::Image::ARGB, frameWidth * columns, frameHeight * rows, true);
    juce::Graphics g (image);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
        {
            g.setColour (FrameColour (c * rows + r));
            g.fillRect (c * frameWidth, r * frameHeight, frameWidth, frameHeight);
        }
    return image;
}

// The component (and its children) painted into an image of its size.
inline juce::Image RenderComponent (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

inline bool SameColour (juce::Colour a, juce::Colour b)
{
    return a.getARGB() == b.getARGB();
}
