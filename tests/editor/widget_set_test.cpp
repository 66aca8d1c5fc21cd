// The widgets drawn together from the built skin at the panel's layout: the
// panel, knobs at several positions, toggles off and on, value texts (one
// with a selection), the choice text with its step button, the meters with
// peak texts, the grid and the axis labels. The picture is written to
// widget_set.png in the working folder for a look; the test checks that
// each widget shows what its state says.
#include "widget_test_support.h"

#include "editor/VmComponents.h"
#include "editor/VmImageButton.h"
#include "editor/VmLookAndFeel.h"
#include "editor/VmMeters.h"
#include "editor/VmSlider.h"
#include "editor/VmStaticText.h"
#include "plugin/VmProcessor.h"

namespace
{
// The x and y are the top left corner of a 44 x 36 knob in panel pixels; the value text takes the
// 14 rows right below, so the knob at y 73 has its text in rows 109 to 122.
struct KnobPlace
{
    int param;
    int x, y;
    double value;
};

// The order counts: entry 1 gets the text selection, and entries 0 and 4, at values 0.0 and 1.0,
// are compared with each other. Add new places at the end.
const KnobPlace knobPlaces[] = {
    { 3, 549, 73, 0.0 }, { 5, 738, 73, 0.25 }, { 7, 550, 193, 0.5 }, { 8, 602, 193, 0.75 },
    { 12, 670, 193, 1.0 }, { 10, 738, 193, 0.6 }, { 13, 464, 192, 0.5 },
};

// A strip of 0 takes the enable picture and any other number the monitor picture.
struct TogglePlace
{
    int strip;
    int x, y;
    bool on;
};

// The checks go by index here too: entries 0 and 2 are the same strip on and off, entries 2 and 4
// the same strip both off.
const TogglePlace togglePlaces[] = {
    { 0, 542, 39, true }, { 1, 637, 116, true }, { 0, 542, 159, false }, { 0, 662, 159, true }, { 0, 731, 159, false },
};

// Owns the strips, fonts and meter values, and hands their addresses to the widgets that draw with
// them. The skin files are looked up during construction, so the skin folder and any log capture
// must be in place first.
class WidgetSet : public juce::Component
{
public:
    explicit WidgetSet (VmProcessor* processor)
        : dial (VmGuiFile ("Velmar_STANDARDS_dial.png"), 1, 131),
          select (VmGuiFile ("Velmar_Standards_SelectButton.png"), 1, 2),
          enable (VmGuiFile ("Velmar_STANDARD_enablebutton.png"), 1, 4),
          monitor (VmGuiFile ("Velmar_OV_MONITORbutton.png"), 1, 4),
          horizontalLabels (VmGuiFile ("Velmar_OV_DISPLAYlabels_HORIZONTAL.png"), 1, 4),
          verticalLabels (VmGuiFile ("Velmar_OV_DISPLAYlabels_VERTICAL.png"), 1, 14),
          blue (VmGuiFile ("Velmar_STANDARDS_displayfont_blue.png")),
          blueNeg (VmGuiFile ("Velmar_STANDARDS_displayfont_blueneg.png")),
          red (VmGuiFile ("Velmar_STANDARDS_displayfont_red.png")),
          background (nullptr),
          choice (&blue, processor, 4)
    {
        blue.spacing = -1;
        red.spacing = -1;
        // The size of the panel picture, unscaled, so a pixel of the rendered image can be
        // compared with the same pixel of the panel file.
        setSize (798, 268);
        background.setImage (juce::ImageFileFormat::loadFrom (VmGuiFile ("velmar_Tarvex_panel.png")));
        background.setBounds (0, 0, 798, 268);
        // Children paint in the order they are added, so the background must come first or it
        // would cover the others.
        addAndMakeVisible (background);
        grid.setImage (juce::ImageFileFormat::loadFrom (VmGuiFile ("Velmar_OV_DISPLAYgridFREQ.png")));
        grid.setBounds (41, 67, 393, 177);
        addAndMakeVisible (grid);
        vertical.setStrip (&verticalLabels);
        vertical.SetFrame (1);
        // The strip ends at x 19 + 22 = 41, where the grid begins; the horizontal one ends at y 54
        // + 13 = 67, the grid's top.
        vertical.setBounds (19, 64, 22, 184);
        addAndMakeVisible (vertical);
        horizontal.setStrip (&horizontalLabels);
        horizontal.SetFrame (3);
        horizontal.setBounds (36, 54, 399, 13);
        addAndMakeVisible (horizontal);

        for (const auto& k : knobPlaces)
        {
            auto* knob = knobs.add (new VmImageKnob ("", processor, k.param));
            knob->SetKnobStrip (&dial);
            // The knob keeps a pointer to this look and feel without owning it, which is why the
            // destructor clears it.
            knob->setLookAndFeel (&lookAndFeel);
            // Moves the knob without a change callback; only its position matters for the picture.
            knob->setValue (k.value, juce::dontSendNotification);
            knob->setBounds (k.x, k.y, 44, 36);
            addAndMakeVisible (knob);
            auto* text = texts.add (new VmEditText (&blue, &blueNeg));
            text->setBounds (k.x, k.y + 36, 44, 14);
            text->BindParam (processor, k.param);
            // The knob's own conversion makes the text, so both show the table's value whatever
            // the parameter holds.
            text->setText (knob->getTextFromValue (k.value));
            addAndMakeVisible (text);
        }
        // An OwnedArray gives null past its end, so the knob table needs at least two entries.
        texts[1]->SetSelection (0, 3);

        for (const auto& t : togglePlaces)
        {
            auto* toggle = toggles.add (new VmImageButton (""));
            toggle->SetButtonStrip (t.strip == 0 ? &enable : &monitor);
            toggle->setClickingTogglesState (true);
            toggle->setToggleState (t.on, juce::dontSendNotification);
            toggle->setBounds (t.x, t.y, 58, 32);
            addAndMakeVisible (toggle);
        }
        step.SetButtonStrip (&select);
        step.setBounds (678, 74, 32, 32);
        addAndMakeVisible (step);
        choice.RefreshChoiceText();
        choice.setBounds (623, 77, 54, 24);
        addAndMakeVisible (choice);

        // The values are set before anything is painted. The test reads only the left bar and the
        // right peak text; the other two are there for the picture.
        leftLevel.set (-12.0f, true);
        rightLevel.set (-3.0f, true);
        leftPeak.set (-6.0f, true);
        rightPeak.set (-1.0f, true);
        leftBar.setBounds (457, 67, 11, 109);
        rightBar.setBounds (504, 67, 11, 109);
        addAndMakeVisible (leftBar);
        addAndMakeVisible (rightBar);
        // These figures are given directly and are independent of the peaks set above. The right
        // one is above 0 because the test looks for red there.
        leftPeakText.UpdatePeakText (-5.6f);
        rightPeakText.UpdatePeakText (1.2f);
        leftPeakText.setBounds (452, 48, 18, 15);
        rightPeakText.setBounds (499, 48, 18, 15);
        addAndMakeVisible (leftPeakText);
        addAndMakeVisible (rightPeakText);
    }

