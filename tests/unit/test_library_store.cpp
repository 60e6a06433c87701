// The rows the library list holds: every cell reads back as it was written,
// whichever rule made it, through appends, edits and removals; and the
// bounded form in which cells are drawn.
#include "player/files/KivText.h"
#include "player/rules/KivDisplayText.h"
#include "player/rules/KivLibraryStore.h"
#include "player/rules/KivPathRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace
{
using Cells = std::array<wxString, 4>;

// Reads one row through both accessors, Cell and Span, and returns what Cell gave for the caller
// to compare. A disagreement is reported with EXPECT, so the remaining columns are still read.
Cells CellsOf(const KivLibraryStore& store, size_t row)
{
    Cells cells;
    for ( int column = 0; column < KivLibraryStore::COLUMNS; ++column )
    {
        cells[column] = store.Cell(row, column);
        const KivTextSpan span = store.Span(row, column);
        // A span is the cell's text where the store keeps it as text.
        if ( column != KivLibraryStore::COL_QUEUE || span.length != 0 )
        {
            // An empty span in the queue column passes whatever Cell returned, but one with any
            // length must match it. The other three columns must match even when they are empty.
            EXPECT_EQ(wxString(span.data, span.length), cells[column]) << "column " << column;
        }
    }
    return cells;
}

// Compares the whole store with the model. The count is asserted first because the loop indexes
// the store by the model's rows, and a shorter store would otherwise be read past its end.
void ExpectSame(const KivLibraryStore& store, const std::vector<Cells>& model)
{
    ASSERT_EQ(store.Count(), model.size());
    for ( size_t row = 0; row < model.size(); ++row )
    {
        const Cells cells = CellsOf(store, row);
        for ( int column = 0; column < KivLibraryStore::COLUMNS; ++column )
            ASSERT_EQ(cells[column], model[row][column]) << "row " << row << " column " << column;
    }
}

std::string Bytes(const wxString& text)
{
    // The length goes along with the pointer: built from the pointer alone, the string would stop
    // at the first NUL and "/nul/a\0b.mp3" would shrink to "/nul/a".
    const wxCharBuffer bytes = KivToBytes(text);
    return std::string(bytes.data(), bytes.length());
}

wxString Escaped(const char* bytes)
{
    // strlen ends the input at the first NUL, so a sample that holds one has to be built another
    // way, as the last path below is.
    return KivFromBytes(bytes, strlen(bytes));
}

// Paths of every kind the two rules treat differently, and text that is no
// path at all.
std::vector<wxString> SamplePaths()
{
    // The last sample passes its length, 12, because the NUL after "/nul/a" would otherwise end
    // the text there.
    return {
        "/music/Album/01 Song.mp3", "/music/Vol.2/a.b.mp3", "/x.mp3", "/music/Album/track",
        "/music/Album/.hidden", "/music/Album/.a.mp3", "/music//Album//b.mp3", "song.mp3",
        "/m/a\\b.mp3", "", "/", "//", ".", "/music/Album/", "a/b", Escaped("/m/\xff\xfe/\x80.mp3"),
        wxString::FromUTF8("/m\xc3\xbcsik/\xe2\x82\xac uro.mp3"), wxString(L"/nul/a\0b.mp3", 12),
    };
}
}

TEST(LibraryStore, CellsReadBackWhicheverRuleMadeThem)
{
    for ( const wxString& path : SamplePaths() )
    {
        SCOPED_TRACE(Bytes(path));
        const KivRowCells byName = KivFileNameCells(path);
        // The four rows share one path but relate to it differently: cut by one rule, cut by the
        // other, text that has nothing to do with the path, and the whole path in each of the
        // three cells. A store that worked out directory or name from the path would have to tell
        // these apart to read back right.
        const std::vector<Cells> rows = {
            {KivCutDirectory(path), KivCutName(path), path, ""},
            {byName.directory, byName.name, byName.path, ""},
            {"Edited label", "", path, ""},
            {path, path, path, ""},
        };
        KivLibraryStore store;
        for ( const Cells& row : rows )
            store.Append(row[0], row[1], row[2]);
        // Checked once all four rows are in, so an append that disturbed an earlier row shows up
        // as well.
        ExpectSame(store, rows);
    }
}

