// Damaged preferences files, as bytes: each either crashes, hangs or is
// refused by the framework's own XML reader, or is what a failed disk, a
// half-written copy or a careless hand edit leaves. Shared by the in-process
// tests of the preferences file and the tests of the loaded module.
#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

struct DamagedPrefs
{
    const char* what;
    std::string bytes;
};

// Replaces file with exactly bytes (an empty file too).
inline bool WriteBytes (const juce::File& file, const std::string& bytes)
{
    if (! file.deleteFile())
        return false;
    juce::FileOutputStream out (file);
    return out.openedOk() && out.write (bytes.data(), bytes.size()) && (out.flush(), out.getStatus().wasOk());
}

// Whether file holds exactly bytes.
inline bool HoldsBytes (const juce::File& file, const std::string& bytes)
{
    juce::MemoryBlock content;
    return file.loadFileAsData (content)
           && std::string (static_cast<const char*> (content.getData()), content.getSize()) == bytes;
}

inline std::vector<DamagedPrefs> DamagedPrefsFiles()
{
    const std::string sound = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                              "  <VALUE name=\"LogLevel\" val=\"3\"/>\n"
                              "  <VALUE name=\"MeterUpdateMsec\" val=\"100\"/>\n"
                              "</PROPERTIES>\n";

    std::string deep = "<PROPERTIES>";
    for (int i = 0; i < 100000; ++i)
        deep += "<VALUE>";
    for (int i = 0; i < 100000; ++i)
        deep += "</VALUE>";
    deep += "</PROPERTIES>";

    std::string garbage (4096, '\0');
    juce::Random random (6);
    for (auto& byte : garbage)
        byte = (char) random.nextInt (256);

    // Before the root the framework reads only the first 8192 bytes, which
    // here ends inside a two-byte character.
    std::string longComment = "<!-- ";
    while (longComment.size() < 9000)
        longComment += "\xc3\xa9";
    longComment += " -->" + sound.substr (sound.find ("<PROPERTIES>"));

    return {
        { "invalid UTF-8 at the end", std::string ("<PROPERTIES>") + '\xff' },
        { "an empty processing instruction in the root", "<PROPERTIES>\"<?\?>U" },
        { "text after a processing instruction in the root", "<PROPERTIES><?note x?>U</PROPERTIES>" },
        { "truncated", sound.substr (0, sound.find ("val=\"100")) },
        { "truncated inside a character", sound.substr (0, sound.find ("100")) + "\xe2\x82" },
        { "empty", "" },
        { "binary garbage", garbage },
        { "the framework's binary layout with a huge count", std::string ("PROP\xff\xff\xff\x7f", 8) + garbage },
        { "a NUL byte", std::string ("<PROPERTIES><VALUE name=\"LogLevel\" val=\"3\"/>\0</PROPERTIES>", 58) },
        { "another encoding declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><PROPERTIES>"
                                       "<VALUE name=\"LogLevel\" val=\"\xff\"/></PROPERTIES>" },
        { "UTF-16 text", std::string ("\xff\xfe<\0P\0R\0O\0P\0E\0R\0T\0I\0E\0S\0/\0>\0", 28) },
        { "the wrong root", "<?xml version=\"1.0\"?><SETTINGS><VALUE name=\"LogLevel\" val=\"3\"/></SETTINGS>" },
        { "elements nested 100000 deep", deep },
        { "a document type with an entity", "<!DOCTYPE PROPERTIES [<!ENTITY level \"3\">]><PROPERTIES>"
                                           "<VALUE name=\"LogLevel\" val=\"&level;\"/></PROPERTIES>" },
        { "a long comment before the root", longComment },
    };
}
