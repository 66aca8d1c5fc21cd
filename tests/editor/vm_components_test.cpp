// The skin machinery: strips cut into frames in column (or row) order,
// bitmap fonts with the shared width table, the strip and background
// components, the knob look and feel, and the skin the build draws fitting
// the editor's frame layouts. A missing skin image logs and draws nothing.
#include "widget_test_support.h"

#include "editor/VmComponents.h"
#include "editor/VmEditor.h"
#include "editor/VmLookAndFeel.h"
#include "editor/VmSlider.h"
#include "plugin/VmProcessor.h"

#include <numeric>

namespace
{
//==============================================================================
TEST (BitmapFontWidths, AddUpToTheGlyphImageWidth)
{
    // The table has to sum to exactly the width of the font image, because a glyph's place in that
    // image is the sum of the widths before it. Changing one width moves all the glyphs after it,
    // so the table, the constant and the drawn images have to change together.
    EXPECT_EQ (std::accumulate (BitmapFontWidths, BitmapFontWidths + kBitmapFontGlyphs, 0), 567);
    EXPECT_EQ (kBitmapFontImageWidth, 567);
}

TEST (BitmapFontWidths, HoldTheWidthOfEachCharacter)
{
    // A sample of the table, indexed by character code minus 32: 'A' is 65, so its width is entry
    // 33. The font is proportional, with 3 pixels for '!' and 10 for '@'.
    const struct { char ch; int width; } cases[] = {
        { ' ', 6 }, { '!', 3 }, { '#', 9 }, { '.', 3 }, { '/', 8 }, { '0', 6 }, { '9', 6 }, { ':', 3 },
        { '<', 8 }, { '=', 6 }, { '@', 10 }, { 'A', 6 }, { 'I', 5 }, { 'J', 7 }, { 'M', 7 }, { 'T', 5 }, { 'Z', 6 },
        { '[', 4 }, { '\\', 8 }, { '`', 4 }, { 'i', 3 }, { 'j', 4 }, { 'l', 3 }, { 'm', 7 }, { 'r', 4 },
        { 't', 5 }, { 'w', 7 }, { 'z', 6 }, { '{', 6 }, { '|', 3 }, { '~', 9 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (BitmapFontWidths[c.ch - 32], c.width) << "character '" << c.ch << "'";
}

TEST (BitmapFont, OffsetsArePrefixSumsOfTheWidths)
{
    // A font built without a file still has its range, widths and offsets. The measuring tests
    // below depend on that and load no image.
    BitmapFont font;
    EXPECT_EQ (font.firstChar, 32);
    // The last glyph has code 32 + 95 - 1 = 126, the '~', so the font covers printable ASCII and
    // nothing more.
    EXPECT_EQ (font.glyphCount, 95);
    EXPECT_EQ (font.offsets[0], 0);
    EXPECT_EQ (font.offsets[1], 6);               // '!' after the blank
    // The 33 widths before 'A' add up to 200. The single term 60 covers the ten digits together.
    EXPECT_EQ (font.offsets['A' - 32], 6 + 3 + 5 + 9 + 7 + 8 + 8 + 3 + 5 + 5 + 7 + 7 + 4 + 6 + 3 + 8 + 60 + 3 + 4 + 8 + 6 + 8 + 7 + 10);
    // '~' starts at 558 and is 9 wide, so it ends exactly on the right edge of the image.
    EXPECT_EQ (font.offsets[94] + font.widths[94], 567);
}

TEST (BitmapFont, GlyphIndexClampsEveryByteToTheRange)
{
    BitmapFont font;
    EXPECT_EQ (BitmapFontGlyphIndex (font, 'A'), 33);
    // Codes below 32 take glyph 0, the blank, and codes above 126 take the last glyph, so a lookup
    // stays inside the tables whatever byte arrives. 127 would give 95 and is held at 94.
    EXPECT_EQ (BitmapFontGlyphIndex (font, 31), 0);
    EXPECT_EQ (BitmapFontGlyphIndex (font, '\n'), 0);
    EXPECT_EQ (BitmapFontGlyphIndex (font, 127), 94);
    // As a signed char 0xc3 is -61, so it falls on the low side and gives the blank. Read as
    // unsigned it would be 195 and give glyph 94 instead.
    EXPECT_EQ (BitmapFontGlyphIndex (font, (signed char) 0xc3), 0);   // a UTF-8 lead byte
}

TEST (BitmapFont, TextWidthCountsEveryByteWithItsSpacing)
{
    BitmapFont font;
    EXPECT_EQ (BitmapFontTextWidth (font, juce::String()), 0);
    EXPECT_EQ (BitmapFontTextWidth (font, "AB"), 12);
    // Spacing is added after each glyph, the last one included: (6 - 1) + (6 - 1) = 10, not 11. An
    // empty string has no glyph, so it stays at 0 and does not become -1.
    font.spacing = -1;
    EXPECT_EQ (BitmapFontTextWidth (font, "AB"), 10);
    EXPECT_EQ (BitmapFontTextWidth (font, juce::String()), 0);
    // Two UTF-8 bytes: two blank glyphs of 6, each with its spacing.
    EXPECT_EQ (BitmapFontTextWidth (font, juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"))), 2 * (6 - 1));
}

// A font image whose glyph i is a column block of colour FrameColour (i).
BitmapFont MakeTestFont (int height)
{
    // The offsets and widths come with the default font, but the image is put in by hand, so the
    // height has to be set by hand as well. One colour per glyph lets a single pixel tell which
    // glyph it came from.
    BitmapFont font;
    font.image = juce::Image (juce::Image::ARGB, 567, height, true);
    juce::Graphics g (font.image);
    for (int i = 0; i < 95; ++i)
    {
        g.setColour (FrameColour (i));
        g.fillRect (font.offsets[i], 0, font.widths[i], height);
    }
    font.height = height;
    return font;
}

TEST (BitmapFont, DrawTextPlacesEachGlyphUnscaledAndAdvancesByWidthAndSpacing)
{
    BitmapFont font = MakeTestFont (8);
    font.spacing = 2;
    juce::Image target (juce::Image::ARGB, 40, 12, true);
    {
        // The inner scope destroys the Graphics before the pixels are read, so the drawing is
        // finished by then.
        juce::Graphics g (target);
        BitmapFontDrawText (font, g, 3, 2, "Ai");
    }
    const int a = 'A' - 32;
    const int i = 'i' - 32;
    // 'A' covers x 3..8, then 2 pixels of spacing, then 'i' x 11..13.
    EXPECT_TRUE (SameColour (target.getPixelAt (3, 2), FrameColour (a)));
    // The glyph is 8 high and starts at y 2, so y 9 is its last row. Rows 1 and 10 are checked
    // below and must stay clear, which rules out any vertical scaling.
    EXPECT_TRUE (SameColour (target.getPixelAt (8, 9), FrameColour (a)));
    EXPECT_TRUE (target.getPixelAt (9, 5).isTransparent());
    EXPECT_TRUE (target.getPixelAt (10, 5).isTransparent());
    EXPECT_TRUE (SameColour (target.getPixelAt (11, 5), FrameColour (i)));
    EXPECT_TRUE (SameColour (target.getPixelAt (13, 5), FrameColour (i)));
    EXPECT_TRUE (target.getPixelAt (14, 5).isTransparent());
    EXPECT_TRUE (target.getPixelAt (5, 1).isTransparent());
    EXPECT_TRUE (target.getPixelAt (5, 10).isTransparent());
}

TEST (BitmapFont, MissingImageGivesHeightZeroDrawsNothingAndLogsNothing)
{
    // Comes first because VmGuiFile has to resolve inside the folder this object sets up.
    ScopedSkinFolder skin (false);
    WidgetLogCapture log (VM_LOG_DETAILED);
    BitmapFont font (VmGuiFile ("Velmar_STANDARDS_displayfont_blue.png"));
    EXPECT_EQ (font.height, 0);
    // Offsets come from the width table and not from the image, so text can still be measured when
    // the image is missing: '~' starts at 567 - 9 = 558.
    EXPECT_EQ (font.offsets[94], 567 - 9);
    juce::Image target (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (target);
        BitmapFontDrawText (font, g, 0, 0, "88");
    }
    EXPECT_TRUE (target.getPixelAt (2, 2).isTransparent());
    // A missing font stays silent even with the capture set to this level, unlike ImageStrip,
    // which logs the file it cannot load.
    EXPECT_TRUE (log.Lines().empty());
}

//==============================================================================
struct GridCase
{
    // The columns and rows are what the caller asks for. A 0 asks for a count worked out from the
    // image, taking the frames as square.
    int imageWidth, imageHeight, columns, rows;
    int expectColumns, expectRows, expectFrameWidth, expectFrameHeight, expectCount;
};

TEST (ImageStrip, SetGridCutsTheImage)
{
    // With 4 rows in a 20 x 80 image a frame is 20 high, and 4 x 20 / 80 gives 1 column. In the
    // last case 1 x 60 / 20 gives 3 columns. When both counts are given the frames need not be
    // square: 40 / 2 by 90 / 3 is 20 x 30.
    const GridCase cases[] = {
        { 20, 80, 0, 4, 1, 4, 20, 20, 4 },
        { 20, 80, 1, 0, 1, 4, 20, 20, 4 },
        { 40, 90, 2, 3, 2, 3, 20, 30, 6 },
        { 44, 36 * 131, 1, 131, 1, 131, 44, 36, 131 },
        { 60, 20, 0, 1, 3, 1, 20, 20, 3 },
    };
    for (const auto& c : cases)
    {
        ImageStrip strip;
        strip.image = juce::Image (juce::Image::ARGB, c.imageWidth, c.imageHeight, true);
        ImageStripSetGrid (strip, c.columns, c.rows);
        EXPECT_EQ (strip.columns, c.expectColumns);
        EXPECT_EQ (strip.rows, c.expectRows);
        EXPECT_EQ (strip.frameWidth, c.expectFrameWidth);
        EXPECT_EQ (strip.frameHeight, c.expectFrameHeight);
        EXPECT_EQ (strip.count, c.expectCount);
        // Cutting a grid also sets frames to the full count, with firstFrame at 0, so the whole
        // strip is in use afterwards.
        EXPECT_EQ (strip.frames, c.expectCount);
        EXPECT_EQ (strip.firstFrame, 0);
    }
}

TEST (ImageStrip, SetGridZeroZeroIsOneFrameKeepingTheFrameSize)
{
    ImageStrip strip;
    strip.image = juce::Image (juce::Image::ARGB, 20, 80, true);
    ImageStripSetGrid (strip, 1, 4);
    // The second call drops the grid to one cell but leaves the frame size of the first: 20 x 20,
    // not the 20 x 80 of the whole image. The result of 0, 0 therefore depends on what was cut
    // before.
    ImageStripSetGrid (strip, 0, 0);
    EXPECT_EQ (strip.columns, 1);
    EXPECT_EQ (strip.rows, 1);
    EXPECT_EQ (strip.count, 1);
    EXPECT_EQ (strip.frameWidth, 20);
    EXPECT_EQ (strip.frameHeight, 20);
}

TEST (ImageStrip, ImageSmallerThanItsGridStillHasOneCellEachWay)
{
    ImageStrip strip;
    strip.image = juce::Image (juce::Image::ARGB, 10, 40, true);
    ImageStripSetGrid (strip, 0, 1);   // 1 x 10 / 40 columns: none would fit
    // The whole-number division gives 0 columns, which is raised to 1, and the frame then takes
    // the full 10 pixels of width. A grid with no column would have no frame to show.
    EXPECT_EQ (strip.columns, 1);
    EXPECT_EQ (strip.frameWidth, 10);
    EXPECT_EQ (strip.count, 1);
}

TEST (ImageStrip, FramesRunDownEachColumnFirst)
{
    ImageStrip strip;
    strip.image = MakeFramedImage (20, 30, 2, 3);
    ImageStripSetGrid (strip, 2, 3);
    // Frame 5 of this 2 x 3 grid is column 5 / 3 = 1 and row 5 % 3 = 2, so x 20 and y 60. Numbers
    // outside 0 to 5 stop at the nearest end and do not wrap: -40 gives frame 0 and 99 gives frame
    // 5.
    const struct { int frame; int x, y; } cases[] = {
        { 0, 0, 0 }, { 1, 0, 30 }, { 2, 0, 60 }, { 3, 20, 0 }, { 5, 20, 60 },
        { -1, 0, 0 }, { -40, 0, 0 }, { 6, 20, 60 }, { 99, 20, 60 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ImageStripFrameRect (strip, c.frame), juce::Rectangle<int> (c.x, c.y, 20, 30)) << "frame " << c.frame;

    // The order is looked up when a rectangle is asked for, so the flag can change without cutting
    // the grid again. Frame 2 is now column 2 % 2 = 0 and row 2 / 2 = 1.
    strip.rowMajor = true;
    EXPECT_EQ (ImageStripFrameRect (strip, 1), juce::Rectangle<int> (20, 0, 20, 30));
    EXPECT_EQ (ImageStripFrameRect (strip, 2), juce::Rectangle<int> (0, 30, 20, 30));
}

TEST (ImageStrip, DrawFrameStretchesTheFrameIntoTheDestination)
{
    ImageStrip strip;
    strip.image = MakeFramedImage (4, 4, 1, 5);
    ImageStripSetGrid (strip, 1, 5);
    juce::Image target (juce::Image::ARGB, 30, 30, true);
    {
        juce::Graphics g (target);
        // The 4 x 4 frame fills 20 x 20 pixels, so x and y run from 5 to 24. The points at 6 and
        // 23 lie one pixel inside the edge, and those at 2 and 27 lie outside it.
        ImageStripDrawFrame (strip, g, 3, { 5, 5, 20, 20 });
    }
    EXPECT_TRUE (SameColour (target.getPixelAt (6, 6), FrameColour (3)));
    EXPECT_TRUE (SameColour (target.getPixelAt (23, 23), FrameColour (3)));
    EXPECT_TRUE (target.getPixelAt (2, 2).isTransparent());
    EXPECT_TRUE (target.getPixelAt (27, 27).isTransparent());
}

TEST (ImageStrip, MissingFileLogsItsFullPathOnceAndDrawsNothing)
{
    ScopedSkinFolder skin (false);
    const juce::File missing = VmGuiFile ("Velmar_STANDARDS_dial.png");
    {
        WidgetLogCapture log (VM_LOG_CRITICAL);
        // A failed load falls back to a grid of 1 x 1 instead of the 131 frames asked for, with a
        // frame size of 0. The count is thus at least 1 even without an image, and code that
        // clamps to the last frame gets 0 and not -1.
        ImageStrip strip (missing, 131);
        EXPECT_EQ (strip.count, 1);
        EXPECT_EQ (strip.columns, 1);
        EXPECT_EQ (strip.rows, 1);
        EXPECT_EQ (strip.frameWidth, 0);
        EXPECT_EQ (strip.frameHeight, 0);
        const auto lines = log.Lines();
        // Stops the test here if the count is wrong, because lines[0] below would read past the
        // end of an empty list.
        ASSERT_EQ (lines.size(), 1u);
        EXPECT_EQ (lines[0], "VmComponents image load failed: " + missing.getFullPathName().toStdString() + "\n");

        juce::Image target (juce::Image::ARGB, 10, 10, true);
        juce::Graphics g (target);
        ImageStripDrawFrame (strip, g, 0, { 0, 0, 10, 10 });
        EXPECT_TRUE (target.getPixelAt (5, 5).isTransparent());
    }
    {
        // With logging off the load fails in the same way but leaves no line. This constructor
        // takes columns and rows, and it too falls back to one cell instead of 2 x 3 = 6.
        WidgetLogCapture log (VM_LOG_NONE);
        ImageStrip strip (missing, 2, 3);
        EXPECT_EQ (strip.count, 1);
        EXPECT_TRUE (log.Lines().empty());
    }
}

//==============================================================================
// Every skin file the editor reads, with the grid it is loaded with and the
// frame size its widgets have.
struct SkinStripCase
{
    const char* file;
    int columns, rows;
    int frameWidth, frameHeight;
};

TEST (BuiltSkin, EveryStripFitsItsLayout)
{
    ScopedSkinFolder skin;
    if (! skin.hasSkin())
        GTEST_SKIP() << "the build drew no skin";
    // The dial, for example, is one column of 131 frames, so its image has to be 44 wide and 131 x
    // 36 = 4716 high.
    const SkinStripCase cases[] = {
        { "Velmar_STANDARDS_dial.png", 1, 131, 44, 36 },
        { "Velmar_Standards_SelectButton.png", 1, 2, 32, 32 },
        { "Velmar_STANDARD_enablebutton.png", 1, 4, 58, 32 },
        { "Velmar_OV_MONITORbutton.png", 1, 4, 58, 32 },
        { "Velmar_OV_DISPLAYlabels_HORIZONTAL.png", 1, 4, 399, 13 },
        { "Velmar_OV_DISPLAYlabels_VERTICAL.png", 1, 14, 22, 184 },
        { "Velmar_STANDARDS_TB_BYPASS.png", 1, 4, 47, 30 },
        { "Velmar_STANDARDS_TB_UNDO.png", 1, 2, 41, 30 },
        { "Velmar_STANDARDS_TB_COPY.png", 1, 2, 41, 30 },
        { "Velmar_STANDARDS_TB_CACHE_A.png", 1, 4, 21, 30 },
        { "Velmar_STANDARDS_TB_CACHE_B.png", 1, 4, 21, 30 },
        { "Velmar_STANDARDS_TB_PREVIOUS.png", 1, 2, 21, 30 },
        { "Velmar_STANDARDS_TB_NEXT.png", 1, 2, 21, 30 },
        { "Velmar_STANDARDS_TB_PRESET_2st.png", 1, 2, 41, 30 },
        { "Velmar_STANDARDS_TB_TOOLS_2st.png", 1, 2, 41, 30 },
        { "Velmar_displayhandle_HP.png", 1, 2, 11, 11 },
        { "Velmar_displayhandle_LP.png", 1, 2, 11, 11 },
    };
    // A strip that fails to load logs at this level, so an empty log at the end confirms that all
    // the files were found and read.
    WidgetLogCapture log (VM_LOG_CRITICAL);
    for (const auto& c : cases)
    {
        ImageStrip strip (VmGuiFile (c.file), c.columns, c.rows);
        EXPECT_TRUE (strip.image.isValid()) << c.file;
        EXPECT_EQ (strip.count, c.columns * c.rows) << c.file;
        EXPECT_EQ (strip.frameWidth, c.frameWidth) << c.file;
        EXPECT_EQ (strip.frameHeight, c.frameHeight) << c.file;
        // Frame sizes are whole pixels, so a dial image of 4720 rows could still come out at 36
        // per frame and pass the checks above. Multiplying back catches leftover columns and rows.
        EXPECT_EQ (strip.image.getWidth(), c.columns * c.frameWidth) << c.file;
        EXPECT_EQ (strip.image.getHeight(), c.rows * c.frameHeight) << c.file;
    }
    EXPECT_TRUE (log.Lines().empty());
}

TEST (BuiltSkin, PanelGridMeterAndFontsHaveTheirSizes)
{
    ScopedSkinFolder skin;
    if (! skin.hasSkin())
        GTEST_SKIP() << "the build drew no skin";
    const struct { const char* file; int width, height; } images[] = {
        { "velmar_Tarvex_panel.png", 798, 268 },
        { "Velmar_OV_DISPLAYgridFREQ.png", 393, 177 },
        { "Velmar_ZN_OUTPUTmeter.png", 11, 109 },
    };
    for (const auto& c : images)
    {
        // A file that cannot be read gives a null image with a width and height of 0, so the size
        // checks also catch a missing file.
        const auto image = juce::ImageFileFormat::loadFrom (VmGuiFile (c.file));
        EXPECT_EQ (image.getWidth(), c.width) << c.file;
        EXPECT_EQ (image.getHeight(), c.height) << c.file;
    }
    for (const char* name : { "Velmar_STANDARDS_displayfont_blue.png", "Velmar_STANDARDS_displayfont_blueneg.png",
                              "Velmar_STANDARDS_displayfont_red.png" })
    {
        BitmapFont font (VmGuiFile (name));
        // All three colours share one width table, so an image of another width would have its
        // glyphs cut in the wrong places.
        EXPECT_EQ (font.image.getWidth(), 567) << name;
        EXPECT_GT (font.height, 0) << name;
        // Value texts are 14 pixels high, peak texts 15.
        EXPECT_LE (font.height, 14) << name;
    }
}

TEST (BuiltSkin, GlyphsStayInsideTheirCells)
{
    ScopedSkinFolder skin;
    if (! skin.hasSkin())
        GTEST_SKIP() << "the build drew no skin";
    BitmapFont font (VmGuiFile ("Velmar_STANDARDS_displayfont_blue.png"));
    ASSERT_TRUE (font.image.isValid());
    // Every printable glyph has ink, the blank has none.
    for (int i = 0; i < 95; ++i)
    {
        // Ink is counted inside the glyph's own cell, from its offset across its width. Alpha has
        // to be above 64 of 255, so a few faint edge pixels do not make an empty cell look filled.
        int inked = 0;
        for (int x = font.offsets[i]; x < font.offsets[i] + font.widths[i]; ++x)
            for (int y = 0; y < font.height; ++y)
                inked += font.image.getPixelAt (x, y).getAlpha() > 64 ? 1 : 0;
        if (i == 0)
            EXPECT_EQ (inked, 0);
        else
            EXPECT_GT (inked, 0) << "glyph '" << (char) (i + 32) << "'";
    }
}

//==============================================================================
TEST (VmImageStripComponent, ShowsTheCurrentFrameStretchedAndNothingWithoutAStrip)
{
    // The component is given the address of the strip, so the strip is declared first and lives
    // longer than the component.
    ImageStrip strip;
    strip.image = MakeFramedImage (4, 2, 1, 4);
    ImageStripSetGrid (strip, 1, 4);

    VmImageStripComponent component;
    component.setSize (12, 6);
    EXPECT_TRUE (RenderComponent (component).getPixelAt (6, 3).isTransparent());

    component.setStrip (&strip);
    EXPECT_EQ (component.GetFrame(), 0);
    EXPECT_TRUE (SameColour (RenderComponent (component).getPixelAt (6, 3), FrameColour (0)));
    component.SetFrame (3);
    EXPECT_EQ (component.GetFrame(), 3);
    const auto image = RenderComponent (component);
    EXPECT_TRUE (SameColour (image.getPixelAt (1, 1), FrameColour (3)));
    EXPECT_TRUE (SameColour (image.getPixelAt (10, 4), FrameColour (3)));
    // 17 is beyond the four frames, so the drawing stops at the last one, 3. The picture is
    // checked here, not the number that GetFrame returns.
    component.SetFrame (17);
    EXPECT_TRUE (SameColour (RenderComponent (component).getPixelAt (6, 3), FrameColour (3)));
}

//==============================================================================
TEST (VmLookAndFeel, KnobFrameFollowsThePositionAndStopsAtTheLast)
{
    // 131 frames are numbered 0 to 130: half way gives 65, and 0.999 already reaches the last one.
    // Multiplying 1.0 by 131 would land one past the end, so positions from there up stop at 130
    // and negative ones at 0.
    const struct { float position; int frame; } cases[] = {
        { 0.0f, 0 }, { 0.5f, 65 }, { 0.999f, 130 }, { 1.0f, 130 }, { 1.5f, 130 }, { -0.2f, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VmLookAndFeel::frameForPosition (131, c.position), c.frame) << c.position;
}

TEST (VmLookAndFeel, DrawsTheKnobsFrameUnlessDisabledOrWithoutStrip)
{
    ImageStrip strip;
    strip.image = MakeFramedImage (4, 3, 1, 131);
    ImageStripSetGrid (strip, 1, 131);
    VmLookAndFeel lookAndFeel;

    VmImageKnob knob ("", nullptr, -1);
    knob.setLookAndFeel (&lookAndFeel);
    knob.setSize (44, 36);
    knob.setValue (0.5, juce::dontSendNotification);
    // The knob has a value and a look and feel but no strip yet, so nothing is painted. Once the
    // strip is set, the same value of 0.5 shows frame 65.
    EXPECT_TRUE (RenderComponent (knob).getPixelAt (22, 18).isTransparent());

    knob.SetKnobStrip (&strip);
    EXPECT_TRUE (SameColour (RenderComponent (knob).getPixelAt (22, 18), FrameColour (65)));
    knob.setValue (1.0, juce::dontSendNotification);
    EXPECT_TRUE (SameColour (RenderComponent (knob).getPixelAt (1, 1), FrameColour (130)));

    juce::Component parent;
    parent.addAndMakeVisible (knob);
    // Disabling the parent is enough, because JUCE counts a component as disabled when one of its
    // parents is; the knob's own flag is untouched. A disabled knob leaves its area clear and does
    // not fall back to some resting frame.
    parent.setEnabled (false);
    EXPECT_TRUE (RenderComponent (knob).getPixelAt (22, 18).isTransparent());
    parent.removeChildComponent (&knob);
    // Lets go of the look and feel while both objects are alive. JUCE expects that no component
    // still refers to one when it is destroyed.
    knob.setLookAndFeel (nullptr);
}

//==============================================================================
class CommitCountingEditor : public VmEditor
{
public:
    using VmEditor::VmEditor;
    // Counts the call and does not pass it on to the base, so the test sees the bare number of
    // commits.
    void commitTextEntry() override { ++commits; }
    int commits = 0;
};

TEST (VmBackgroundImageComponent, ClickCommitsTheTextEntryOfItsOwner)
{
    auto processor = MakeTestProcessor();
    CommitCountingEditor editor (*processor);
    VmBackgroundImageComponent background (&editor);
    background.setSize (798, 268);
    // Comparing the whole flag value shows that the image is centred with no stretching or
    // resizing limit added, so it keeps its proportions.
    EXPECT_EQ (background.getImagePlacement().getFlags(), juce::RectanglePlacement::centred);
    // Calls the handler directly, so no window is needed. One click has to reach the owner exactly
    // once.
    background.mouseDown (MakeMouseEvent (background, 100.0f, 100.0f));
    EXPECT_EQ (editor.commits, 1);
}

TEST (VmBackgroundImageComponent, ShowsThePanelImageCentred)
{
    // The processor sets the product's folders when it starts, so the test
    // folder goes in after it.
    auto processor = MakeTestProcessor();
    ScopedSkinFolder skin;
    if (! skin.hasSkin())
        GTEST_SKIP() << "the build drew no skin";
    CommitCountingEditor editor (*processor);
    VmBackgroundImageComponent background (&editor);
    // The panel image and the component are both 798 x 268, so centring moves nothing and a
    // rendered point can be compared with the same point of the file. Points near two opposite
    // corners would show up a shift or a change of scale.
    const auto panel = juce::ImageFileFormat::loadFrom (VmGuiFile ("velmar_Tarvex_panel.png"));
    ASSERT_TRUE (panel.isValid());
    background.setImage (panel);
    background.setSize (798, 268);
    const auto image = RenderComponent (background);
    for (auto point : { juce::Point<int> (5, 5), juce::Point<int> (400, 200), juce::Point<int> (790, 260) })
        EXPECT_TRUE (SameColour (image.getPixelAt (point.x, point.y), panel.getPixelAt (point.x, point.y)));
}
}
