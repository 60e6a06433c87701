// The rules that need no window: how a path becomes a row's cells, the play
// order, queue numbers, search matching and the duplicate index.
#include "player/rules/KivLibraryIndex.h"
#include "player/rules/KivPathRules.h"
#include "player/rules/KivPlayRules.h"
#include "player/rules/KivSearchRules.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace
{
// One path with the answers of two different rules. The cut fields belong to KivCutDirectory and
// KivCutName, which work on the text as it stands; the file fields belong to KivFileNameCells.
// They part where a path is unusual: without a dot the cut name is empty while the file name is
// "track".
struct PathCase
{
    const char* label;
    const char* path;
    // The text between the last two separators. In "/music//Album//b.mp3" those two are adjacent,
    // so the result is empty, while the other rule gives "Album".
    const char* cutDirectory;
    // The text after the last separator up to the last dot, so "a.b.mp3" gives "a.b" and ".hidden"
    // gives nothing.
    const char* cutName;
    const char* fileDirectory;
    const char* fileName;
    // The path as the row keeps it; doubled separators are folded into one, the rest is unchanged.
    const char* filePath;
};

// sep is "/" here: the rules take it from wxFileName.
const PathCase kPathCases[] = {
    {"ordinary", "/music/Album/01 Song.mp3", "Album", "01 Song", "Album", "01 Song", "/music/Album/01 Song.mp3"},
    {"dotted folder", "/music/Vol.2/a.b.mp3", "Vol.2", "a.b", "Vol.2", "a.b", "/music/Vol.2/a.b.mp3"},
    {"file in the root", "/x.mp3", "", "x", "", "x", "/x.mp3"},
    {"no dot", "/music/Album/track", "Album", "", "Album", "track", "/music/Album/track"},
    {"only a leading dot", "/music/Album/.hidden", "Album", "", "Album", ".hidden", "/music/Album/.hidden"},
    {"hidden mp3", "/music/Album/.a.mp3", "Album", ".a", "Album", ".a", "/music/Album/.a.mp3"},
    {"doubled separator", "/music//Album//b.mp3", "", "b", "Album", "b", "/music/Album/b.mp3"},
    {"no separator", "song.mp3", "", "song", "", "song", "song.mp3"},
    {"backslash is no separator", "/m/a\\b.mp3", "m", "a\\b", "m", "a\\b", "/m/a\\b.mp3"},
};
}

// Both rules run over the same path, so a change that makes one behave like the other shows up in
// the rows where their answers differ.
TEST(PathRules, CuttingAndFileNameRules)
{
    for ( const PathCase& c : kPathCases )
    {
        SCOPED_TRACE(c.label);
        const wxString path = wxString::FromUTF8(c.path);
        EXPECT_EQ(KivCutDirectory(path), wxString::FromUTF8(c.cutDirectory));
        EXPECT_EQ(KivCutName(path), wxString::FromUTF8(c.cutName));
        const KivRowCells cells = KivFileNameCells(path);
        EXPECT_EQ(cells.directory, wxString::FromUTF8(c.fileDirectory));
        EXPECT_EQ(cells.name, wxString::FromUTF8(c.fileName));
        EXPECT_EQ(cells.path, wxString::FromUTF8(c.filePath));
    }
}

TEST(PlayRules, FollowingAndPrecedingRows)
{
    // The following row is (current + 1) modulo count: 5 of 5 gives 6 mod 5 = 1, and 9 of 3 gives
    // 10 mod 3 = 1. A current of -1 therefore starts at row 0. Going back from -1 or 0 wraps to
    // the last row, and with a single row both directions stay on 0.
    struct { int current, count, following, preceding; } cases[] = {
        {-1, 5, 0, 4}, {0, 5, 1, 4}, {3, 5, 4, 2}, {4, 5, 0, 3},
        {5, 5, 1, 4},   // one past the end after deletions
        {9, 3, 1, 2},
        {-1, 1, 0, 0}, {0, 1, 0, 0},
    };
    for ( const auto& c : cases )
    {
        SCOPED_TRACE(testing::Message() << "current " << c.current << " of " << c.count);
        EXPECT_EQ(KivFollowingRow(c.current, c.count), c.following);
        EXPECT_EQ(KivPrecedingRow(c.current, c.count), c.preceding);
    }
}

TEST(PlayRules, RandomRowReachesEveryRowUniformly)
{
    // A fixed seed makes the draws the same on each run, so the thresholds below cannot fail by
    // chance now and then.
    std::mt19937 engine(12345);
    for ( int count : {1, 2, 3, 8, 10, 128} )
    {
        std::vector<int> hits(count, 0);
        // Scaling the draws by count keeps the expected hits at 400 a row. The standard deviation
        // is then below 20, so the limit of 250 lies more than seven deviations under the mean.
        const int draws = 400 * count;
        for ( int i = 0; i < draws; ++i )
        {
            const int row = KivRandomRow(engine, count);
            // Fatal checks, because row is used as an index into hits right after them.
            ASSERT_GE(row, 0);
            ASSERT_LT(row, count);
            ++hits[row];
        }
        for ( int row = 0; row < count; ++row )
        {
            // Uniform: each row near 400 draws; far below would mean a biased rule.
            EXPECT_GT(hits[row], 250) << "row " << row << " of " << count;
        }
    }
}