    ~WidgetSet() override
    {
        // Members are destroyed in reverse order, so the knobs go before the look and feel anyway;
        // clearing the pointer keeps this from resting on the declaration order alone.
        for (auto* knob : knobs)
            knob->setLookAndFeel (nullptr);
    }

    // Strips, fonts, look and feel and meter values stand before the widgets that point at them,
    // so they are destroyed after them. Keep that order when adding members.
    ImageStrip dial, select, enable, monitor, horizontalLabels, verticalLabels;
    BitmapFont blue, blueNeg, red;
    VmLookAndFeel lookAndFeel;
    VmBackgroundImageComponent background;
    juce::ImageComponent grid;
    VmImageStripComponent vertical, horizontal;
    juce::OwnedArray<VmImageKnob> knobs;
    juce::OwnedArray<VmEditText> texts;
    juce::OwnedArray<VmImageButton> toggles;
    VmImageButton step { "" };
    VmStaticTextPopupCtl choice;
    VmValidMeterVal leftLevel { -96.0f }, rightLevel { -96.0f };
    VmPeakIndMeterVal leftPeak { -96.0f, 24.0f }, rightPeak { -96.0f, 24.0f };
    VmMeterBar leftBar { &leftLevel, &leftPeak }, rightBar { &rightLevel, &rightPeak };
    VmPeakText leftPeakText { &blue, &red }, rightPeakText { &blue, &red };
};

// How many pixels of area differ between two images.
int DifferingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    // Colours must match exactly to count as equal. A position outside an image reads as
    // transparent, so the area should lie within both.
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

TEST (WidgetSet, DrawsEveryWidgetFromTheBuiltSkin)
{
    // The processor sets the product's folders when it starts, so the test
    // folder goes in after it.
    auto processor = MakeTestProcessor();
    ScopedSkinFolder skin;
    if (! skin.hasSkin())
        GTEST_SKIP() << "the build drew no skin";
    // Starts before the set is built, because a strip that fails to load logs during construction.
    WidgetLogCapture log (VM_LOG_CRITICAL);
    WidgetSet set (processor.get());
    EXPECT_TRUE (log.Lines().empty());
    const auto shot = RenderComponent (set);

    juce::PNGImageFormat png;
    const juce::File picture = juce::File::getCurrentWorkingDirectory().getChildFile ("widget_set.png");
    // The output stream appends to an existing file, so a picture left by an earlier run would
    // stay in front of the new one.
    picture.deleteFile();
    {
        // The inner scope closes the stream, so the file is complete before any check below can
        // fail.
        juce::FileOutputStream out (picture);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (png.writeImageToStream (shot, out));
    }

    // The bare panel is the reference: where the shot differs from it, a widget has drawn.
    const auto panel = juce::ImageFileFormat::loadFrom (skin.file ("velmar_Tarvex_panel.png"));
    // Each knob, toggle, text and meter changes the panel where it lies.
    for (const auto& k : knobPlaces)
    {
        // The knob's area is 44 x 36 = 1584 pixels, so about an eighth of it has to change.
        EXPECT_GT (DifferingPixels (shot, panel, { k.x, k.y, 44, 36 }), 200) << "knob " << k.param;
        EXPECT_GT (DifferingPixels (shot, panel, { k.x, k.y + 36, 44, 14 }), 10) << "value text " << k.param;
    }
    for (const auto& t : togglePlaces)
        EXPECT_GT (DifferingPixels (shot, panel, { t.x, t.y, 58, 32 }), 50);
    EXPECT_GT (DifferingPixels (shot, panel, { 623, 77, 54, 24 }), 5);
    EXPECT_GT (DifferingPixels (shot, panel, { 457, 67, 11, 109 }), 300);

    // Knobs at different positions show different frames; a toggle on
    // differs from one off on the same strip.
    const auto knobAt = [&] (int i) { return shot.getClippedImage ({ knobPlaces[i].x, knobPlaces[i].y, 44, 36 }); };
    EXPECT_GT (DifferingPixels (knobAt (0), knobAt (4), { 0, 0, 44, 36 }), 50);
    const auto toggleAt = [&] (int i) { return shot.getClippedImage ({ togglePlaces[i].x, togglePlaces[i].y, 58, 32 }); };
    EXPECT_GT (DifferingPixels (toggleAt (0), toggleAt (2), { 0, 0, 58, 32 }), 30);
    // No difference at all is allowed, so whatever panel shows through must match too; only the
    // left 22 of the 58 columns are compared.
    EXPECT_EQ (DifferingPixels (toggleAt (2), toggleAt (4), { 0, 0, 22, 32 }), 0);

    // The left meter at -12 dB lights its lower half only; the peak above 0
    // dB shows in red.
    EXPECT_EQ (DifferingPixels (shot, panel, { 457, 67, 11, 30 }), 0);
    // The bottom 50 rows, y 126 to 175, hold 550 pixels, of which more than 400 must be lit.
    EXPECT_GT (DifferingPixels (shot, panel, { 457, 67 + 109 - 50, 11, 50 }), 400);
    // Scans the right peak text's bounds, 18 x 15 pixels. The limit on green keeps white or light
    // grey pixels from counting as red.
    int reddish = 0;
    for (int y = 48; y < 63; ++y)
        for (int x = 499; x < 517; ++x)
        {
            const auto c = shot.getPixelAt (x, y);
            reddish += c.getRed() > 180 && c.getGreen() < 140 ? 1 : 0;
        }
    EXPECT_GT (reddish, 5);
}

TEST (WidgetSet, MissingSkinLogsEachStripAndDrawsNothingWithoutCrashing)
{
    auto processor = MakeTestProcessor();
    ScopedSkinFolder skin (false);
    WidgetLogCapture log (VM_LOG_CRITICAL);
    WidgetSet set (processor.get());
    // One line for each of the six ImageStrip members; the fonts, the panel and the grid add none
    // to this count.
    EXPECT_EQ (log.CountContaining ("VmComponents image load failed: "), 6);
    // Seven knobs share the dial strip, yet its path is logged once, since the strip loads and not
    // the knob.
    EXPECT_EQ (log.CountContaining (skin.file ("Velmar_STANDARDS_dial.png").getFullPathName().toStdString()), 1);
    const auto shot = RenderComponent (set);
    int drawn = 0;
    // Every third pixel each way is enough for a sample: 266 x 90 points.
    for (int y = 0; y < shot.getHeight(); y += 3)
        for (int x = 0; x < shot.getWidth(); x += 3)
            drawn += shot.getPixelAt (x, y).isTransparent() ? 0 : 1;
    EXPECT_EQ (drawn, 0);
    // The widgets still work.
    set.knobs[0]->setValue (0.3);
    set.toggles[0]->setToggleState (false, juce::dontSendNotification);
    set.texts[0]->setText ("50");
    // The point lies inside the first knob, which spans x 549 to 592 and y 73 to 108, and stays
    // transparent after the knob has moved.
    EXPECT_TRUE (RenderComponent (set).getPixelAt (560, 80).isTransparent());
}
}
