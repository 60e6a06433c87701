// The volume slider under a real pointer and real keys: where the knob can go,
// what a click, a drag, the wheel and the arrow keys set, and that each value
// reaches the media control.
#include "KivDlgTestAccess.h"
#include "KivFakeMediaBackend.h"
#include "KivTestSupport.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace
{
class VolumeSliderTest : public KivPlayerTest
{
protected:
    void SetUp() override
    {
        KivPlayerTest::SetUp();
        KivDlgTestAccess p(dialog);
        // The media control takes a volume only with a file loaded.
        p.AppendRow("d", "s.mp3", "/music/d/s.mp3");
        ASSERT_TRUE(p.PlayAndWait(0));
        // Its ticks would set the slider back from the media's volume, which
        // the cases set by hand.
        p.Timer()->Stop();
        slider = p.VolumeSlider();
        scale = GTK_WIDGET(slider->GetHandle());
        ASSERT_TRUE(GTK_IS_SCALE(scale));
    }

    void TearDown() override
    {
        // Let go, whatever a failed case left pressed.
        KivXdo({"mouseup", "1"});
        KivPlayerTest::TearDown();
    }

    // Where GTK puts the knob's centre, in the slider's pixels from its top.
    double KnobCentre() const
    {
        int start = 0, end = 0;
        gtk_range_get_slider_range(GTK_RANGE(scale), &start, &end);
        return (start + end) / 2.0;
    }

    // Sets the value from the program and waits until GTK has moved the knob.
    double KnobCentreAt(int value)
    {
        if ( slider->GetValue() == value )
            return KnobCentre();
        const double before = KnobCentre();
        slider->SetValue(value);
        KivWaitFor([&] { return KnobCentre() != before; }, 2000);
        return KnobCentre();
    }

    // A point of the slider, halfway across, on the screen.
    wxPoint OnScreen(int y) const { return slider->ClientToScreen(wxPoint(slider->GetSize().x / 2, y)); }

    void MoveTo(int y)
    {
        const wxPoint at = OnScreen(y);
        KivXdo({"mousemove", "--sync", wxString::Format("%d", at.x), wxString::Format("%d", at.y)});
    }

    // The value the slider shows and the volume the media control was given
    // agree, and the value is near the one wanted.
    void ExpectVolumeNear(double wanted, double tolerance)
    {
        ASSERT_TRUE(KivWaitFor([&] { return std::fabs(slider->GetValue() - wanted) <= tolerance; }, 3000))
            << "the slider shows " << slider->GetValue() << ", not about " << wanted;
        EXPECT_TRUE(KivWaitFor([&] { return KivFakeMediaState().volume == slider->GetValue() / 100.0; }, 3000))
            << "the media volume is " << KivFakeMediaState().volume << " with the slider at "
            << slider->GetValue();
    }

    wxSlider* slider = nullptr;
    GtkWidget* scale = nullptr;
};
}

TEST_F(VolumeSliderTest, KeepsItsPlaceAndSize)
{
    const wxRect r = slider->GetRect();
    EXPECT_EQ(r, wxRect(708, 1, 18, 40))
        << r.width << " x " << r.height << " at (" << r.x << ", " << r.y << ")";
}

TEST_F(VolumeSliderTest, TheKnobTravelsTheSliderAndStaysOnIt)
{
    const double top = KnobCentreAt(100);
    const double bottom = KnobCentreAt(0);
    // The maximum is at the top.
    EXPECT_LT(top, bottom);
    EXPECT_GE(bottom - top, 24.0);
    EXPECT_GE(top, 0.0);
    EXPECT_LE(bottom, slider->GetSize().y);
}

TEST_F(VolumeSliderTest, AClickPutsTheKnobWhereItLands)
{
    // Under Xvfb no desktop changes GTK's default, which this case relies on:
    // a plain click sends the knob to the pointer rather than a page towards it.
    gboolean warps = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-primary-button-warps-slider", &warps, nullptr);
    ASSERT_TRUE(warps);

    const double top = KnobCentreAt(100);
    const double bottom = KnobCentreAt(0);
    const int height = slider->GetSize().y;
    const int ys[] = {0, 3, int(top), (3 * int(top) + int(bottom)) / 4, height / 2,
                      (int(top) + 3 * int(bottom)) / 4, int(bottom), height - 4, height - 1};
    for ( int y : ys )
    {
        SCOPED_TRACE(testing::Message() << "click at y " << y);
        // From the far end, so the click lands beside the knob, not on it.
        const bool upperHalf = y < height / 2;
        KnobCentreAt(upperHalf ? 0 : 100);
        // No volume the slider can set, so only the click can set one.
        KivFakeMediaState().volume = -1.0;
        MoveTo(y);
        KivXdo({"click", "1"});
        const double wanted = std::min(100.0, std::max(0.0, 100.0 * (bottom - y) / (bottom - top)));
        ExpectVolumeNear(wanted, 5);
    }
}

TEST_F(VolumeSliderTest, ADragGoesThroughTheValuesBetween)
{
    const double top = KnobCentreAt(100);
    const double bottom = KnobCentreAt(0);
    const int middle = int(std::lround((top + bottom) / 2));
    // Take the knob at the bottom and carry it up and back without letting go.
    MoveTo(int(bottom));
    KivXdo({"mousedown", "1"});
    struct { int y; double value; } stops[] = {
        {middle, 50},
        {int(std::lround((3 * top + bottom) / 4)), 75},
        {int(top) - 6, 100},
        {int(std::lround((top + 3 * bottom) / 4)), 25},
        {middle, 50},
    };
    for ( const auto& stop : stops )
    {
        SCOPED_TRACE(testing::Message() << "dragged to y " << stop.y);
        MoveTo(stop.y);
        ExpectVolumeNear(stop.value, 5);
    }
    KivXdo({"mouseup", "1"});
    ExpectVolumeNear(50, 5);
}

TEST_F(VolumeSliderTest, TheWheelAndTheArrowKeysStillMoveIt)
{
    KnobCentreAt(50);
    MoveTo(slider->GetSize().y / 2);
    struct { const char* what; bool key; const char* input; int value; } steps[] = {
        // X's buttons 4 and 5 are the wheel turned up and down.
        {"wheel up", false, "4", 60},
        {"wheel down", false, "5", 50},
        {"wheel down", false, "5", 40},
        {"Up", true, "Up", 41},
        {"Down", true, "Down", 40},
        {"Down", true, "Down", 39},
    };
    for ( const auto& step : steps )
    {
        SCOPED_TRACE(step.what);
        if ( step.key )
        {
            if ( wxWindow::FindFocus() != slider )
                KivGiveFocus(slider);
            KivXdotoolKey(step.input);
        }
        else
        {
            KivXdo({"click", step.input});
        }
        ExpectVolumeNear(step.value, 0);
    }
}
