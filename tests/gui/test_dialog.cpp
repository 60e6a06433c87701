// The player dialog right after it opens, its layout, and the ways it closes.
#include "KivDlgTestAccess.h"
#include "KivFakeMediaBackend.h"
#include "KivTestSupport.h"
#include "platform/KivMedia.h"

#include <wx/filename.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

using PlayerTest = KivPlayerTest;

namespace
{
// Runs what opens a pop-up menu, and from inside the menu's own loop notes
// which menu opened and where it shows, then closes it.
struct OpenedMenu
{
    wxMenu* menu = nullptr;
    std::vector<wxRect> windows;
};

OpenedMenu OpenAndClose(wxWindow* dialog, const std::function<void()>& open)
{
    OpenedMenu opened;
    auto onOpen = [&](wxMenuEvent& e) {
        opened.menu = e.GetMenu();
        // Skipped so that the dialog's own handling of the event still runs.
        e.Skip();
        dialog->CallAfter([&] {
            // The result of the wait is not used: Escape has to be sent even after a timeout, or
            // the menu would stay open and open() would not return. The callers notice the timeout
            // as an empty list of windows.
            KivWaitFor([&] { opened.windows = KivPopupWindows(); return !opened.windows.empty(); }, 2000);
            KivXdotoolKey("Escape");
        });
    };
    dialog->Bind(wxEVT_MENU_OPEN, onOpen);
    open();
    dialog->Unbind(wxEVT_MENU_OPEN, onOpen);
    return opened;
}

// With the search bar shown, every control of the two hand-placed rows lies
// inside its row and inside the window, clear of every other control there,
// and is as big as its text needs by the library's own measure.
void ExpectRowsHoldTheirControls(KivDlg* dialog)
{
    KivDlgTestAccess p(dialog);
    p.Click(ID_FINDBUTTON);
    // An ASSERT here leaves only this helper, not the test that called it.
    ASSERT_TRUE(KivWaitFor([&] { return p.SearchPanel()->IsShownOnScreen(); }));
    // Held in screen coordinates, because the controls are children of the rows and their own
    // rectangles count from the row's corner.
    const wxRect window(dialog->ClientToScreen(wxPoint(0, 0)), dialog->GetClientSize());
    for ( wxWindow* row : {static_cast<wxWindow*>(p.ButtonPanel()), static_cast<wxWindow*>(p.SearchPanel())} )
    {
        SCOPED_TRACE(row == p.ButtonPanel() ? "button row" : "search bar");
        EXPECT_TRUE(window.Contains(row->GetScreenRect()));
        std::vector<wxWindow*> shown;
        for ( wxWindow* w : row->GetChildren() )
            if ( w->IsShown() )
                shown.push_back(w);
        // Every pair is compared, whatever the order of the children. Rectangles that merely touch
        // do not intersect, so this proves that nothing overlaps but says nothing about the gap
        // between neighbours.
        for ( wxWindow* w : shown )
        {
            SCOPED_TRACE(w->GetName());
            const wxRect r = w->GetRect();
            // Inside its row and the window, and clear of every other
            // control there.
            EXPECT_TRUE(wxRect(row->GetClientSize()).Contains(r));
            EXPECT_TRUE(window.Contains(w->GetScreenRect()));
            for ( wxWindow* other : shown )
            {
                if ( other != w )
                {
                    EXPECT_FALSE(r.Intersects(other->GetRect())) << "overlaps " << other->GetName();
                }
            }
            // What its text needs, by the library's own measure.
            wxSize needs;
            // Kinds not named here, such as sliders and bitmap buttons, keep needs at 0 by 0 and
            // pass the size check below. A text field counts by height alone, as its text can
            // scroll sideways. A button is measured by its bare label, without its border;
            // wxBitmapButton derives from wxButton, so it has to be ruled out by name.
            if ( w->IsKindOf(wxCLASSINFO(wxStaticText)) || w->IsKindOf(wxCLASSINFO(wxCheckBox)) )
                needs = w->GetBestSize();
            else if ( w->IsKindOf(wxCLASSINFO(wxTextCtrl)) )
                needs = wxSize(0, w->GetBestSize().y);
            else if ( w->IsKindOf(wxCLASSINFO(wxButton)) && !w->IsKindOf(wxCLASSINFO(wxBitmapButton)) )
                needs = w->GetTextExtent(w->GetLabel());
            EXPECT_GE(r.width, needs.x);
            EXPECT_GE(r.height, needs.y);
        }
    }
}
}


