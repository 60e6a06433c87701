#ifndef KIV_LIBRARY_LIST_H
#define KIV_LIBRARY_LIST_H

#include <wx/listctrl.h>

#include <vector>

#include "player/rules/KivLibraryStore.h"

// The library list: a report-mode list control that holds the library's rows
// itself and draws them on demand, so a row costs a few bytes of text rather
// than a generic list item with its measured cells. Rows change only through
// the functions below (and the control's own DeleteItem, DeleteAllItems and
// label editing, which keep the rows in step); the text drawn is a bounded
// form of each cell, while every read gets the cell whole. A click or a key
// that selects one row alone leaves it alone selected, also when the player
// has selected a row by itself.
class KivLibraryList : public wxListCtrl
{
public:
    KivLibraryList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                   long style, const wxValidator& validator = wxDefaultValidator,
                   const wxString& name = wxListCtrlNameStr);
    ~KivLibraryList() override;

    const KivLibraryStore& Store() const { return m_store; }

    // A cell's text, whole; empty for a row or column the list lacks.
    wxString Cell(long row, int column) const;

    // Appends a row (an empty Queue cell); returns its index. Selection,
    // focus and scroll position stay.
    long AppendRow(const wxString& directory, const wxString& name, const wxString& path);

    // Replaces a cell's text and redraws its row.
    void SetCell(long row, int column, const wxString& text);

    // Removes the rows named by ascending, distinct indices in one pass. The
    // rows left are unselected and nothing has the focus: the caller gives it.
    void RemoveRows(const std::vector<long>& sortedRows);

    // While one is alive, appended rows go to the store only; the control
    // learns the new count once, at its end, and repaints once.
    class Batch
    {
    public:
        explicit Batch(KivLibraryList* list);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        KivLibraryList* m_list;
    };

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    void SyncCount();
    void OnEndLabelEdit(wxListEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnDeleteItem(wxListEvent& event);
    void OnDeleteAllItems(wxListEvent& event);
    void OnRowsPress(wxMouseEvent& event);
    void OnRowsChar(wxKeyEvent& event);
    void ClearLoneSelectionAwayFromFocus();

    KivLibraryStore m_store;
    int m_batches = 0;
};

#endif