TEST(LibraryStore, QueueCellsKeepTheirText)
{
    // Many of these look like numbers but would not survive being turned into one and back: "007"
    // would return as "7", "+3" as "3" and " 4" as "4". "2147483648" is one more than a signed
    // 32-bit integer can hold, while the entry before it just fits.
    const char* const texts[] = {"", "1", "9", "12", "2147483647", "2147483648", "007", "0", "-1",
                                 "+3", " 4", "4 ", "x", "99999999999"};
    KivLibraryStore store;
    std::vector<Cells> model;
    for ( const char* text : texts )
    {
        store.Append("d", "n", "/d/n.mp3");
        // Append takes no queue text, so the cell is filled by a separate edit of the row just
        // added, at Count() - 1.
        store.SetCell(store.Count() - 1, KivLibraryStore::COL_QUEUE, text);
        model.push_back({"d", "n", "/d/n.mp3", text});
    }
    ExpectSame(store, model);
    // And back to empty, or from odd text to a number.
    store.SetCell(5, KivLibraryStore::COL_QUEUE, "");
    // Row 6 held "007", and row 5, emptied above, held "2147483648", so both edits replace text
    // that a 32-bit integer could not give back.
    store.SetCell(6, KivLibraryStore::COL_QUEUE, "3");
    model[5][3] = "";
    model[6][3] = "3";
    ExpectSame(store, model);
}

TEST(LibraryStore, RowsAndColumnsItLacksReadEmptyAndIgnoreWrites)
{
    KivLibraryStore store;
    store.Append("d", "n", "/d/n.mp3");
    EXPECT_EQ(store.Cell(1, KivLibraryStore::COL_PATH), "");
    EXPECT_EQ(store.Cell(0, 4), "");
    EXPECT_EQ(store.Cell(0, -1), "");
    EXPECT_EQ(store.Span(7, KivLibraryStore::COL_PATH).length, 0u);
    store.SetCell(1, KivLibraryStore::COL_DIRECTORY, "x");
    store.SetCell(0, 9, "x");
    store.RemoveAt(3);
    // Row numbers are signed here, so -1 has to be passed over just as 5 and 6 are, which lie past
    // the only row, 0.
    store.Remove({-1, 5, 6});
    ExpectSame(store, {{"d", "n", "/d/n.mp3", ""}});
}

// The model is a plain vector of the four texts; the same random edits go to
// both and every cell must agree after each one.
TEST(LibraryStore, RandomEditsMatchAPlainTableOfCells)
{
    const std::vector<wxString> paths = SamplePaths();
    const std::vector<wxString> labels = {"", "Album", "ALBUM", "Renamed", "/", Escaped("\xe9t\xe9")};
    std::mt19937 engine(12);
    // The seed is fixed and the standard defines this engine's sequence, so plain modulo gives the
    // same steps on each run and a failing step can be reached again. n must not be zero.
    auto pick = [&engine](size_t n) { return static_cast<size_t>(engine() % n); };
    KivLibraryStore store;
    std::vector<Cells> model;
    for ( int step = 0; step < 3000; ++step )
    {
        SCOPED_TRACE(step);
        const size_t what = pick(10);
        // Of ten draws, 0 to 3 append, 4 to 6 edit a cell, 7 and 8 remove several rows, and 9
        // removes one. An empty model appends whatever was drawn, which keeps the later
        // pick(model.size()) from dividing by zero.
        if ( what < 4 || model.empty() )
        {
            const wxString& path = paths[pick(paths.size())];
            Cells row;
            if ( what % 2 == 0 )
                row = {KivCutDirectory(path), KivCutName(path), path, ""};
            else
            {
                const KivRowCells cells = KivFileNameCells(path);
                row = {cells.directory, cells.name, cells.path, ""};
            }
            // Append returns the index of the new row, which equals the model's size only until
            // the row is pushed below.
            EXPECT_EQ(store.Append(row[0], row[1], row[2]), model.size());
            model.push_back(row);
        }
        else if ( what < 7 )
        {
            const size_t row = pick(model.size());
            const int column = static_cast<int>(pick(4));
            wxString text;
            if ( column == KivLibraryStore::COL_QUEUE )
                text = pick(3) == 0 ? wxString() : wxString::Format("%d", static_cast<int>(pick(40)));
            else if ( column == KivLibraryStore::COL_PATH )
                text = paths[pick(paths.size())];
            else
                text = pick(2) ? labels[pick(labels.size())]
                               : (column == 0 ? KivCutDirectory(model[row][2]) : KivCutName(model[row][2]));
            store.SetCell(row, column, text);
            model[row][column] = text;
        }
        else if ( what < 9 )
        {
            // Each row has one chance in three of going. The list comes out ascending and without
            // duplicates, and it may be empty.
            std::vector<long> gone;
            for ( size_t row = 0; row < model.size(); ++row )
                if ( pick(3) == 0 )
                    gone.push_back(static_cast<long>(row));
            store.Remove(gone);
            // Erasing from the back keeps the smaller indices valid: with rows 1 and 3 to go,
            // erasing 1 first would move row 3 to 2.
            for ( auto it = gone.rbegin(); it != gone.rend(); ++it )
                model.erase(model.begin() + *it);
        }
        else
        {
            const size_t row = pick(model.size());
            store.RemoveAt(row);
            model.erase(model.begin() + static_cast<long>(row));
        }
        ExpectSame(store, model);
        // An ASSERT inside ExpectSame leaves only that helper. Without this check the loop would
        // go on with a store and a model that already differ, and bury the first wrong step.
        if ( HasFatalFailure() )
            return;
    }
    store.Clear();
    EXPECT_EQ(store.Count(), 0u);
}