TEST_F(PlayerTest, StateRightAfterStart)
{
    KivDlgTestAccess p(dialog);
    EXPECT_EQ(dialog->GetTitle(), "VEMO");
    EXPECT_EQ(dialog->GetName(), "dialog");
    EXPECT_EQ(dialog->GetId(), 1);
    EXPECT_EQ(dialog->GetParent(), nullptr);
    EXPECT_TRUE(dialog->HasFlag(wxDIALOG_NO_PARENT));

    const char* headings[] = {"Directory", "Name", "Path", "Queue"};
    const int widths[] = {100, 100, 100, 47};
    ASSERT_EQ(p.List()->GetColumnCount(), 4);
    for ( int col = 0; col < 4; ++col )
    {
        wxListItem item;
        // GetColumn fills in only what the mask asks for; without these bits the text and width
        // compared below would not be set.
        item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH);
        p.List()->GetColumn(col, item);
        EXPECT_EQ(item.GetText(), headings[col]);
        EXPECT_EQ(item.GetWidth(), widths[col]);
    }
    EXPECT_EQ(p.List()->GetItemCount(), 0);

    EXPECT_FALSE(p.SearchPanel()->IsShown());
    EXPECT_FALSE(p.ShowsPauseFaces());
    EXPECT_EQ(p.PositionSlider()->GetValue(), 0);
    EXPECT_EQ(p.PositionSlider()->GetMin(), 0);
    EXPECT_EQ(p.PositionSlider()->GetMax(), 10);
    EXPECT_EQ(p.VolumeSlider()->GetValue(), 0);
    EXPECT_EQ(p.VolumeSlider()->GetMin(), 0);
    EXPECT_EQ(p.VolumeSlider()->GetMax(), 100);
    EXPECT_FALSE(p.Random()->IsChecked());
    EXPECT_FALSE(p.Media()->IsShown());
    EXPECT_FALSE(p.Media()->IsEnabled());
    EXPECT_FALSE(p.Timer()->IsRunning());

    // Nothing accepts dropped files.
    std::vector<wxWindow*> windows{dialog};
    // Walked by index, because the loop appends each window's children to the vector it is
    // reading, and push_back may move the elements and invalidate iterators. The walk ends when
    // the last window has no children left to add.
    for ( size_t i = 0; i < windows.size(); ++i )
    {
        EXPECT_EQ(windows[i]->GetDropTarget(), nullptr) << windows[i]->GetName();
        for ( wxWindow* child : windows[i]->GetChildren() )
            windows.push_back(child);
    }

    // -1 stands for no row played yet; KivFollowingRow goes from it to row 0.
    EXPECT_EQ(p.CurrentRow(), -1);
    EXPECT_FALSE(p.Playing());
    EXPECT_TRUE(p.History().empty());
    EXPECT_TRUE(p.Queue().empty());
}

