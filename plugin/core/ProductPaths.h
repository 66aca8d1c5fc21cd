// Where the product's files live: the user preset file, the skin images and
// the other files in the maker's folders under the per-user and machine-wide
// application data folders. The plug-in shell sets the two base folders once
// at start-up from the framework; any thread may then build paths.
#pragma once

#include <string>

// The maker's folder inside either application data folder.
constexpr const char* kMakerFolder = "Velmar";

// The per-user application data folder (the roaming one on Windows) and the
// machine-wide one for all users, without the maker's folder. Until they are
// set both are empty and every path built from them is empty.
void SetAppDataFolders (const char* perUser, const char* machineWide);
std::string GetUserAppDataFolder();
std::string GetCommonAppDataFolder();

// folder and name joined by the platform's separator (none doubled; an empty
// folder gives an empty path).
std::string JoinPath (const std::string& folder, const char* name);

// base / "Velmar" / product.
std::string BuildProductFolder (const std::string& base, const char* product);

// userBase / "Velmar" / plug / plug + " Presets.txt".
std::string BuildPresetFilePath (const std::string& userBase, const char* plug);

// machineBase / "Velmar" / "Tarvex 6" / "gui" / fileName.
std::string BuildGuiFilePath (const std::string& machineBase, const char* fileName);

// The user preset file of a plug name, from the per-user folder set above.
std::string GetPresetFilePath (const char* plug);

// A skin image file, from the machine-wide folder set above.
std::string GetGuiFilePath (const char* fileName);

// This product's own folders ("Velmar" / "Tarvex 6") and files in them: the
// per-user one (preferences, log) and the machine-wide one (manual).
std::string GetUserProductFolder();
std::string GetCommonProductFolder();
std::string GetUserProductFilePath (const char* fileName);
std::string GetCommonProductFilePath (const char* fileName);
