/*
 * Drives a player dialog for the tests and builds the fixtures around it. The access methods reach
 * into the dialog and its list, start actions through direct calls, synthetic events or real
 * input, and those that start playback wait until it shows. The fixtures put a fake media backend
 * in place before a dialog is created, and close the dialog before the former backend name
 * returns.
 */
#include "KivDlgTestAccess.h"
#include "KivTestSupport.h"
#include "player/rules/KivPathRules.h"

#include <wx/image.h>
#include <wx/weakref.h>

#include <gtest/gtest.h>

#include "resources/KivImages.h"
#include "KivFakeMediaBackend.h"
#include "platform/KivMedia.h"

bool KivDlgTestAccess::AddFile(const wxString& path) const
{
    KivLibraryIndex index = d->IndexRows();
    return d->AppendUnlisted(index, KivCutDirectory(path), KivCutName(path), path);
}

bool KivDlgTestAccess::PlayAndWait(int row) const
{
    // The handler is bound before PlayIndex so that an event raised during the call counts too.
    // Skip lets the dialog's own handlers see it. Unbind needs this same named functor, and must
    // run before the captured counter goes out of scope.
    int plays = 0;
    auto count = [&plays](wxMediaEvent& e) { ++plays; e.Skip(); };
    d->Bind(wxEVT_MEDIA_PLAY, count);
    d->PlayIndex(row);
    const bool played = KivWaitFor([&] { return plays > 0; });
    d->Unbind(wxEVT_MEDIA_PLAY, count);
    return played;
}

void KivDlgTestAccess::Click(int id) const
{
    // A failed assertion leaves only this helper, so the calling test goes on unless it checks for
    // the failure itself.
    wxWindow* control = d->FindWindow(id);
    ASSERT_TRUE(control != nullptr) << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(click);
}

void KivDlgTestAccess::Menu(int id) const
{
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(d);
    d->GetEventHandler()->ProcessEvent(command);
}

bool KivDlgTestAccess::ShowsPauseFaces() const
{
    const wxImage shown = d->PlayButton->GetBitmapLabel().ConvertToImage();
    const wxImage pause = wxBitmap(PauseLabelXpm).ConvertToImage();
    const wxImage play = wxBitmap(PlayLabelXpm).ConvertToImage();
    // The size test comes first, so memcmp never reads past the smaller image. RGB data takes 3
    // bytes a pixel: 10 x 10 compares 300 bytes. Alpha is not compared.
    auto same = [](const wxImage& a, const wxImage& b) {
        return a.GetSize() == b.GetSize()
            && memcmp(a.GetData(), b.GetData(), a.GetWidth() * a.GetHeight() * 3) == 0;
    };
    EXPECT_TRUE(same(shown, pause) || same(shown, play)) << "unknown face on the play button";
    return same(shown, pause);
}

void KivDlgTestAccess::DoubleClickThenMoveOn(long row, bool endOfFile) const
{
    KivFakeMedia& media = KivFakeMediaState();
    auto plays = [&](long r) {
        return d->CurrentRow == r && media.loaded == d->LibraryList->Cell(r, KivDlg::COL_PATH)
            && media.state == wxMEDIASTATE_PLAYING;
    };
    KivGiveFocus(d->LibraryList);
    KivClickRow(d->LibraryList, row, wxMOUSE_BTN_LEFT, 2);
    ASSERT_TRUE(KivWaitFor([&] { return plays(row); })) << "the double click did not play row " << row;
    if ( endOfFile )
        media.Finish();
    else
        KivXdo({"key", "v"});
    // The last row wraps to the first: with 3 rows, row 2 gives (2 + 1) % 3 = 0.
    const long next = (row + 1) % d->LibraryList->GetItemCount();
    ASSERT_TRUE(KivWaitFor([&] { return plays(next); })) << "playback did not move on to row " << next;
    KivYield();
}

long KivDlgTestAccess::FocusedRow() const
{
    return d->LibraryList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
}

std::vector<wxString> KivDlgTestAccess::Column(int column) const
{
    std::vector<wxString> cells;
    for ( long row = 0; row < d->LibraryList->GetItemCount(); ++row )
        cells.push_back(d->LibraryList->Cell(row, column));
    return cells;
}

std::vector<long> KivDlgTestAccess::Selected() const
{
    std::vector<long> rows;
    // The search starts after the row given, so -1 begins at the top, and -1 comes back when no
    // selected row is left.
    for ( long row = d->LibraryList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
          row != -1;
          row = d->LibraryList->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) )
        rows.push_back(row);
    return rows;
}

void KivDlgTestAccess::Select(const std::vector<long>& rows) const
{
    d->DeselectRow(-1);
    for ( long row : rows )
        d->LibraryList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

KivDlg* KivShowPlayer()
{
    KivDlg* dialog = new KivDlg(NULL, 1, "Kiv", wxDefaultPosition, wxDefaultSize, KivDlg_STYLE);
    dialog->Show(true);
    KivWaitFor([dialog] { return dialog->IsShownOnScreen(); }, 5000);
    KivYield();
    return dialog;
}

KivDlg* KivOpenPlayer(const wxString& appData)
{
    // Set before the dialog is constructed, and left set for the process afterwards.
    wxSetEnv("APPDATA", appData.empty() ? KivTempDir() : appData);
    return KivShowPlayer();
}

void KivClosePlayer(KivDlg*& dialog)
{
    if ( !dialog )
        return;
    // The weak reference turns null once the window is destroyed, which may come later than Close.
    // Clearing the caller's pointer makes a second call, such as the one in TearDown, return at
    // once.
    wxWeakRef<wxWindow> alive(dialog);
    dialog->Close(true);
    EXPECT_TRUE(KivWaitFor([&alive] { return !alive; }, 5000)) << "the player did not go away";
    dialog = nullptr;
}

void KivFakeMediaTest::SetUp()
{
    m_backend = KivMediaBackendName();
    KivFakeMedia::Reset();
    KivSetMediaBackendName(KivFakeMedia::ClassName());
}

void KivFakeMediaTest::TearDown()
{
    KivClosePlayer(dialog);
    KivSetMediaBackendName(m_backend);
}

void KivPlayerTest::SetUp()
{
    KivFakeMediaTest::SetUp();
    dialog = KivOpenPlayer();
}