TEST_F(PlayerTest, ControlsStandWhereTheyWereMade)
{
    KivDlgTestAccess p(dialog);
    // Rectangles count from the parent's corner, so the search bar's controls start again near 0.
    // An empty wxRect() marks a control of which only the id and the name are checked.
    struct { const char* name; int id; wxRect rect; } controls[] = {
        {"PreviousButton", ID_PREVIOUSBUTTON, wxRect(9, 3, 34, 34)},
        {"PlayButton", ID_PLAYBUTTON, wxRect(48, 3, 34, 34)},
        {"StopButton", ID_STOPBUTTON, wxRect(90, 3, 34, 34)},
        {"NextButton", ID_NEXTBUTTON, wxRect(131, 3, 34, 34)},
        {"PlaylistsButton", ID_PLAYLISTSBUTTON, wxRect(629, 6, 67, 27)},
        {"AddButton", ID_ADDBUTTON, wxRect(564, 6, 60, 27)},
        {"WxSlider1", ID_POSITIONSLIDER, wxRect(185, 7, 197, 24)},
        {"WxSlider2", ID_VOLUMESLIDER, wxRect(708, 1, 18, 40)},
        {"RandomCheckbox", ID_RANDOMCHECKBOX, wxRect(498, 11, 61, 16)},
        {"FindButton", ID_FINDBUTTON, wxRect(409, 6, 53, 25)},
        {"WxStaticText1", ID_SEARCHLABEL, wxRect()},
        {"FindTextEdit", ID_FINDTEXTEDIT, wxRect(105, 5, 236, 22)},
        {"FindNextButton", ID_FINDNEXTBUTTON, wxRect(356, 7, 52, 19)},
        {"FindPrevButton", ID_FINDPREVBUTTON, wxRect(420, 7, 52, 19)},
        {"WxListCtrl1", ID_LIBRARYLIST, wxRect()},
        {"mediaCtrl", ID_MEDIACTRL, wxRect()},
    };
    for ( const auto& c : controls )
    {
        SCOPED_TRACE(c.name);
        wxWindow* w = dialog->FindWindow(c.id);
        ASSERT_TRUE(w != nullptr);
        EXPECT_EQ(w->GetName(), c.name);
        if ( c.rect.IsEmpty() )
            continue;
        const wxRect r = w->GetRect();
        // x is not compared for these two, since a control that grows may move left into free
        // space. The check box was made from 498 to 559, with the next button at 564, so there are
        // only 5 pixels to grow into on its right.
        if ( c.id == ID_RANDOMCHECKBOX || c.id == ID_FINDTEXTEDIT )
        {
            // GTK's font needs more room for these two; where they then
            // stand is TextControlsShowTheirTextWhole's to check.
            EXPECT_EQ(r.y, c.rect.y);
            EXPECT_GE(r.width, c.rect.width);
            EXPECT_GE(r.height, c.rect.height);
        }
        else if ( c.id == ID_POSITIONSLIDER || c.id == ID_VOLUMESLIDER )
        {
            // A slider keeps its place and length; GTK may need it thicker
            // to draw it at all.
            const bool vertical = c.id == ID_VOLUMESLIDER;
            EXPECT_EQ(r.GetPosition(), c.rect.GetPosition());
            EXPECT_EQ(vertical ? r.height : r.width, vertical ? c.rect.height : c.rect.width);
            EXPECT_GE(vertical ? r.width : r.height, vertical ? c.rect.width : c.rect.height);
            // GetBottom is the last pixel row inside the rectangle, hence the - 1. The volume
            // slider at y 1 and 40 high has its bottom at 40, which takes a row at least 41 high.
            EXPECT_LE(r.GetBottom(), p.ButtonPanel()->GetClientSize().y - 1);
        }
        else
        {
            EXPECT_EQ(r, c.rect);
        }
    }
}

TEST_F(PlayerTest, TextControlsShowTheirTextWhole)
{
    ExpectRowsHoldTheirControls(dialog);
}

TEST_F(PlayerTest, RowsHoldTheirControlsAtLargerFonts)
{
    KivRunAtFontScales({"1.5", "2"});
    ExpectRowsHoldTheirControls(dialog);
}

TEST_F(PlayerTest, LayoutHidesTheSearchBarAndGrowsOnlyTheList)
{
    KivDlgTestAccess p(dialog);
    const wxSize opening = dialog->GetSize();
    EXPECT_EQ(dialog->GetMinSize(), opening);

    // The hidden bar takes no room: only the list's border lies between the
    // button row and the list.
    const wxRect buttons = p.ButtonPanel()->GetRect();
    EXPECT_EQ(buttons.GetPosition(), wxPoint(0, 0));
    // GetBottom is inclusive, so + 1 gives the first pixel row under the buttons and the 5 is the
    // list's border: a button row 41 high would put the list at 46.
    EXPECT_EQ(p.List()->GetPosition().y, buttons.GetBottom() + 1 + 5);

    const wxRect list = p.List()->GetRect();
    const wxPoint play = dialog->FindWindow(ID_PLAYBUTTON)->GetPosition();
    const wxPoint volume = dialog->FindWindow(ID_VOLUMESLIDER)->GetPosition();
    dialog->SetSize(opening.x + 200, opening.y + 150);
    // The new size may reach the list only after events have run. Any growth ends the wait; the
    // exact amounts are checked next, and all of the extra 200 by 150 must have gone to the list.
    ASSERT_TRUE(KivWaitFor([&] { return p.List()->GetSize().x > list.width; }));
    EXPECT_EQ(p.List()->GetSize(), wxSize(list.width + 200, list.height + 150));
    EXPECT_EQ(p.List()->GetPosition(), list.GetPosition());
    EXPECT_EQ(p.ButtonPanel()->GetRect(), buttons);
    EXPECT_EQ(dialog->FindWindow(ID_PLAYBUTTON)->GetPosition(), play);
    EXPECT_EQ(dialog->FindWindow(ID_VOLUMESLIDER)->GetPosition(), volume);

    // It cannot be made smaller than it opened.
    dialog->SetSize(opening.x - 100, opening.y - 100);
    KivYield();
    // The dialog was 200 by 150 larger before this request, so standing at exactly the opening
    // size shows both that it shrank and that the minimum stopped it.
    EXPECT_EQ(dialog->GetSize(), opening);
}

