/*
 * Checks how product file paths are built, first by functions that take the base folder as an
 * argument, then by getters that read the user and common folders held as shared state. Expected
 * strings pass through one separator conversion, so the same literals serve each platform. Tests
 * that change the shared folders run in a fixture that saves and restores them.
 */
#include "plugin/core/ProductPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Expected paths are written with '/'; on Windows the separator is '\'.
std::string native (std::string path)
{
#if defined(_WIN32)
    for (char& c : path)
        if (c == '/')
            c = '\\';
#endif
    return path;
}

// Puts the folders back as they were when the test ends.
class AppDataFolders : public ::testing::Test
{
protected:
    AppDataFolders() : savedUser (GetUserAppDataFolder()), savedCommon (GetCommonAppDataFolder()) {}
    // Runs even when an assertion fails, so later tests in the process don't inherit this test's
    // folders.
    ~AppDataFolders() override { SetAppDataFolders (savedUser.c_str(), savedCommon.c_str()); }

    std::string savedUser;
    std::string savedCommon;
};

TEST (ProductPaths, PresetFileIsNamedAfterThePlug)
{
    EXPECT_EQ (native ("/home/ann/.config/Velmar/Tarvex 6/Tarvex 6 Presets.txt"),
               BuildPresetFilePath (native ("/home/ann/.config"), "Tarvex 6"));
    // The base folder already ends in a separator here, and no second one may appear before the
    // next part.
    EXPECT_EQ (native ("/home/ann/.config/Velmar/Other/Other Presets.txt"),
               BuildPresetFilePath (native ("/home/ann/.config/"), "Other"));
}

TEST (ProductPaths, SkinFilesLiveInTheGuiFolder)
{
    EXPECT_EQ (native ("/usr/share/Velmar/Tarvex 6/gui/knob.png"), BuildGuiFilePath (native ("/usr/share"), "knob.png"));
    // A null file name gives the folder itself, with its closing separator kept.
    EXPECT_EQ (native ("/usr/share/Velmar/Tarvex 6/gui/"), BuildGuiFilePath (native ("/usr/share"), nullptr));
}

TEST (ProductPaths, JoinAddsOneSeparatorAndNothingToAnEmptyFolder)
{
    EXPECT_EQ (native ("/a/b"), JoinPath (native ("/a"), "b"));
    EXPECT_EQ (native ("/a/b"), JoinPath (native ("/a/"), "b"));
    EXPECT_EQ (native ("/b"), JoinPath (native ("/"), "b"));
    // An empty folder means unknown: the result stays empty rather than becoming the relative path
    // "b".
    EXPECT_EQ ("", JoinPath ("", "b"));
    EXPECT_EQ ("", BuildPresetFilePath ("", "Tarvex 6"));
    EXPECT_EQ ("", BuildGuiFilePath ("", "knob.png"));
}

TEST_F (AppDataFolders, PathsComeFromTheFoldersSetAtStartUp)
{
    // Null clears both folders, so each getter must return an empty path.
    SetAppDataFolders (nullptr, nullptr);
    EXPECT_EQ ("", GetPresetFilePath ("Tarvex 6"));
    EXPECT_EQ ("", GetGuiFilePath ("panel.png"));
    EXPECT_EQ ("", GetUserProductFolder());

    // Both temporary strings die with this statement, so the checks below need the setter to have
    // copied the text.
    SetAppDataFolders (native ("/home/ann/.config").c_str(), native ("/usr/share").c_str());
    EXPECT_EQ (native ("/home/ann/.config"), GetUserAppDataFolder());
    EXPECT_EQ (native ("/usr/share"), GetCommonAppDataFolder());
    EXPECT_EQ (native ("/home/ann/.config/Velmar/Tarvex 6/Tarvex 6 Presets.txt"), GetPresetFilePath ("Tarvex 6"));
    EXPECT_EQ (native ("/usr/share/Velmar/Tarvex 6/gui/panel.png"), GetGuiFilePath ("panel.png"));
    EXPECT_EQ (native ("/home/ann/.config/Velmar/Tarvex 6"), GetUserProductFolder());
    EXPECT_EQ (native ("/usr/share/Velmar/Tarvex 6"), GetCommonProductFolder());
    EXPECT_EQ (native ("/home/ann/.config/Velmar/Tarvex 6/Tarvex 6 Prefs.xml"), GetUserProductFilePath ("Tarvex 6 Prefs.xml"));
    EXPECT_EQ (native ("/usr/share/Velmar/Tarvex 6/Orvane Suite 6 Manual.pdf"),
               GetCommonProductFilePath ("Orvane Suite 6 Manual.pdf"));
}
}