TEST(PlayRules, RefusedRowsKnowWhenEveryRowIsIn)
{
    struct Case { const char* label; int rows; std::vector<int> added; int count; };
    // Count is the number of different rows inside the list. {1, 1, 1, 2, 1} gives 2, and {-1, 2,
    // 7, 1} with two rows gives 1, since valid rows are 0 and 1. With no rows at all, 0 of 0
    // counts as every row being in.
    const Case cases[] = {
        {"none added", 3, {}, 0},
        {"in order", 3, {0, 1, 2}, 3},
        {"out of order", 4, {3, 0, 2, 1}, 4},
        {"a row twice", 2, {0, 0}, 1},
        {"the same row again and again", 3, {1, 1, 1, 2, 1}, 2},
        {"rows outside the list", 2, {-1, 2, 7, 1}, 1},
        {"no rows at all", 0, {0}, 0},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        KivRefusedRows refused;
        refused.Start(c.rows);
        std::set<int> added;
        for ( int row : c.added )
        {
            refused.Add(row);
            // The set is the model to compare with: it drops rows outside the list here and
            // repeats by its nature, as Add is expected to do.
            if ( row >= 0 && row < c.rows )
                added.insert(row);
            // Runs from one before the first row to one past the last, so both outer neighbours
            // are asked for after each Add and must be reported as not contained.
            for ( int r = -1; r <= c.rows; ++r )
                EXPECT_EQ(refused.Contains(r), added.count(r) == 1) << "row " << r;
        }
        EXPECT_EQ(refused.Count(), c.count);
        EXPECT_EQ(refused.All(), c.count == c.rows);
        // Starting again forgets the last run.
        refused.Start(c.rows);
        EXPECT_EQ(refused.Count(), 0);
        // Directly after Start nothing is refused, so All can hold just for an empty list.
        EXPECT_EQ(refused.All(), c.rows == 0);
    }
}

TEST(PlayRules, RandomOtherIsUniformOverTheRowsNotRefused)
{
    std::mt19937 engine(4321);
    struct Case { int rows; std::vector<int> refused; };
    const Case cases[] = {
        {2, {0}}, {2, {1}}, {3, {2, 0}}, {5, {}}, {10, {9, 3, 4, 0}}, {10, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.refused.size() << " refused");
        KivRefusedRows refused;
        refused.Start(c.rows);
        for ( int row : c.refused )
            refused.Add(row);
        // The refused lists above have no repeats and no rows outside the range, so their size is
        // the number of rows taken away. For 10 rows with 4 refused, 6 are left and 2400 draws are
        // made.
        const int left = c.rows - int(c.refused.size());
        std::vector<int> hits(c.rows, 0);
        const int draws = 400 * left;
        for ( int i = 0; i < draws; ++i )
        {
            const int row = refused.RandomOther(engine);
            ASSERT_GE(row, 0);
            ASSERT_LT(row, c.rows);
            // Drawing must not refuse the row by itself; the caller does that with Add. The set
            // thus stays the same over all draws, and the last case gets row 9 each time.
            ASSERT_FALSE(refused.Contains(row)) << row;
            ++hits[row];
        }
        for ( int row = 0; row < c.rows; ++row )
        {
            // Refused rows are left out here because the loop above has already failed if one of
            // them was drawn.
            if ( !refused.Contains(row) )
            {
                EXPECT_GT(hits[row], 250) << "row " << row;
            }
        }
    }
}

TEST(PlayRules, RandomOtherRefusedInTurnReachesEveryRowOnce)
{
    // A run in which every random choice is refused too: each row once.
    std::mt19937 engine(99);
    for ( int rows : {1, 2, 7, 1000} )
    {
        SCOPED_TRACE(rows);
        KivRefusedRows refused;
        refused.Start(rows);
        // One row is refused before the first draw. With a single row that is row 0, All holds at
        // once and the loop is not entered.
        refused.Add(rows / 2);
        std::set<int> seen{rows / 2};
        while ( !refused.All() )
        {
            const int row = refused.RandomOther(engine);
            // Has to be fatal: adding a row a second time does not raise the count, so a chooser
            // that kept repeating itself would keep this loop running forever.
            ASSERT_TRUE(seen.insert(row).second) << "row " << row << " chosen again";
            refused.Add(row);
        }
        EXPECT_EQ(seen.size(), size_t(rows));
        // With nothing left to choose the answer is -1, which a caller has to test before using it
        // as a row.
        EXPECT_EQ(refused.RandomOther(engine), -1);
    }
}

