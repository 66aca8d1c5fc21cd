/*
 * Keeps the two base folders behind one mutex and builds file paths from them. The functions that
 * start from a stored folder copy it under the lock, then assemble the path on that copy with the
 * lock released. Joins go through JoinPath, so an empty base folder stays empty through nested
 * calls.
 */
#include "plugin/core/ProductPaths.h"

#include "plugin/core/PlugDesc.h"

#include <mutex>

namespace
{
#if defined(_WIN32)
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

std::mutex& foldersLock()
{
    static std::mutex lock;
    return lock;
}

// Set at start-up by every instance (always to the same values), read by any.
std::string& userFolder()
{
    static std::string folder;
    return folder;
}

std::string& commonFolder()
{
    static std::string folder;
    return folder;
}

bool isSeparator (char c)
{
    return c == '/' || c == kSeparator;
}

const char* productName()
{
    return GetPlugDesc().name;
}
}

void SetAppDataFolders (const char* perUser, const char* machineWide)
{
    // One lock covers both assignments, so a getter never copies a half-written string. Null is
    // turned into "" first because a std::string must not be assigned a null pointer.
    std::lock_guard<std::mutex> hold (foldersLock());
    userFolder() = perUser != nullptr ? perUser : "";
    commonFolder() = machineWide != nullptr ? machineWide : "";
}

std::string GetUserAppDataFolder()
{
    // The returned copy is made before the lock is released.
    std::lock_guard<std::mutex> hold (foldersLock());
    return userFolder();
}

std::string GetCommonAppDataFolder()
{
    std::lock_guard<std::mutex> hold (foldersLock());
    return commonFolder();
}

std::string JoinPath (const std::string& folder, const char* name)
{
    // This test also protects path.back() below, which is undefined on an empty string.
    if (folder.empty())
        return std::string();
    std::string path = folder;
    if (! isSeparator (path.back()))
        path += kSeparator;
    // A null or empty name still leaves the separator at the end: "/data" becomes "/data/".
    if (name != nullptr)
        path += name;
    return path;
}

std::string BuildProductFolder (const std::string& base, const char* product)
{
    return JoinPath (JoinPath (base, kMakerFolder), product);
}

std::string BuildPresetFilePath (const std::string& userBase, const char* plug)
{
    // A null plug counts as an empty name, so the base "/u" gives "/u/Velmar/ Presets.txt".
    const std::string name = plug != nullptr ? plug : "";
    return JoinPath (BuildProductFolder (userBase, name.c_str()), (name + " Presets.txt").c_str());
}

std::string BuildGuiFilePath (const std::string& machineBase, const char* fileName)
{
    return JoinPath (JoinPath (BuildProductFolder (machineBase, productName()), "gui"), fileName);
}

std::string GetPresetFilePath (const char* plug)
{
    return BuildPresetFilePath (GetUserAppDataFolder(), plug);
}

std::string GetGuiFilePath (const char* fileName)
{
    return BuildGuiFilePath (GetCommonAppDataFolder(), fileName);
}

std::string GetUserProductFolder()
{
    return BuildProductFolder (GetUserAppDataFolder(), productName());
}

std::string GetCommonProductFolder()
{
    return BuildProductFolder (GetCommonAppDataFolder(), productName());
}

std::string GetUserProductFilePath (const char* fileName)
{
    return JoinPath (GetUserProductFolder(), fileName);
}

std::string GetCommonProductFilePath (const char* fileName)
{
    return JoinPath (GetCommonProductFolder(), fileName);
}
