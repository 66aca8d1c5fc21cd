// Test helpers for the preset modules: a fresh folder under the system's
// temporary folder, removed with everything in it when the helper goes; small
// file utilities; a record's values as a vector.
#pragma once

#include "plugin/core/PresetData.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

class TempFolder
{
public:
    // Test programs run side by side, each counting from 0 on a clock that
    // may read the same in two of them: the folder is one that this call
    // created, so it is no other program's.
    TempFolder()
    {
        static std::atomic<unsigned> counter { 0 };
        static const unsigned program = std::random_device {}();
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
            const std::filesystem::path folder = base / ("tarvex-presets-" + std::to_string (program) + "-"
                                                         + std::to_string ((long long) stamp) + "-"
                                                         + std::to_string (counter.fetch_add (1)));
            if (std::filesystem::create_directory (folder))
            {
                root = folder;
                return;
            }
        }
        throw std::runtime_error ("no fresh folder under " + base.string());
    }

    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all (root, ignored);
    }

    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    std::string Path (const std::string& name) const { return (root / name).string(); }
    const std::filesystem::path& Root() const { return root; }

    // Names of the entries directly in a folder of the temporary tree.
    std::vector<std::string> Entries (const std::string& sub = "") const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator (sub.empty() ? root : root / sub))
            names.push_back (entry.path().filename().string());
        return names;
    }

private:
    std::filesystem::path root;
};

inline void WriteTextFile (const std::string& path, const std::string& text)
{
    std::ofstream out (path, std::ios::binary);
    out << text;
}

// The file read as a text file, as the preset manager reads it: on Windows a
// line's CR LF reads as one newline.
inline std::string ReadTextFile (const std::string& path)
{
    std::ifstream in (path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file's bytes, line ends as they are on disk.
inline std::string ReadFileBytes (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<float> ValuesOf (const PresetData* record)
{
    return std::vector<float> (record->values, record->values + record->numparam);
}