TEST_F(PlayerTest, EscapeLeavesTheDialogOpen)
{
    KivDlgTestAccess p(dialog);
    KivGiveFocus(p.List());
    bool reached = false;
    // The flag stays set once Escape has been seen, whatever keys follow. Skip matters: without it
    // the probe would swallow the key, the dialog's own Escape handling would not run, and the
    // test would pass without testing anything.
    auto probe = [&](wxKeyEvent& e) { reached = reached || e.GetKeyCode() == WXK_ESCAPE; e.Skip(); };
    dialog->Bind(wxEVT_CHAR_HOOK, probe);
    KivXdotoolKey("Escape");
    EXPECT_TRUE(KivWaitFor([&] { return reached; })) << "Escape never reached the dialog";
    // The condition is never true, so this just keeps events running for 300 ms and gives a close
    // that comes late the time to show itself.
    KivWaitFor([] { return false; }, 300);
    dialog->Unbind(wxEVT_CHAR_HOOK, probe);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_FALSE(dialog->IsBeingDeleted());
}

TEST_F(PlayerTest, ButtonMenusOpenJustBelowTheirButtons)
{
    KivDlgTestAccess p(dialog);
    // The points are in the dialog's client area. They can be read off the buttons' own rectangles
    // because the button row stands at (0, 0): the Add button at y 6 and 27 high has its last
    // pixel row at 6 + 27 - 1 = 32, and the menu shares its left edge, 564.
    struct { int button; wxMenu* menu; wxPoint at; } cases[] = {
        {ID_ADDBUTTON, p.AddMenu(), wxPoint(564, 32)},
        {ID_PLAYLISTSBUTTON, p.PlaylistMenu(), wxPoint(629, 32)},
    };
    for ( const auto& c : cases )
    {
        SCOPED_TRACE(c.button);
        const OpenedMenu opened = OpenAndClose(dialog, [&] { p.Click(c.button); });
        EXPECT_EQ(opened.menu, c.menu);
        // Asserted before windows[0] is read, since the list is empty when no menu showed up in
        // time.
        ASSERT_EQ(opened.windows.size(), 1u);
        EXPECT_EQ(opened.windows[0].GetPosition(), dialog->ClientToScreen(c.at));
    }
}

TEST_F(PlayerTest, RightButtonOverAControlOpensNoMenu)
{
    KivDlgTestAccess p(dialog);
    bool opened = false;
    auto onOpen = [&](wxMenuEvent& e) { opened = true; e.Skip(); };
    dialog->Bind(wxEVT_MENU_OPEN, onOpen);
    wxUIActionSimulator sim;
    for ( wxWindow* over : {static_cast<wxWindow*>(p.List()), static_cast<wxWindow*>(p.ButtonPanel()),
                            dialog->FindWindow(ID_PLAYBUTTON)} )
    {
        const wxRect r = over->GetScreenRect();
        sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        KivYield();
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        // Nothing is expected to happen, so the full 300 ms normally pass at each place; a menu
        // that does open ends the wait early. The flag is never reset, so the one check after the
        // loop covers all three places.
        KivWaitFor([&] { return opened; }, 300);
    }
    dialog->Unbind(wxEVT_MENU_OPEN, onOpen);
    EXPECT_FALSE(opened);
}

