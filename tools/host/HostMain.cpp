// tarvex_host: loads a VST3 bundle as a host application does, prints its
// description, and renders a WAV file or a generated test signal through
// it, printing the hum level before and after.
#include "tools/host/HumMeter.h"
#include "tools/host/PluginHost.h"
#include "tools/host/TestSignal.h"
#include "tools/host/WavFiles.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace
{
// Takes a plug-in and a signal from the command line, renders one through the other and prints how
// far hum and programme tones changed. parseOptions fills an Options, which main reads for the
// rest of the run. The audio is obtained first, because its rate and channel count decide how the
// plug-in is created and laid out. Program and parameters follow, then one render in place,
// compared with an untouched copy. Exit codes are 0 for success or help, 1 for a failure while
// running and 2 for bad options.
const char* const usage =
    "usage: tarvex_host PLUGIN.vst3 [options]\n"
    "  --describe             print the plug-in's description and parameters\n"
    "  --in FILE.wav          render this file (default: a generated test signal)\n"
    "  --out FILE.wav         write the rendered audio here\n"
    "  --save-input FILE.wav  also write the audio as it went in\n"
    "  --rate HZ              sample rate of the generated signal (default 48000)\n"
    "  --seconds S            length of the generated signal (default 10)\n"
    "  --channels 1|2         mono or stereo (default: the file's, else 2)\n"
    "  --block N              block size (default 512)\n"
    "  --mains HZ             mains frequency of the generated hum and of the\n"
    "                         measurement (default 50)\n"
    "  --hum-top HZ           highest mains harmonic measured (default 4000)\n"
    "  --param NAME=VALUE     set a parameter by name or index from a value text\n"
    "                         as the plug-in reads it (\"50\", \"50 Hz\", \"On\")\n"
    "  --param-norm NAME=V    set a parameter to a normalised value 0..1\n"
    "  --program N|NAME       choose one of the plug-in's programs\n"
    "  --bits 16|24|32        sample format of the output file (default 24; 32 is float)\n"
    "  --save-state FILE      after rendering, write the plug-in's state as a host\n"
    "                         saves it in a project\n"
    "Without --in, --out or --describe, the generated signal is rendered and\n"
    "measured and nothing is written.\n";

// What the command line asks for. A default-constructed juce::File means the option was not given.
// The defaults are repeated in the usage text, so the two have to change together.
struct Options
{
    juce::File plugin;
    juce::File input, output, savedInput, savedState;
    bool describe = false;
    double rate = 48000.0;
    double seconds = 10.0;
    // 0 means no request: a file keeps its own channel count and a generated signal gets two.
    int channels = 0;
    int block = 512;
    double mainsHz = 50.0;
    double humTopHz = 4000.0;
    int bits = 24;
    juce::String program;
    struct Setting { juce::String name, value; bool normalised; };
    // Kept and applied in command-line order, so the last setting of a repeated parameter wins.
    juce::Array<Setting> settings;
};

int fail (const juce::String& message, int code = 1)
{
    std::fprintf (stderr, "tarvex_host: %s\n", message.toRawUTF8());
    return code;
}

// getDoubleValue stops at the first character it cannot use, so "48k" would pass as 48; the
// character test refuses such text before the conversion.
bool parseNumber (const juce::String& text, double& value)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.eE+-") || ! t.containsAnyOf ("0123456789"))
        return false;
    value = t.getDoubleValue();
    return std::isfinite (value);
}

