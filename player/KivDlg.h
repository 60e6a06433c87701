#ifndef KIV_DLG_H
#define KIV_DLG_H

#include <wx/wx.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/mediactrl.h>
#include <wx/timer.h>

#include <list>
#include <memory>
#include <random>

#include "platform/KivHotKeys.h"
#include "player/KivLibraryList.h"
#include "player/rules/KivLibraryIndex.h"
#include "player/rules/KivPlayRules.h"

// The style the application opens the player with.
#define KivDlg_STYLE (wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxDIALOG_NO_PARENT \
                      | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX | wxWANTS_CHARS \
                      | wxALWAYS_SHOW_SB)

class KivDlg : public wxDialog
{
public:
    KivDlg(wxWindow* parent, wxWindowID id, const wxString& title,
           const wxPoint& pos, const wxSize& size, long style);
    virtual ~KivDlg();

    // The program's diagnostics go here and are discarded.
    static void DebugLog(wxString message);

    // The cells of a library row.
    enum
    {
        COL_DIRECTORY = KivLibraryStore::COL_DIRECTORY,
        COL_NAME = KivLibraryStore::COL_NAME,
        COL_PATH = KivLibraryStore::COL_PATH,
        COL_QUEUE = KivLibraryStore::COL_QUEUE
    };

private:
    wxDECLARE_EVENT_TABLE();
    friend class KivDlgTestAccess;

    // controls and layout
    void CreateGUIControls();
    void SetPlayFaces();
    void SetPauseFaces();

    // library rows
    KivLibraryIndex IndexRows() const;
    bool AppendUnlisted(KivLibraryIndex& index, const wxString& directory,
                        const wxString& name, const wxString& path);
    long AppendRow(const wxString& directory, const wxString& name, const wxString& path);
    void OnAddFiles(wxCommandEvent& event);
    void OnAddFolder(wxCommandEvent& event);
    void AddFolder(wxString folder);
    bool ReadCell(long row, int column, wxString& text) const;
    bool IsRow(long row) const;

    // playback
    void PlayIndex(int row);
    void PlayNext();
    void PlayPrevious();
    void PlayQueued();
    void OnItemActivated(wxListEvent& event);
    void StopAfterRefusals();

    // media and sliders
    void OnMediaLoaded(wxMediaEvent& event);
    void OnMediaFinished(wxMediaEvent& event);
    void OnMediaPause(wxMediaEvent& event);
    void OnMediaPlay(wxMediaEvent& event);
    void OnMediaStop(wxMediaEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnVolumeScroll(wxScrollEvent& event);
    void OnPositionScroll(wxScrollEvent& event);

    // transport
    void OnPlayPause(wxCommandEvent& event);
    void OnStop(wxCommandEvent& event);
    void OnNext(wxCommandEvent& event);
    void OnPrevious(wxCommandEvent& event);

    // keys
    void InstallTransportAccelerators();
    void RegisterHotKeys();
    void OnHotKeyPlayPause(wxKeyEvent& event);
    void OnHotKeyStop(wxKeyEvent& event);
    void OnHotKeyNext(wxKeyEvent& event);
    void OnHotKeyPrevious(wxKeyEvent& event);
    void OnListKeyDown(wxListEvent& event);
    void SelectAllRows();
    void DeleteSelectedRows();
    void QueueFirstSelected();

    // menus
    void OnAddButton(wxCommandEvent& event);
    void OnPlaylistButton(wxCommandEvent& event);
    void OnRightUp(wxMouseEvent& event);

    // search
    void OnFindButton(wxCommandEvent& event);
    void OnFindEnter(wxCommandEvent& event);
    void OnFindNext(wxCommandEvent& event);
    void OnFindPrev(wxCommandEvent& event);
    bool SelectMatch(long row, const wxString& needle);

    // selection
    void DeselectRow(long row);
    void DeselectAll();

    // settings and playlist files
    void ReadSettings();
    void OnClose(wxCloseEvent& event);
    void OnSavePlaylist(wxCommandEvent& event);
    void OnSavePlaylistUpdateUI(wxUpdateUIEvent& event);
    void OnLoadPlaylist(wxCommandEvent& event);
    void LoadPlaylist(const wxString& file);
    void SavePlaylist(const wxString& file);
    bool AskToReplace(const wxString& file);
    wxString PathCellAt(size_t row) const;
    // The settings file existed at start but could not be read: it holds a
    // library this run never saw.
    bool SettingsUnreadable = false;

    wxMenu* PlaylistMenu;
    wxMenu* PlayMenu;
    wxMenu* AddMenu;
    wxTimer* PlayTimer;
    KivLibraryList* LibraryList;
    wxButton* FindPrevButton;
    wxButton* FindNextButton;
    wxTextCtrl* FindTextEdit;
    wxStaticText* SearchLabel;
    wxPanel* SearchPanel;
    wxButton* FindButton;
    wxCheckBox* RandomCheckbox;
    wxMediaCtrl* MediaCtrl;
    wxSlider* VolumeSlider;
    wxSlider* PositionSlider;
    wxButton* AddButton;
    wxButton* PlaylistsButton;
    wxBitmapButton* NextButton;
    wxBitmapButton* StopButton;
    wxBitmapButton* PlayButton;
    wxBitmapButton* PreviousButton;
    wxPanel* ButtonPanel;
    wxFlexGridSizer* MainGridSizer;
    wxPanel* MainPanel;
    wxBoxSizer* TopSizer;

    bool Playing;
    int CurrentRow;
    std::list<wxString> PlayHistory;
    std::list<wxString> PlayQueue;

    // A refused file hands over to the next row; these keep a run of
    // refusals iterative, and it ends once every row has been refused.
    bool HandingOver = false;
    bool HandOverPending = false;
    KivRefusedRows RefusedRows;

    // A media control whose back end could not start is no child window.
    std::unique_ptr<wxMediaCtrl> MediaCtrlOrphan;

    // The random play order, seeded once per run.
    std::mt19937 RandomEngine;
};

#endif