TEST_F(PlayerTest, RightButtonOnTheDialogItselfOpensThePlayMenuAtThePointer)
{
    KivDlgTestAccess p(dialog);
    // The event goes straight to the dialog's handler and the real pointer is not moved, so the
    // menu can only stand at (40, 60) if its place is taken from the event. The call returns once
    // the menu has closed.
    const OpenedMenu opened = OpenAndClose(dialog, [&] {
        wxMouseEvent up(wxEVT_RIGHT_UP);
        up.SetEventObject(dialog);
        up.m_x = 40;
        up.m_y = 60;
        dialog->GetEventHandler()->ProcessEvent(up);
    });
    EXPECT_EQ(opened.menu, p.PlayMenu());
    ASSERT_EQ(opened.windows.size(), 1u);
    EXPECT_EQ(opened.windows[0].GetPosition(), dialog->ClientToScreen(wxPoint(40, 60)));
}

TEST_F(PlayerTest, MenusHoldTheirItemsInOrder)
{
    KivDlgTestAccess p(dialog);
    // The ids are written as numbers, so a renumbering shows up here. The same label has its own
    // id in each menu: Add Folder is 1027 under the Add button and 1023 in the play menu.
    struct { wxMenu* menu; std::vector<std::pair<int, wxString>> items; } menus[] = {
        {p.AddMenu(), {{1026, "Add Files"}, {1027, "Add Folder"}}},
        {p.PlayMenu(), {{1019, "Play/Pause"}, {1020, "Stop"}, {1021, "Next"}, {1022, "Previous"},
                        {1023, "Add Folder"}, {1024, "Save Playlist"}, {1025, "Load Playlist"}}},
        {p.PlaylistMenu(), {{1028, "Load Playlist"}, {1029, "Save Playlist"}}},
    };
    for ( const auto& m : menus )
    {
        // A different count ends the test here, before FindItemByPosition could be asked for a
        // position the menu does not have.
        ASSERT_EQ(m.menu->GetMenuItemCount(), m.items.size());
        for ( size_t i = 0; i < m.items.size(); ++i )
        {
            const wxMenuItem* item = m.menu->FindItemByPosition(i);
            EXPECT_EQ(item->GetId(), m.items[i].first);
            // GetItemLabelText leaves out mnemonic marks and accelerators, so only the words are
            // compared.
            EXPECT_EQ(item->GetItemLabelText(), m.items[i].second);
            EXPECT_EQ(item->GetKind(), wxITEM_NORMAL);
            EXPECT_TRUE(item->IsEnabled());
        }
    }
}

TEST_F(PlayerTest, FileMenuItemsOpenTheirDialogs)
{
    KivDlgTestAccess p(dialog);
    // Each command waits in a modal dialog; find it by its title and close it
    // as the window manager would, which cancels it.
    struct { int id; const char* title; } cases[] = {
        {ID_MNU_ADDFILES, "Select the mp3 files to add to library"},
        {ID_MNU_ADDFOLDER, "Select Directory"},
        {ID_MNU_PLAY_ADDFOLDER, "Select Directory"},
        {ID_MNU_LOADPLAYLIST, "Select the Playlist to load"},
        {ID_MNU_PLAY_LOADPLAYLIST, "Select the Playlist to load"},
        {ID_MNU_SAVEPLAYLIST, "Save Playlist as ..."},
        {ID_MNU_PLAY_SAVEPLAYLIST, "Save Playlist as ..."},
    };
    for ( const auto& c : cases )
    {
        SCOPED_TRACE(c.title);
        bool seen = false;
        wxTimer poll;
        // Timer events are still delivered inside a modal dialog's loop, which is what lets this
        // run while p.Menu is blocked. A tick that finds no window yet does nothing and the next
        // one looks again.
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for ( unsigned long w : KivFindWindows(c.title) )
            {
                seen = true;
                KivSendDeleteWindow(w);
            }
        });
        // Started before the command, because p.Menu returns only after the dialog has been
        // closed. A dialog under another title would not be found, and the call would go on
        // waiting.
        poll.Start(50);
        p.Menu(c.id);
        poll.Stop();
        EXPECT_TRUE(seen);
        // A cancelled command must leave the library as it was, here empty. The save dialog is
        // therefore also shown to open when there are no rows to save.
        EXPECT_EQ(p.List()->GetItemCount(), 0);
    }
}
