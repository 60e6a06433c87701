// The order of names within one folder: numbers by value, letters without
// regard to case, names that are no UTF-8, and a total order on random
// names checked against a plain reading of the rule.
#include "player/files/KivNameOrder.h"
#include "player/files/KivText.h"
#include "KivUnicodeCType.h"

#include <wx/string.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <random>
#include <string>
#include <vector>

namespace
{
struct Pair
{
    const char* label;
    std::string first;
    std::string second;
};

// Each pair in order; the rule must put first before second, and never the
// reverse. Many pairs are ones a byte order gets wrong. The unit tests run
// in the "C" locale, which lower-cases only ASCII: the pairs with accented
// capitals show that the order does not lean on the process's locale.
const Pair kPairs[] = {
    // Digit runs by value, of any length.
    {"by value", "Track 2", "Track 10"},
    {"by value, not by first digit", "9", "10"},
    {"past 64 bits", "18446744073709551615", "18446744073709551616"},
    {"past 64 bits, more digits", "99999999999999999999999999", "100000000000000000000000000"},
    {"long runs differing last", "x 123456789012345678901234567890 a", "x 123456789012345678901234567891 a"},
    {"numbers in the middle", "Disc 2 Track 10", "Disc 10 Track 2"},
    {"a number decides before the text after it", "2 z", "10 a"},
    // Leading zeros: equal value, shorter run first.
    {"equal value, shorter first", "1", "01"},
    {"equal value, shorter first, three", "01", "001"},
    {"zero", "0", "00"},
    {"zeros do not outweigh the value", "001", "2"},
    {"many zeros before a small number", "0000000000000000000000001", "2"},
    {"equal value decides before later runs", "1 b", "01 a"},
    // A digit run before a text run; only ASCII digits make numbers.
    {"digit run before text run", "1", "a"},
    {"digit run before punctuation with a lower byte", "5", "!"},
    {"digit run before a space", "9 x", " x"},
    {"a non-ASCII digit is text", "9", "\xd9\xa1"},
    {"non-ASCII digits compare as characters", "\xd9\xa1\xd9\xa0", "\xd9\xa2"},
    // Letter case.
    {"case ignored", "apple", "Banana"},
    {"case ignored, one letter", "a", "B"},
    {"case ignored within a run", "ABC", "abd"},
    {"letters lower-cased against punctuation", "_", "A"},
    // Prefixes.
    {"prefix first", "Track", "Track 1"},
    {"prefix within a text run", "abc", "abcd"},
    {"a text run that ends first", "a9", "a!"},
    {"a name that ends first", "Track 1", "Track 1 (live)"},
    {"the empty name first", "", "0"},
    // Non-ASCII letters, lower-cased.
    {"accented capital lower-cased", "\xc3\xa9" "a", "\xc3\x89" "b"},
    {"accented letter after ASCII letters", "z", "\xc3\xa9"},
    {"Greek capital lower-cased", "\xce\xb1", "\xce\xa9"},
    {"dotted capital I lower-cases to i", "ia", "\xc4\xb0" "b"},
    // A byte that is no UTF-8: its value as a code point, not lower-cased.
    {"stray 0xE9 sits beside the letter U+00E9", "\xc3\xa9", "\xe9"},
    {"stray 0xE9 among the letters", "\xe9", "\xc3\xaa"},
    {"stray 0xC9 is not lower-cased", "\xc9", "\xc3\xa9"},
    {"stray 0xC9 is not lower-cased, against the capital", "\xc9", "\xc3\x89"},
    {"stray 0xFF below the far planes", "\xff", "\xf0\x9d\x84\x9e"},
    {"stray byte after ASCII", "z", "\x80"},
    {"numbers after a stray byte", "\xff 2", "\xff 10"},
    {"a cut sequence is bytes", "\xe2\x82", "\xe2\x82\xac"},
    // Equal by the rules: by bytes.
    {"case only: by bytes", "A", "a"},
    {"case only, longer: by bytes", "Track 1.MP3", "Track 1.mp3"},
    {"accent case only: by bytes", "\xc3\x89", "\xc3\xa9"},
    {"stray byte and its letter: by bytes", "\xc3\x89", "\xe9"},
};

TEST(KivNameOrder, PairsInOrder)
{
    for ( const Pair& p : kPairs )
    {
        SCOPED_TRACE(p.label);
        EXPECT_TRUE(KivNameLess(p.first, p.second));
        EXPECT_FALSE(KivNameLess(p.second, p.first));
    }
}

TEST(KivNameOrder, NumbersOfAnyLength)
{
    const std::string nines(300, '9');
    const std::string power = "1" + std::string(300, '0');
    EXPECT_TRUE(KivNameLess(nines, power));
    EXPECT_TRUE(KivNameLess("a" + nines + "8", "a" + nines + "9"));
    EXPECT_TRUE(KivNameLess(std::string(300, '0') + "7", "8"));
    EXPECT_TRUE(KivNameLess("7", std::string(300, '0') + "7"));
    // A name of a million characters, for the counts in the key.
    const std::string huge(1000000, 'a');
    EXPECT_TRUE(KivNameLess(huge, huge + "a"));
    EXPECT_TRUE(KivNameLess(std::string(1000000, '1'), std::string(1000001, '1')));
}

// The rule read plainly, for comparison: the name cut into runs of code
// points, each run compared in turn. Lower-casing through wxString in a
// Unicode locale, a road apart from the one the player takes.
struct Run
{
    bool digits;
    std::u32string units; // lower-cased for text; stray bytes as their value
};

std::vector<Run> Runs(const std::string& name)
{
    std::vector<Run> runs;
    const wxString text = KivFromBytes(name.data(), name.size());
    for ( wxString::const_iterator it = text.begin(); it != text.end(); ++it )
    {
        const wxUint32 c = static_cast<wxUint32>((*it).GetValue());
        const bool digit = c >= '0' && c <= '9';
        if ( runs.empty() || runs.back().digits != digit )
            runs.push_back(Run{digit, std::u32string()});
        char32_t unit = c;
        if ( KivIsByteEscape(c) )
            unit = c - 0x100000;
        else if ( !digit )
            unit = static_cast<wxUint32>(wxString(*it).Lower()[0].GetValue());
        runs.back().units += unit;
    }
    return runs;
}

int Compare(const Run& a, const Run& b)
{
    if ( a.digits != b.digits )
        return a.digits ? -1 : 1;
    if ( a.digits )
    {
        const std::u32string va = a.units.substr(std::min(a.units.find_first_not_of(U'0'), a.units.size()));
        const std::u32string vb = b.units.substr(std::min(b.units.find_first_not_of(U'0'), b.units.size()));
        if ( va.size() != vb.size() )
            return va.size() < vb.size() ? -1 : 1;
        if ( va != vb )
            return va < vb ? -1 : 1;
    }
    else if ( a.units != b.units )
        return a.units < b.units ? -1 : 1;
    if ( a.units.size() != b.units.size() )
        return a.units.size() < b.units.size() ? -1 : 1;
    return 0;
}

bool PlainLess(const std::string& a, const std::string& b)
{
    const std::vector<Run> ra = Runs(a), rb = Runs(b);
    for ( size_t i = 0; i < ra.size() && i < rb.size(); ++i )
        if ( const int c = Compare(ra[i], rb[i]) )
            return c < 0;
    if ( ra.size() != rb.size() )
        return ra.size() < rb.size();
    return a < b; // std::string compares bytes unsigned
}


std::vector<std::string> RandomNames(unsigned seed, size_t count)
{
    static const char* const pieces[] = {
        "0", "00", "01", "1", "2", "9", "10", "007", "18446744073709551616", "a", "A", "b", "B",
        " ", "_", ".", "!", "\xc3\xa9", "\xc3\x89", "\xc3\xaa", "\xc9", "\xe9", "\xff", "\x80",
        "\xd9\xa1", "\xce\xa9", "\xce\xb1", "\xe2\x82", "z", "Track ", "mp3"};
    std::mt19937 engine(seed);
    std::uniform_int_distribution<size_t> piece(0, sizeof pieces / sizeof *pieces - 1), length(0, 4);
    std::vector<std::string> names;
    for ( size_t i = 0; i < count; ++i )
    {
        std::string name;
        for ( size_t n = length(engine); n > 0; --n )
            name += pieces[piece(engine)];
        names.push_back(name);
    }
    return names;
}
}

