// What the plug-in asks of the operating system, kept in one place: the
// platform and build texts of the start-up log lines, the per-user and
// machine-wide data folders, and opening a document with the system's
// default application. Called on the host's main thread or the message thread.
#pragma once

#include <juce_core/juce_core.h>

// The per-user application data folder: ~/.config on Linux, the roaming
// application data folder on Windows (APPDATA, else the shell's known
// folder). The product's files go in its "Velmar/Tarvex 6" folder, which
// plugin/core/ProductPaths builds.
juce::File VmUserAppDataFolder();

// The machine-wide (all users) application data folder (on Windows
// ProgramData, else the shell's known folder).
juce::File VmCommonAppDataFolder();

// The operating system the module runs on: "Windows", "Linux" or "macOS".
const char* VmPlatformName();

// The build's word size, "64-bit" or "32-bit".
const char* VmWordSizeText();

// The processor family the module is built for: "x86" (32 or 64 bit) or "arm".
const char* VmArchitectureText();

// "Release" or "Debug", after the build's assertion setting.
const char* VmBuildTypeText();

// Opens an existing document (the user manual) with the default application;
// false when the file is missing or could not be handed over.
bool VmOpenDocument (const juce::File& document);
