// The home folder of a plug-in test program: a fresh temporary folder that
// HOME points at while the tests run, so the plug-in's per-user files
// (preferences, presets, log) appear under TestHome()/.config (AppData\Roaming
// on Windows, see kTestUserAppDataInHome) and never in the
// real user's. Set up by PluginTestMain.
#pragma once

#include "tests/common/TestUserFolder.h"

#include <juce_core/juce_core.h>

juce::File TestHome();
