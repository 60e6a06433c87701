// The controls, the layout and the faces of the play button.
#include "player/KivDlg.h"
#include "player/KivIds.h"
#include "platform/KivMedia.h"
#include "player/rules/KivRowFit.h"
#include "resources/KivImages.h"

#include <algorithm>
#include <vector>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace
{
// GTK draws no trough at all in a slider thinner than its theme allows, and
// the sizes here were drawn for thinner native sliders. Only the thickness
// grows; the position and the length stay.
void KeepThickEnoughToShow(wxSlider* slider)
{
#ifdef __WXGTK__
    const wxSize best = slider->GetBestSize();
    wxSize size = slider->GetSize();
    if ( slider->HasFlag(wxSL_VERTICAL) )
        size.x = std::max(size.x, best.x);
    else
        size.y = std::max(size.y, best.y);
    slider->SetSize(size);
#else
    wxUnusedVar(slider);
#endif
}

#ifdef __WXGTK__
GtkWidget* FindScale(GtkWidget* widget)
{
    if ( GTK_IS_SCALE(widget) )
        return widget;
    if ( !GTK_IS_CONTAINER(widget) )
        return nullptr;
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for ( GList* child = children; child && !found; child = child->next )
        found = FindScale(GTK_WIDGET(child->data));
    g_list_free(children);
    return found;
}
#endif

// GTK's theme pads a scale by 12 px at each end and gives it a 20 px knob, so
// a vertical slider 40 px long is left a few pixels of travel, and a press in
// the padding does nothing. This one slider gets a 14 px knob and no padding
// or margins round its trough: the trough is the whole slider, every press
// lands on it, and trough and knob show at the 18 px width it was made with.
// GTK turns a pointer position into a value as if the knob never hung over the
// trough's ends, yet draws the knob's centre reaching them; the knob's margins
// cancel its size so that both agree, the trough's padding (half a knob, with
// its border) keeps the knob inside the slider at either end, and the
// highlight reaches over that padding. The knob travels the slider's length
// less one knob: 26 px.
void GiveTheKnobItsTravel(wxSlider* slider)
{
#ifdef __WXGTK__
    GtkWidget* scale = FindScale(static_cast<GtkWidget*>(slider->GetHandle()));
    if ( !scale )
        return;
    static const char css[] =
        "scale { padding: 0; margin: 0; min-width: 0; min-height: 0; }"
        "scale trough { margin: 0; padding: 6px 0; border-width: 1px;"
        " min-width: 4px; min-height: 0; }"
        "scale highlight { margin: -7px -1px; min-width: 0; min-height: 0; }"
        "scale slider { margin: -7px; border-width: 1px; min-width: 12px; min-height: 12px; }";
    GtkCssProvider* provider = gtk_css_provider_new();
    GError* error = nullptr;
    if ( gtk_css_provider_load_from_data(provider, css, -1, &error) )
        gtk_style_context_add_provider(gtk_widget_get_style_context(scale),
                                       GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    else
    {
        wxLogDebug("GTK refused the volume slider's style: %s", error->message);
        g_error_free(error);
    }
    g_object_unref(provider);
    slider->InvalidateBestSize();
#else
    wxUnusedVar(slider);
#endif
}

#ifdef __WXGTK__
// What a control needs to show its text whole in GTK's font: a label or check
// box its best size, a text box its best height (its width is no text's), a
// button its label with a pixel of air round it. GTK draws a button's label
// whole in less than the theme's padded size, which this row has no room for.
wxSize TextNeeds(wxWindow* control)
{
    // Asked by class info: nothing here needs more than a wxWindow.
    auto is = [control](wxClassInfo* kind) { return control->IsKindOf(kind); };
    if ( is(wxCLASSINFO(wxBitmapButton)) )
        return wxSize();
    if ( is(wxCLASSINFO(wxButton)) )
        return control->GetTextExtent(wxControl::RemoveMnemonics(control->GetLabel())) + wxSize(4, 2);
    if ( is(wxCLASSINFO(wxStaticText)) || is(wxCLASSINFO(wxCheckBox)) )
        return control->GetBestSize();
    if ( is(wxCLASSINFO(wxTextCtrl)) )
        return wxSize(0, control->GetBestSize().y);
    return wxSize();
}
#endif

// The pixels of the two hand-placed rows were drawn for a smaller font than
// GTK's: "Random" came out as "Rando" and the search label ran under the text
// box. Each text control grows to what its text needs, keeping its place where
// it fits and otherwise moving into the free space beside it. At a larger font
// that can push the last controls past the row's end, so the row grows with
// them and the sizers give the window the room.
void FitTextToFont(wxWindow* row)
{
#ifdef __WXGTK__
    std::vector<wxWindow*> controls;
    std::vector<KivRowItem> items;
    for ( wxWindow* child : row->GetChildren() )
    {
        if ( !child->IsShown() )
            continue;
        const wxRect r = child->GetRect();
        const wxSize needs = TextNeeds(child);
        KivRowItem item;
        item.x = r.x;
        item.y = r.y;
        item.width = r.width;
        item.height = r.height;
        item.neededWidth = needs.x;
        item.neededHeight = needs.y;
        controls.push_back(child);
        items.push_back(item);
    }
    const wxSize client = row->GetClientSize();
    KivRowSize room;
    room.width = client.x;
    room.height = client.y;
    room = KivFitRowInside(items, room, 5);
    for ( size_t i = 0; i < controls.size(); ++i )
    {
        const wxRect now(items[i].x, items[i].y, items[i].width, items[i].height);
        if ( now != controls[i]->GetRect() )
            controls[i]->SetSize(now);
    }
    const wxSize grown = row->GetSize() + wxSize(room.width - client.x, room.height - client.y);
    if ( grown != row->GetSize() )
    {
        row->SetMinSize(grown);
        row->SetSize(grown);
    }
#else
    wxUnusedVar(row);
#endif
}

// The main panel was made at the designed size, which is also its least; rows
// that grew for a larger font need more, the search bar too while it is hidden
// (the dialog keeps its size when the bar shows).
void MakeRoomForGrownRows(wxWindow* mainPanel, wxWindow* searchPanel, int searchBorder)
{
#ifdef __WXGTK__
    wxSize needs = mainPanel->GetSizer()->CalcMin();
    needs.x = std::max(needs.x, searchPanel->GetSize().x + 2 * searchBorder);
    const wxSize least = mainPanel->GetMinSize();
    const wxSize room(std::max(least.x, needs.x), std::max(least.y, needs.y));
    if ( room != least )
        mainPanel->SetMinSize(room);
#else
    wxUnusedVar(mainPanel);
    wxUnusedVar(searchPanel);
    wxUnusedVar(searchBorder);
#endif
}
}

void KivDlg::CreateGUIControls()
{
    TopSizer = new wxBoxSizer(wxHORIZONTAL);
    this->SetSizer(TopSizer, true);
    this->SetAutoLayout(true);

    MainPanel = new wxPanel(this, ID_MAINPANEL, wxPoint(0, 0), wxSize(758, 272),
                            wxWANTS_CHARS, "panel");
    // wxEXPAND already centres it; the library rejects an alignment beside it.
    TopSizer->Add(MainPanel, 1, wxEXPAND | wxALL, 0);

    MainGridSizer = new wxFlexGridSizer(0, 1, 0, 0);
    MainPanel->SetSizer(MainGridSizer, true);
    MainPanel->SetAutoLayout(true);

    ButtonPanel = new wxPanel(MainPanel, ID_BUTTONPANEL, wxPoint(0, 0), wxSize(749, 42),
                              wxWANTS_CHARS, "panel");
    MainGridSizer->Add(ButtonPanel, 0, wxALL, 0);

    PreviousButton = new wxBitmapButton(ButtonPanel, ID_PREVIOUSBUTTON, wxBitmap(PreviousLabelXpm),
                                        wxPoint(9, 3), wxSize(34, 34), wxNO_BORDER,
                                        wxDefaultValidator, "PreviousButton");
    PlayButton = new wxBitmapButton(ButtonPanel, ID_PLAYBUTTON, wxBitmap(PlayLabelXpm),
                                    wxPoint(48, 3), wxSize(34, 34), wxNO_BORDER,
                                    wxDefaultValidator, "PlayButton");
    StopButton = new wxBitmapButton(ButtonPanel, ID_STOPBUTTON, wxBitmap(StopLabelXpm),
                                    wxPoint(90, 3), wxSize(34, 34), wxNO_BORDER,
                                    wxDefaultValidator, "StopButton");
    NextButton = new wxBitmapButton(ButtonPanel, ID_NEXTBUTTON, wxBitmap(NextLabelXpm),
                                    wxPoint(131, 3), wxSize(34, 34), wxNO_BORDER,
                                    wxDefaultValidator, "NextButton");
    PlaylistsButton = new wxButton(ButtonPanel, ID_PLAYLISTSBUTTON, "Playlist...",
                                   wxPoint(629, 6), wxSize(67, 27), 0,
                                   wxDefaultValidator, "PlaylistsButton");
    AddButton = new wxButton(ButtonPanel, ID_ADDBUTTON, "Add...", wxPoint(564, 6),
                             wxSize(60, 27), 0, wxDefaultValidator, "AddButton");

    PositionSlider = new wxSlider(ButtonPanel, ID_POSITIONSLIDER, 0, 0, 10, wxPoint(185, 7),
                                  wxSize(197, 24), wxSL_HORIZONTAL | wxSL_SELRANGE,
                                  wxDefaultValidator, "WxSlider1");
    PositionSlider->SetRange(0, 10);
    PositionSlider->SetValue(0);
    KeepThickEnoughToShow(PositionSlider);

    VolumeSlider = new wxSlider(ButtonPanel, ID_VOLUMESLIDER, 0, 0, 100, wxPoint(708, 1),
                                wxSize(18, 40), wxSL_VERTICAL | wxSL_INVERSE,
                                wxDefaultValidator, "WxSlider2");
    VolumeSlider->SetRange(0, 100);
    VolumeSlider->SetValue(0);
    GiveTheKnobItsTravel(VolumeSlider);
    KeepThickEnoughToShow(VolumeSlider);

    // Without a working back end the control is left uncreated; it then
    // refuses every file, which the playback rules expect.
    MediaCtrl = new wxMediaCtrl();
    if ( MediaCtrl->Create(ButtonPanel, ID_MEDIACTRL, wxEmptyString, wxPoint(412, 10),
                           wxSize(0, 0), 0, KivMediaBackendName(), wxDefaultValidator,
                           "mediaCtrl") )
    {
        MediaCtrl->Show(false);
        MediaCtrl->Enable(false);
        MediaCtrl->ShowPlayerControls(wxMEDIACTRLPLAYERCONTROLS_NONE);
    }
    else
    {
        // Not a child window: it is ours to delete.
        MediaCtrlOrphan.reset(MediaCtrl);
    }

    RandomCheckbox = new wxCheckBox(ButtonPanel, ID_RANDOMCHECKBOX, "Random", wxPoint(498, 11),
                                    wxSize(61, 16), 0, wxDefaultValidator, "RandomCheckbox");
    FindButton = new wxButton(ButtonPanel, ID_FINDBUTTON, "Find", wxPoint(409, 6),
                              wxSize(53, 25), 0, wxDefaultValidator, "FindButton");

    SearchPanel = new wxPanel(MainPanel, ID_SEARCHPANEL, wxPoint(18, 47), wxSize(712, 34),
                              wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    SearchPanel->Show(false);
    MainGridSizer->Add(SearchPanel, 0, wxALL, 5);

    SearchLabel = new wxStaticText(SearchPanel, ID_SEARCHLABEL, "Search for File : ",
                                   wxPoint(17, 8), wxDefaultSize, 0, "WxStaticText1");
    FindTextEdit = new wxTextCtrl(SearchPanel, ID_FINDTEXTEDIT, wxEmptyString, wxPoint(105, 5),
                                  wxSize(236, 22), wxTE_PROCESS_ENTER, wxDefaultValidator,
                                  "FindTextEdit");
    FindNextButton = new wxButton(SearchPanel, ID_FINDNEXTBUTTON, "Next", wxPoint(356, 7),
                                  wxSize(52, 19), 0, wxDefaultValidator, "FindNextButton");
    FindPrevButton = new wxButton(SearchPanel, ID_FINDPREVBUTTON, "Prev", wxPoint(420, 7),
                                  wxSize(52, 19), 0, wxDefaultValidator, "FindPrevButton");

    LibraryList = new KivLibraryList(MainPanel, ID_LIBRARYLIST, wxPoint(61, 91), wxSize(627, 165),
                                     wxLC_REPORT | wxLC_AUTOARRANGE | wxLC_EDIT_LABELS,
                                     wxDefaultValidator, "WxListCtrl1");
    // Each column goes in at position 0, so they end up in the reverse order:
    // Directory, Name, Path, Queue.
    LibraryList->InsertColumn(0, "Queue", wxLIST_FORMAT_LEFT, 47);
    LibraryList->InsertColumn(0, "Path", wxLIST_FORMAT_LEFT, 100);
    LibraryList->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 100);
    LibraryList->InsertColumn(0, "Directory", wxLIST_FORMAT_LEFT, 100);
    MainGridSizer->Add(LibraryList, 1, wxEXPAND | wxALL, 5);

    PlayTimer = new wxTimer();
    PlayTimer->SetOwner(this, ID_PLAYTIMER);

    AddMenu = new wxMenu(wxEmptyString, 0);
    AddMenu->Append(ID_MNU_ADDFILES, "Add Files", wxEmptyString, wxITEM_NORMAL);
    AddMenu->Append(ID_MNU_ADDFOLDER, "Add Folder", wxEmptyString, wxITEM_NORMAL);

    PlayMenu = new wxMenu(wxEmptyString, 0);
    PlayMenu->Append(ID_MNU_PLAYPAUSE, "Play/Pause", wxEmptyString, wxITEM_NORMAL);
    PlayMenu->Append(ID_MNU_STOP, "Stop", wxEmptyString, wxITEM_NORMAL);
    PlayMenu->Append(ID_MNU_NEXT, "Next", wxEmptyString, wxITEM_NORMAL);
    PlayMenu->Append(ID_MNU_PREVIOUS, "Previous", wxEmptyString, wxITEM_NORMAL);
    PlayMenu->Append(ID_MNU_PLAY_ADDFOLDER, "Add Folder", wxEmptyString, wxITEM_NORMAL);
    PlayMenu->Append(ID_MNU_PLAY_SAVEPLAYLIST, "Save Playlist", wxEmptyString, wxITEM_NORMAL);
    PlayMenu->Append(ID_MNU_PLAY_LOADPLAYLIST, "Load Playlist", wxEmptyString, wxITEM_NORMAL);

    PlaylistMenu = new wxMenu(wxEmptyString, 0);
    PlaylistMenu->Append(ID_MNU_LOADPLAYLIST, "Load Playlist", wxEmptyString, wxITEM_NORMAL);
    PlaylistMenu->Append(ID_MNU_SAVEPLAYLIST, "Save Playlist", wxEmptyString, wxITEM_NORMAL);

    FitTextToFont(ButtonPanel);
    FitTextToFont(SearchPanel);
    MakeRoomForGrownRows(MainPanel, SearchPanel, 5);

    SetTitle("VEMO");
    SetIcon(wxIcon(IconXpm));

    GetSizer()->Layout();
    GetSizer()->Fit(this);
    GetSizer()->SetSizeHints(this);
    Center(wxBOTH);

    MainGridSizer->AddGrowableRow(2, 1);
    MainGridSizer->AddGrowableCol(0, 1);

    PreviousButton->SetBitmapHover(wxBitmap(PreviousHoverXpm));
    PreviousButton->SetBitmapSelected(wxBitmap(PreviousSelectedXpm));
    PlayButton->SetBitmapHover(wxBitmap(PlayHoverXpm));
    PlayButton->SetBitmapSelected(wxBitmap(PlaySelectedXpm));
    StopButton->SetBitmapHover(wxBitmap(StopHoverXpm));
    StopButton->SetBitmapSelected(wxBitmap(StopSelectedXpm));
    NextButton->SetBitmapHover(wxBitmap(NextHoverXpm));
    NextButton->SetBitmapSelected(wxBitmap(NextSelectedXpm));
}

void KivDlg::SetPlayFaces()
{
    PlayButton->SetBitmapLabel(wxBitmap(PlayLabelXpm));
    PlayButton->SetBitmapHover(wxBitmap(PlayHoverXpm));
    PlayButton->SetBitmapSelected(wxBitmap(PlaySelectedXpm));
}

void KivDlg::SetPauseFaces()
{
    PlayButton->SetBitmapLabel(wxBitmap(PauseLabelXpm));
    PlayButton->SetBitmapHover(wxBitmap(PauseHoverXpm));
    PlayButton->SetBitmapSelected(wxBitmap(PauseSelectedXpm));
}