// On random names, some of them equal: a strict total order (irreflexive,
// one way round for any two different names, transitive), the same as the
// rule read plainly, and the sorter of a folder's names agrees with it.
TEST(KivNameOrder, TotalStrictOrderOnRandomNames)
{
    const std::vector<std::string> names = RandomNames(7, 160);
    const size_t n = names.size();
    std::vector<std::vector<char>> less(n, std::vector<char>(n));
    for ( size_t i = 0; i < n; ++i )
        for ( size_t j = 0; j < n; ++j )
            less[i][j] = KivNameLess(names[i], names[j]);

    size_t equal = 0;
    for ( size_t i = 0; i < n; ++i )
    {
        EXPECT_FALSE(less[i][i]) << names[i];
        for ( size_t j = i + 1; j < n; ++j )
        {
            if ( names[i] == names[j] )
            {
                ++equal;
                EXPECT_FALSE(less[i][j] || less[j][i]) << names[i];
            }
            else
                EXPECT_NE(less[i][j], less[j][i]) << names[i] << " | " << names[j];
        }
    }
    EXPECT_GT(equal, 0u) << "no equal names drawn: the case for them is not tried";
    size_t broken = 0;
    for ( size_t i = 0; i < n; ++i )
        for ( size_t j = 0; j < n; ++j )
            for ( size_t k = 0; less[i][j] && k < n; ++k )
                broken += less[j][k] && !less[i][k];
    EXPECT_EQ(broken, 0u) << "triples out of order";

    {
        KivUnicodeCType unicode;
        ASSERT_TRUE(unicode.Set()) << "no C.UTF-8 locale";
        for ( size_t i = 0; i < n; ++i )
            for ( size_t j = 0; j < n; ++j )
                EXPECT_EQ(static_cast<bool>(less[i][j]), PlainLess(names[i], names[j]))
                    << names[i] << " | " << names[j];
    }

    std::string joined;
    for ( const std::string& name : names )
        joined.append(name).push_back('\0');
    KivNameSorter sorter;
    sorter.Sort(joined);
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end(), KivNameLess);
    std::string expected;
    for ( const std::string& name : sorted )
        expected.append(name).push_back('\0');
    EXPECT_EQ(joined, expected);
}

// The sorter serves one folder after another with the same buffers.
TEST(KivNameOrder, SorterOverManyFolders)
{
    KivNameSorter sorter;
    struct Case
    {
        std::vector<std::string> listed;
        std::vector<std::string> sorted;
    };
    const Case cases[] = {
        {{}, {}},
        {{"only"}, {"only"}},
        {{"Track 10.mp3", "track 9.mp3", "Track 1.mp3", "Intro.mp3"},
         {"Intro.mp3", "Track 1.mp3", "track 9.mp3", "Track 10.mp3"}},
        {{"b", "", "a"}, {"", "a", "b"}},
        {{"Disc 10", "Disc 2", "disc 1", "Bonus"}, {"Bonus", "disc 1", "Disc 2", "Disc 10"}},
    };
    for ( const Case& c : cases )
    {
        std::string names, expected;
        for ( const std::string& name : c.listed )
            names.append(name).push_back('\0');
        for ( const std::string& name : c.sorted )
            expected.append(name).push_back('\0');
        sorter.Sort(names);
        EXPECT_EQ(names, expected);
    }
}
