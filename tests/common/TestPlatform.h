// The few operating-system calls the test programs make, the same on Linux
// and Windows: environment variables, a fresh private folder, whether a file
// descriptor is still open, and opening a shared library to read its exports.
// Plain C++17, no framework, so engine tests can use it too.
#pragma once

#include "tests/common/TestUserFolder.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#if defined(_WIN32)
  #ifndef NOMINMAX
    #define NOMINMAX
  #endif
  #ifndef WIN32_LEAN_AND_MEAN
    #define WIN32_LEAN_AND_MEAN
  #endif
  #include <windows.h>
  #include <io.h>
  #include <process.h>
#else
  #include <dlfcn.h>
  #include <fcntl.h>
  #include <unistd.h>
#endif

// Sets an environment variable of this process (seen by getenv and, on
// Windows, by the system's own environment block that modules read).
inline bool TestSetEnv (const char* name, const std::string& value)
{
#if defined(_WIN32)
    return _putenv_s (name, value.c_str()) == 0 && SetEnvironmentVariableA (name, value.c_str()) != 0;
#else
    return setenv (name, value.c_str(), 1) == 0;
#endif
}

// Makes home the home folder of this process for everything started after:
// HOME, and on Windows the profile and application data folders too (the
// plug-in reads APPDATA), which are created inside home.
inline bool TestUseHomeFolder (const std::filesystem::path& home)
{
    if (! TestSetEnv ("HOME", home.string()))
        return false;
#if defined(_WIN32)
    std::error_code error;
    std::filesystem::create_directories (home / kTestUserAppDataInHome, error);
    std::filesystem::create_directories (home / "AppData" / "Local", error);
    return ! error && TestSetEnv ("USERPROFILE", home.string())
        && TestSetEnv ("APPDATA", (home / kTestUserAppDataInHome).string())
        && TestSetEnv ("LOCALAPPDATA", (home / "AppData" / "Local").string());
#else
    return true;
#endif
}

// Makes a new folder under the system's temporary folder whose name starts
// with prefix and which no other program or call has: creation itself is the
// test of uniqueness, so programs started side by side never share one.
// Returns the empty path when no folder could be made.
inline std::filesystem::path TestMakeUniqueFolder (const std::string& prefix)
{
    static std::atomic<unsigned> counter { 0 };
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path (error);
    if (error)
        return {};
#if defined(_WIN32)
    const long long pid = (long long) _getpid();
#else
    const long long pid = (long long) getpid();
#endif
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto stamp = (long long) std::chrono::steady_clock::now().time_since_epoch().count();
        const std::filesystem::path folder = base / (prefix + std::to_string (pid) + "-" + std::to_string (stamp)
                                                     + "-" + std::to_string (counter.fetch_add (1)));
        // create_directory is false, without error, when the name was taken.
        if (std::filesystem::create_directory (folder, error))
            return folder;
    }
    return {};
}

// True while descriptor fd names an open file of this process.
inline bool TestIsOpenDescriptor (int fd)
{
#if defined(_WIN32)
    return _get_osfhandle (fd) != -1;
#else
    return fcntl (fd, F_GETFD) != -1;
#endif
}

// A shared library opened with the platform's loader for the life of the
// object; symbol() reads an export by its undecorated name.
class TestLibrary
{
public:
    explicit TestLibrary (const std::filesystem::path& file)
    {
#if defined(_WIN32)
        handle = (void*) LoadLibraryW (file.wstring().c_str());
        if (handle == nullptr)
            failure = "LoadLibrary failed with error " + std::to_string ((unsigned long) GetLastError());
#else
        handle = dlopen (file.string().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            failure = std::string ("dlopen failed: ") + dlerror();
#endif
    }

    ~TestLibrary()
    {
        if (handle == nullptr)
            return;
#if defined(_WIN32)
        FreeLibrary ((HMODULE) handle);
#else
        dlclose (handle);
#endif
    }

    TestLibrary (const TestLibrary&) = delete;
    TestLibrary& operator= (const TestLibrary&) = delete;

    bool isOpen() const { return handle != nullptr; }
    const std::string& error() const { return failure; }

    // The system's handle of the open library (HMODULE on Windows).
    void* nativeHandle() const { return handle; }

    void* symbol (const char* name) const
    {
        if (handle == nullptr)
            return nullptr;
#if defined(_WIN32)
        return (void*) GetProcAddress ((HMODULE) handle, name);
#else
        return dlsym (handle, name);
#endif
    }

private:
    void* handle = nullptr;
    std::string failure;
};
