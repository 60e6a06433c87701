// The player dialog: its event table, construction and destruction.
#include "player/KivDlg.h"
#include "player/KivIds.h"
#include "player/files/KivText.h"
#include "player/rules/KivSliderRules.h"

#include <wx/filename.h>

wxBEGIN_EVENT_TABLE(KivDlg, wxDialog)
    EVT_KIV_HOTKEY(ID_HOTKEY_NEXT, KivDlg::OnHotKeyNext)
    EVT_KIV_HOTKEY(ID_HOTKEY_STOP, KivDlg::OnHotKeyStop)
    EVT_KIV_HOTKEY(ID_HOTKEY_PLAYPAUSE, KivDlg::OnHotKeyPlayPause)
    EVT_KIV_HOTKEY(ID_HOTKEY_PREVIOUS, KivDlg::OnHotKeyPrevious)
    EVT_CLOSE(KivDlg::OnClose)
    EVT_MENU(ID_MNU_LOADPLAYLIST, KivDlg::OnLoadPlaylist)
    EVT_MENU(ID_MNU_SAVEPLAYLIST, KivDlg::OnSavePlaylist)
    EVT_MENU(ID_MNU_PLAYPAUSE, KivDlg::OnPlayPause)
    EVT_MENU(ID_MNU_STOP, KivDlg::OnStop)
    EVT_MENU(ID_MNU_NEXT, KivDlg::OnNext)
    EVT_MENU(ID_MNU_PREVIOUS, KivDlg::OnPrevious)
    EVT_MENU(ID_MNU_PLAY_ADDFOLDER, KivDlg::OnAddFolder)
    EVT_MENU(ID_MNU_PLAY_SAVEPLAYLIST, KivDlg::OnSavePlaylist)
    EVT_UPDATE_UI(ID_MNU_PLAY_SAVEPLAYLIST, KivDlg::OnSavePlaylistUpdateUI)
    EVT_MENU(ID_MNU_PLAY_LOADPLAYLIST, KivDlg::OnLoadPlaylist)
    EVT_MENU(ID_MNU_ADDFILES, KivDlg::OnAddFiles)
    EVT_MENU(ID_MNU_ADDFOLDER, KivDlg::OnAddFolder)
    EVT_TIMER(ID_PLAYTIMER, KivDlg::OnTimer)
    EVT_LIST_ITEM_ACTIVATED(ID_LIBRARYLIST, KivDlg::OnItemActivated)
    EVT_LIST_KEY_DOWN(ID_LIBRARYLIST, KivDlg::OnListKeyDown)
    EVT_BUTTON(ID_FINDPREVBUTTON, KivDlg::OnFindPrev)
    EVT_BUTTON(ID_FINDNEXTBUTTON, KivDlg::OnFindNext)
    EVT_TEXT_ENTER(ID_FINDTEXTEDIT, KivDlg::OnFindEnter)
    EVT_BUTTON(ID_FINDBUTTON, KivDlg::OnFindButton)
    EVT_MEDIA_STOP(ID_MEDIACTRL, KivDlg::OnMediaStop)
    EVT_MEDIA_LOADED(ID_MEDIACTRL, KivDlg::OnMediaLoaded)
    EVT_MEDIA_PLAY(ID_MEDIACTRL, KivDlg::OnMediaPlay)
    EVT_MEDIA_PAUSE(ID_MEDIACTRL, KivDlg::OnMediaPause)
    EVT_MEDIA_FINISHED(ID_MEDIACTRL, KivDlg::OnMediaFinished)
    EVT_COMMAND_SCROLL(ID_VOLUMESLIDER, KivDlg::OnVolumeScroll)
    EVT_COMMAND_SCROLL(ID_POSITIONSLIDER, KivDlg::OnPositionScroll)
    EVT_BUTTON(ID_ADDBUTTON, KivDlg::OnAddButton)
    EVT_BUTTON(ID_PLAYLISTSBUTTON, KivDlg::OnPlaylistButton)
    EVT_BUTTON(ID_NEXTBUTTON, KivDlg::OnNext)
    EVT_BUTTON(ID_STOPBUTTON, KivDlg::OnStop)
    EVT_BUTTON(ID_PLAYBUTTON, KivDlg::OnPlayPause)
    EVT_BUTTON(ID_PREVIOUSBUTTON, KivDlg::OnPrevious)
    // GTK delivers the Z, X, C and V accelerators as menu commands with the
    // buttons' ids; route them to the buttons' handlers.
    EVT_MENU(ID_NEXTBUTTON, KivDlg::OnNext)
    EVT_MENU(ID_STOPBUTTON, KivDlg::OnStop)
    EVT_MENU(ID_PLAYBUTTON, KivDlg::OnPlayPause)
    EVT_MENU(ID_PREVIOUSBUTTON, KivDlg::OnPrevious)
wxEND_EVENT_TABLE()

KivDlg::KivDlg(wxWindow* parent, wxWindowID id, const wxString& title,
               const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog"),
      MediaCtrl(NULL),
      Playing(false),
      CurrentRow(-1),
      RandomEngine(std::random_device()())
{
    // Paths are bytes on this platform and need not be valid UTF-8: every
    // path conversion of the program (list cells, files, folder walks,
    // dialogs, playback) goes through one converter that keeps them whole.
    wxConvFileName = const_cast<wxMBConv*>(&KivByteConv());

    CreateGUIControls();

    CurrentRow = -1;
    PlayHistory.clear();
    PlayQueue.clear();

    InstallTransportAccelerators();

    Connect(wxID_ANY, wxEVT_RIGHT_UP, wxMouseEventHandler(KivDlg::OnRightUp));

    ReadSettings();

    RegisterHotKeys();

    VolumeSlider->SetValue(KivVolumeSliderValue(MediaCtrl->GetVolume()));

    Playing = false;
}

KivDlg::~KivDlg()
{
    // No tick may reach a dialog that is going away.
    PlayTimer->Stop();
    delete PlayTimer;
    delete AddMenu;
    delete PlayMenu;
    delete PlaylistMenu;
}

void KivDlg::DebugLog(wxString WXUNUSED(message))
{
}