// Returns 0 when the options are usable, else the exit code after a message.
int parseOptions (const juce::StringArray& args, Options& o)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Takes the argument after the current one and moves the loop index past it, so the loop
        // does not see the value as an option of its own.
        auto next = [&] (juce::String& value) {
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };
        // The limits are inclusive. value is written before the range test, so an option may hold
        // a refused number, but parsing then ends with code 2.
        auto nextNumber = [&] (double& value, double lowest, double highest) {
            juce::String text;
            return next (text) && parseNumber (text, value) && value >= lowest && value <= highest;
        };

        juce::String text;
        double number = 0.0;

        // A branch whose value is missing or refused is not taken, and the chain runs on to the
        // last else. For "--block 0" the range test fails, the leading dashes keep it from being
        // taken as the plug-in, and the message names "--block", since a still refers to the
        // option.
        if (a == "--help" || a == "-h")
        {
            std::fputs (usage, stdout);
            // Negative, so main can tell help from an error and exit with 0.
            return -1;
        }
        else if (a == "--describe")
            o.describe = true;
        else if (a == "--in" && next (text))
            o.input = juce::File::getCurrentWorkingDirectory().getChildFile (text);
        else if (a == "--out" && next (text))
            o.output = juce::File::getCurrentWorkingDirectory().getChildFile (text);
        else if (a == "--save-input" && next (text))
            o.savedInput = juce::File::getCurrentWorkingDirectory().getChildFile (text);
        else if (a == "--save-state" && next (text))
            o.savedState = juce::File::getCurrentWorkingDirectory().getChildFile (text);
        else if (a == "--rate" && nextNumber (o.rate, 8000.0, 768000.0))
            ;
        else if (a == "--seconds" && nextNumber (o.seconds, 0.1, 3600.0))
            ;
        else if (a == "--channels" && nextNumber (number, 1.0, 2.0) && number == std::floor (number))
            o.channels = (int) number;
        else if (a == "--block" && nextNumber (number, 1.0, 65536.0) && number == std::floor (number))
            o.block = (int) number;
        else if (a == "--mains" && nextNumber (o.mainsHz, 1.0, 1000.0))
            ;
        else if (a == "--hum-top" && nextNumber (o.humTopHz, 1.0, 384000.0))
            ;
        else if (a == "--bits" && nextNumber (number, 16.0, 32.0) && (number == 16 || number == 24 || number == 32))
            o.bits = (int) number;
        else if (a == "--program" && next (o.program))
            ;
        else if ((a == "--param" || a == "--param-norm") && next (text) && text.containsChar ('='))
            o.settings.add ({ text.upToFirstOccurrenceOf ("=", false, false).trim(),
                              text.fromFirstOccurrenceOf ("=", false, false), a == "--param-norm" });
        else if (! a.startsWith ("--") && o.plugin == juce::File())
            o.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (a);
        else
            return fail ("bad or incomplete option \"" + a + "\"\n" + usage, 2);
    }

    // Tested after the loop because the plug-in path may stand anywhere among the options.
    if (o.plugin == juce::File())
        return fail (juce::String ("no plug-in given\n") + usage, 2);
    return 0;
}

void printLevels (const char* what, const juce::AudioBuffer<float>& before, const juce::AudioBuffer<float>& after,
                  double rate, const juce::Array<double>& frequencies)
{
    // The first half second lets the plug-in's filters settle.
    const double skip = std::min (0.5, 0.25 * before.getNumSamples() / rate);
    const double b = ToneLevelDb (before, rate, frequencies, skip);
    const double a = ToneLevelDb (after, rate, frequencies, skip);
    std::printf ("%s: before %.1f dB, after %.1f dB, change %+.1f dB\n", what, b, a, a - b);
}
}

