#ifndef KIV_NAME_ORDER_H
#define KIV_NAME_ORDER_H

#include <cstddef>
#include <string>
#include <vector>

// The order in which Add Folder lists the names of one folder, so that an
// album of "1 ..." to "12 ..." plays as numbered whatever order the file
// system keeps. A name is split into runs of ASCII digits and runs of other
// characters, and two names are compared run by run:
// - two digit runs by their numeric value, of any length, and on an equal
//   value the shorter run first ("1" before "01");
// - a digit run before a text run;
// - two text runs by their lower-case form, character by character, a run
//   that is the other's beginning first;
// - a name whose runs all match the other's beginning first.
// Names equal by these rules ("a" and "A") come by their bytes, so the order
// is total and strict.
//
// A name is read as UTF-8 (as KivFromBytes reads it); a byte that is no part
// of a valid sequence compares as itself: its value is taken as a code
// point and is not lower-cased, so a stray 0xE9 sits beside "é" but a stray
// 0xC9 does not join "É" and "é". Letters are lower-cased by Unicode's simple
// mapping whatever the user's locale, so the order of a folder does not
// change with the language the program runs in.

// Appends the sort key of a name (its bytes) to key: two names compare as
// their keys do byte by byte, as std::string compares them. Each name has a
// key of its own, so equal keys mean equal names.
void KivAppendNameKey(const char* name, size_t length, std::string& key);

// Whether name a comes before name b.
bool KivNameLess(const std::string& a, const std::string& b);

// Sorts the names of one folder: held one after another in one string, each
// ended by a NUL, the way the folder walk collects them. Each name's key is
// made once; the buffers are kept from one folder to the next.
class KivNameSorter
{
public:
    void Sort(std::string& names);

private:
    struct Entry
    {
        size_t key;
        size_t keyLength;
        size_t name;
        size_t nameLength;
    };

    std::string m_keys;
    std::vector<Entry> m_entries;
    std::vector<wchar_t> m_text;
    std::string m_sorted;
};

#endif
