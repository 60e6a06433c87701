#ifndef KIV_DLG_TEST_ACCESS_H
#define KIV_DLG_TEST_ACCESS_H

#include "player/KivDlg.h"
#include "player/KivIds.h"

#include <gtest/gtest.h>

#include <vector>

// Reaches into the player dialog for tests: its controls, its state and the
// operations the handlers are made of.
class KivDlgTestAccess
{
public:
    explicit KivDlgTestAccess(KivDlg* dialog) : d(dialog) {}

    KivLibraryList* List() const { return d->LibraryList; }
    wxMediaCtrl* Media() const { return d->MediaCtrl; }
    wxSlider* PositionSlider() const { return d->PositionSlider; }
    wxSlider* VolumeSlider() const { return d->VolumeSlider; }
    wxCheckBox* Random() const { return d->RandomCheckbox; }
    wxPanel* SearchPanel() const { return d->SearchPanel; }
    wxPanel* ButtonPanel() const { return d->ButtonPanel; }
    wxTextCtrl* FindText() const { return d->FindTextEdit; }
    wxTimer* Timer() const { return d->PlayTimer; }
    wxMenu* AddMenu() const { return d->AddMenu; }
    wxMenu* PlayMenu() const { return d->PlayMenu; }
    wxMenu* PlaylistMenu() const { return d->PlaylistMenu; }

    bool& Playing() const { return d->Playing; }
    int& CurrentRow() const { return d->CurrentRow; }
    std::list<wxString>& History() const { return d->PlayHistory; }
    std::list<wxString>& Queue() const { return d->PlayQueue; }

    void PlayIndex(int row) const { d->PlayIndex(row); }
    void PlayNext() const { d->PlayNext(); }
    void PlayPrevious() const { d->PlayPrevious(); }
    void AddFolder(const wxString& folder) const { d->AddFolder(folder); }
    void LoadPlaylist(const wxString& file) const { d->LoadPlaylist(file); }
    void SavePlaylist(const wxString& file) const { d->SavePlaylist(file); }
    void DeselectRow(long row) const { d->DeselectRow(row); }
    void DeleteSelectedRows() const { d->DeleteSelectedRows(); }
    void SelectAllRows() const { d->SelectAllRows(); }
    void QueueFirstSelected() const { d->QueueFirstSelected(); }
    long AppendRow(const wxString& dir, const wxString& name, const wxString& path) const
    {
        return d->AppendRow(dir, name, path);
    }
    // Starts a row and waits until the player has heard it play.
    bool PlayAndWait(int row) const;

    // Appends as Add Files does (cutting rule, duplicate test); true if a row came.
    bool AddFile(const wxString& path) const;

    // Sends what a click of the control with this id sends, and what a menu
    // item with this id sends.
    void Click(int id) const;
    void Menu(int id) const;

    // Which face set the play button shows: true for the pause faces.
    bool ShowsPauseFaces() const;

    // The user double-clicks a row, then playback moves on to the row below
    // it (the top row after the last), by the V key or by the end of the
    // file: the player selects the row it plays while the focus stays on the
    // row clicked. Returns once that row plays.
    void DoubleClickThenMoveOn(long row, bool endOfFile) const;
    long FocusedRow() const;

    std::vector<wxString> Column(int column) const;
    std::vector<long> Selected() const;
    void Select(const std::vector<long>& rows) const;

private:
    KivDlg* d;
};

// Opens the player as the application does, shown and laid out, with the
// environment as it stands.
KivDlg* KivShowPlayer();

// The same with its settings folder in a fresh temporary folder (or in
// appData when given).
KivDlg* KivOpenPlayer(const wxString& appData = wxEmptyString);

// Closes it as the window manager would and waits until it is gone.
void KivClosePlayer(KivDlg*& dialog);

// A test on the fake media back end; the back end chosen before comes back
// afterwards.
class KivFakeMediaTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    KivDlg* dialog = nullptr;

private:
    wxString m_backend;
};

// The same with the player open, closed afterwards.
class KivPlayerTest : public KivFakeMediaTest
{
protected:
    void SetUp() override;
};

#endif