int main (int argc, char* argv[])
{
    Options o;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    if (const int code = parseOptions (args, o))
        return code < 0 ? 0 : code;

    // Declared ahead of the plug-in instance and so destroyed after it: the framework's message
    // handling must exist for as long as the instance does.
    juce::ScopedJuceInitialiser_GUI framework;

    juce::AudioBuffer<float> audio;
    double rate = o.rate;
    juce::String error;

    if (o.input != juce::File())
    {
        // rate goes in by reference to receive the file's own, so --rate matters for the generated
        // signal alone.
        if (! ReadWav (o.input, audio, rate, error))
            return fail (error);
        if (o.channels != 0 && o.channels != audio.getNumChannels())
            return fail ("the file has " + juce::String (audio.getNumChannels()) + " channels, not "
                         + juce::String (o.channels));
    }
    else
    {
        TestSignalSpec spec;
        spec.sampleRate = rate;
        spec.seconds = o.seconds;
        spec.numChannels = o.channels != 0 ? o.channels : 2;
        spec.mainsHz = o.mainsHz;
        audio = MakeTestSignal (spec);
    }

    juce::PluginDescription description;
    auto plugin = LoadPlugin (o.plugin, rate, o.block, error, &description);
    if (plugin == nullptr)
        return fail (error);

    if (! SetChannels (*plugin, audio.getNumChannels()))
        return fail ("the plug-in refuses " + juce::String (audio.getNumChannels()) + " channels in and out");

    // Chosen before the settings are applied, because a program change may move parameters; in
    // this order an explicit --param overrides the program.
    if (o.program.isNotEmpty() && ! SelectProgram (*plugin, o.program, error))
        return fail (error);

    for (const auto& s : o.settings)
    {
        if (! SetParameter (*plugin, s.name, s.value, s.normalised, error))
            return fail (error);
        // Not tested for null, as SetParameter has just found the parameter by this name. The
        // value printed is read back from the plug-in, so clamping shows.
        auto* p = FindParameter (*plugin, s.name);
        const auto label = p->getLabel();
        std::printf ("set \"%s\" = %s%s%s\n", p->getName (128).toRawUTF8(), p->getCurrentValueAsText().toRawUTF8(),
                     label.isEmpty() ? "" : " ", label.toRawUTF8());
    }

    if (o.describe)
    {
        std::fputs (DescribePlugin (description, *plugin).toRawUTF8(), stdout);
        if (o.input == juce::File() && o.output == juce::File() && o.savedInput == juce::File())
            return 0;
    }

    // A deep copy, because RenderThrough overwrites audio; it is the reference for the levels and
    // the content of --save-input.
    const juce::AudioBuffer<float> before (audio);
    RenderThrough (*plugin, audio, rate, o.block, true);

    std::printf ("rendered %.2f s, %d channel%s at %.0f Hz through \"%s\" in blocks of %d\n",
                 audio.getNumSamples() / rate, audio.getNumChannels(), audio.getNumChannels() == 1 ? "" : "s", rate,
                 description.name.toRawUTF8(), o.block);
    const auto mains = MainsHarmonics (rate, o.mainsHz, o.humTopHz);
    char humWhat[128];
    // The label gives the last harmonic measured, not the limit asked for: 50 Hz mains with
    // --hum-top 4010 prints 4000.
    std::snprintf (humWhat, sizeof (humWhat), "hum (%g Hz and its harmonics to %g Hz)", o.mainsHz,
                   mains.isEmpty() ? 0.0 : mains.getLast());
    printLevels (humWhat, before, audio, rate, mains);
    // The tones are known for the generated signal alone. The same rate and mains frequency went
    // to the generator, so these are the frequencies it put in, and their change shows what
    // happens to the wanted sound.
    if (o.input == juce::File())
        printLevels ("programme tones", before, audio, rate, ProgramToneFrequencies (rate, o.mainsHz));

    const std::pair<const juce::File*, const juce::AudioBuffer<float>*> files[] = { { &o.savedInput, &before },
                                                                                     { &o.output, &audio } };
    for (const auto& [file, samples] : files)
    {
        if (*file == juce::File())
            continue;
        if (! WriteWav (*file, *samples, rate, o.bits, error))
            return fail (error);
        std::printf ("wrote %s\n", file->getFullPathName().toRawUTF8());
    }

    // After rendering: parameter changes reach the processor with a block.
    if (o.savedState != juce::File())
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        // An empty state counts as a failure, the same as a write that does not succeed.
        if (state.isEmpty() || ! o.savedState.replaceWithData (state.getData(), state.getSize()))
            return fail ("cannot write the state to " + o.savedState.getFullPathName());
        std::printf ("wrote %s\n", o.savedState.getFullPathName().toRawUTF8());
    }
    return 0;
}
