// What the in-process editor tests share: the program's own home folder,
// processors made as the plug-in's factory makes them, running the message
// loop, and driving modal dialogs from inside their loops. Everything runs
// on the main thread, which EditorTestMain makes the framework's message
// thread.
#pragma once

#include "tests/common/EventLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class VmProcessor;

// The home folder of this test program, a fresh temporary folder that HOME
// points at while the tests run.
juce::File TestHome();

// A processor made and initialised as the plug-in's factory makes one.
std::unique_ptr<VmProcessor> MakeTestProcessor();

// Once a modal component deeper than the ones showing now appears, calls
// driver with it from inside its modal loop (so schedule it, then run the
// dialog). When none appears within timeoutMs, or the dialog is still open
// timeoutMs after it was driven, adds a test failure.
void WhenModal (std::function<void (juce::Component& modal)> driver, int timeoutMs = 60000);

// Ends the drivers that WhenModal started and that are still watching; every
// test's end calls it.
void EndModalDrivers();

// The first component below root (root included) whose name or component ID
// is nameOrId and that is a T; null when there is none.
template <typename T>
T* FindChild (juce::Component& root, const juce::String& nameOrId)
{
    if (auto* match = dynamic_cast<T*> (&root))
        if (root.getName() == nameOrId || root.getComponentID() == nameOrId)
            return match;
    for (auto* child : root.getChildren())
        if (auto* found = FindChild<T> (*child, nameOrId))
            return found;
    return nullptr;
}

// The first T below root in child order (root included); null for none.
template <typename T>
T* FindFirst (juce::Component& root)
{
    if (auto* match = dynamic_cast<T*> (&root))
        return match;
    for (auto* child : root.getChildren())
        if (auto* found = FindFirst<T> (*child))
            return found;
    return nullptr;
}

// Clicks the button named nameOrId below root as the mouse would (the click
// is delivered by the message loop); adds a test failure when there is none.
void ClickButton (juce::Component& root, const juce::String& nameOrId);

// Hands key to the window's peer as the keyboard would: the focused
// component first, then its parents.
bool PressKey (juce::Component& window, const juce::KeyPress& key);

// Writes what component shows as a PNG into the folder that the environment
// variable TARVEX_EDITOR_SNAPSHOTS names, so that a developer can look at
// it; nothing without the variable.
void SaveSnapshot (juce::Component& component, const juce::String& fileName);