// The last step goes from "1" to an empty cell and not to "0", and an empty cell stays empty. "12"
// shows that the text is counted down as a number, not digit by digit.
TEST(PlayRules, QueueCellCountsDown)
{
    EXPECT_EQ(KivCountDownQueueCell("3"), "2");
    EXPECT_EQ(KivCountDownQueueCell("1"), "");
    EXPECT_EQ(KivCountDownQueueCell(""), "");
    EXPECT_EQ(KivCountDownQueueCell("12"), "11");
}

TEST(SearchRules, Matching)
{
    // Letters are folded for ASCII alone, so the capital \xC3\x89 does not find the small
    // \xC3\xA9. "gold 01" would match if the two cells were joined with a space; it must not, as
    // each cell is searched on its own.
    struct { const char* label; const char* text; bool matches; } cases[] = {
        {"small finds small", "song", true},
        {"capitals find small letters", "SONG", true},
        {"small letters find capitals", "abba", true},
        {"found in the directory", "gold", true},
        {"accented capital does not find its small form", "\xC3\x89T\xC3\x89", false},
        {"accented small finds itself", "\xC3\xA9t\xC3\xA9", true},
        {"empty text matches", "", true},
        {"text across the two cells", "gold 01", false},
        {"spaces count", "gold ", false},
        {"a space inside a cell", "song \xC3\xA9", true},
        {"not there", "xyz", false},
    };
    const wxString directory = wxString::FromUTF8("ABBA Gold");
    const wxString name = wxString::FromUTF8("01 Song \xC3\xA9t\xC3\xA9");
    for ( const auto& c : cases )
    {
        SCOPED_TRACE(c.label);
        // The search text is folded by the caller, while directory and name are handed over
        // unfolded; KivRowMatches has to deal with the capitals in the cells itself.
        EXPECT_EQ(KivRowMatches(KivFoldAsciiCase(wxString::FromUTF8(c.text)), directory, name), c.matches);
    }
}

namespace
{
// The duplicate test as the list control answers it, one row at a time:
// a row with the same label, letters compared as wxString::Upper does, and
// exactly the same path.
bool PlainIsListed(const std::vector<std::pair<wxString, wxString>>& rows,
                   const wxString& directory, const wxString& path)
{
    for ( const auto& row : rows )
    {
        // Only the label ignores case. "/a" and "/A" remain two different paths under the same
        // label.
        if ( row.first.Upper() == directory.Upper() && row.second == path )
            return true;
    }
    return false;
}
}

TEST(LibraryIndex, AgreesWithRowByRowTestOnCollidingRows)
{
    std::mt19937 engine(7);
    // Chosen to collide. Labels differ by case alone, and some pairs give the same text when label
    // and path are simply joined: "" with "a/ab" and "a" with "/ab" both make "a/ab", yet they are
    // different rows.
    const std::vector<wxString> labels = {"", "a", "A", "ab", "aB", "Ab", wxString::FromUTF8("\xC3\xA9"),
                                          wxString::FromUTF8("\xC3\x89"), "1:a", "1"};
    const std::vector<wxString> paths = {"", "/a", "/A", "/ab", "1:a", "a/ab", ":", "/x/y"};
    auto pick = [&](const std::vector<wxString>& from) {
        // The distribution includes its upper bound, hence size() - 1.
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(engine)];
    };
    for ( int round = 0; round < 50; ++round )
    {
        // The plain list and the index start empty together and must receive the same rows from
        // here on. There are 80 possible pairs for 30 picks, so repeats do turn up.
        std::vector<std::pair<wxString, wxString>> rows;
        KivLibraryIndex index;
        for ( int i = 0; i < 30; ++i )
        {
            // Within one declaration d is initialised before p, so the order of the two draws is
            // fixed and the run can be repeated.
            const wxString d = pick(labels), p = pick(paths);
            ASSERT_EQ(index.Contains(d, p), PlainIsListed(rows, d, p)) << d << " " << p;
            // Rows come in with and without the test, as the settings file does.
            if ( i % 3 == 0 )
            {
                rows.emplace_back(d, p);
                // Add takes the row without testing it, so the index may hold the same row more
                // than once and must still answer correctly afterwards.
                index.Add(d.wc_str(), d.length(), p.wc_str(), p.length());
            }
            else if ( i % 3 == 1 || !index.Contains(d, p) )
            {
                // Insert tests and adds in one step and returns whether the row was new. When i %
                // 3 is 1 it is called even for a listed row and must return false; when i % 3 is 2
                // it is reached only after Contains said no.
                ASSERT_EQ(index.Insert(d, p), !PlainIsListed(rows, d, p)) << d << " " << p;
                // The plain list has not changed since the check above, so it grows under the same
                // condition under which Insert reported a new row.
                if ( !PlainIsListed(rows, d, p) )
                    rows.emplace_back(d, p);
            }
        }
    }
}