namespace
{
// U+0000 to U+001F, in order.
wxString C0Controls()
{
    // Appended one character at a time because the first is NUL, at which a plain literal would
    // end.
    wxString all;
    for ( wchar_t c = 0; c < 0x20; ++c )
        all += wxUniChar(c);
    return all;
}
}

TEST(DisplayText, BoundedAndWithoutEscapes)
{
    const wxString replacement(wxUniChar(0xFFFD));
    const wxString ellipsis(wxUniChar(0x2026));
    struct Case
    {
        const char* what;
        wxString text;
        // Counts characters of the result, the ellipsis included. Eleven letters at limit 10 give
        // 5 from the start, the ellipsis and 4 from the end; limit 6 gives 3, the ellipsis and 2.
        size_t limit;
        wxString shown;
    };
    // Some literals are split after a hex escape because the escape takes in each hex digit that
    // follows: "\xffb" would be one escape, not a byte and the letter b.
    const Case cases[] = {
        {"short text as it is", "/music/Album/01 Song.mp3", 260, "/music/Album/01 Song.mp3"},
        {"empty", "", 260, ""},
        {"at the limit", "abcdefghij", 10, "abcdefghij"},
        {"one past: start and end", "abcdefghijk", 10, "abcde" + ellipsis + "hijk"},
        {"bytes that were not UTF-8", Escaped("a\xff" "b\x80"), 260, "a" + replacement + "b" + replacement},
        {"escapes cut too", Escaped("\xff" "bcdefghij\xfe"), 6, replacement + "bc" + ellipsis + "j" + replacement},
        {"real characters stay", wxString::FromUTF8("\xe2\x82\xac\xf4\x8f\xbf\xbf"), 260,
         wxString::FromUTF8("\xe2\x82\xac\xf4\x8f\xbf\xbf")},
        {"carriage return", "a\rb", 260, "a" + replacement + "b"},
        {"line feed and tab", "a\nb\tc", 260, "a" + replacement + "b" + replacement + "c"},
        {"NUL", wxString(L"a\0b", 3), 260, "a" + replacement + "b"},
        {"the last C0 control, then space", "\x1f ", 260, replacement + " "},
        {"every C0 control", C0Controls(), 260, wxString(wxUniChar(0xFFFD), 32)},
        {"controls cut like the rest", "\r" "bcdefghij\n", 6, replacement + "bc" + ellipsis + "j" + replacement},
    };
    for ( const Case& c : cases )
        EXPECT_EQ(KivDisplayText(c.text, c.limit), c.shown) << c.what;

    // Ten million characters come out as the limit's worth.
    std::wstring huge(10 * 1000 * 1000, L'x');
    // Marked ends show that the result keeps the real first and last characters, which a run of
    // equal letters could not tell.
    huge.front() = L'<';
    huge.back() = L'>';
    const wxString shown = KivDisplayText(huge.data(), huge.size());
    EXPECT_EQ(shown.length(), KivDisplayLimit);
    EXPECT_EQ(shown[0], '<');
    EXPECT_EQ(shown.Last(), '>');
    EXPECT_NE(shown.Find(ellipsis), wxNOT_FOUND);
}
