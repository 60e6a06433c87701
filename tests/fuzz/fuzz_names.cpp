// Feeds arbitrary bytes, one name a line, to the order of names in a
// folder: names come from the disk as any bytes, and whatever they are the
// order must be strict and total, and a folder's sorter must agree with it.

#include "player/files/KivNameOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
void Check(bool ok, const char* what)
{
    if (!ok)
    {
        std::fprintf(stderr, "fuzz_names: %s\n", what);
        std::abort();
    }
}

// Enough names for every kind of triple; few enough that all of them stay
// quick.
const size_t MaxNames = 24;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> names;
    for (size_t at = 0; at <= input.size() && names.size() < MaxNames;)
    {
        size_t end = input.find('\n', at);
        if (end == std::string::npos)
            end = input.size();
        names.push_back(input.substr(at, end - at));
        at = end + 1;
    }

    const size_t n = names.size();
    std::vector<std::vector<char>> less(n, std::vector<char>(n));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            less[i][j] = KivNameLess(names[i], names[j]);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
        {
            if (names[i] == names[j])
                Check(!less[i][j], "a name comes before itself");
            else
                Check(less[i][j] != less[j][i], "two names not in one order");
            for (size_t k = 0; less[i][j] && k < n; ++k)
                Check(!less[j][k] || less[i][k], "the order is not transitive");
        }

    // The sorter takes names ended by NULs; a name with a NUL inside would
    // be two, so those are cut there for this part.
    std::vector<std::string> plain;
    std::string joined;
    for (const std::string& name : names)
    {
        plain.push_back(name.substr(0, name.find('\0')));
        joined.append(plain.back()).push_back('\0');
    }
    std::sort(plain.begin(), plain.end(), KivNameLess);
    std::string expected;
    for (const std::string& name : plain)
        expected.append(name).push_back('\0');
    KivNameSorter sorter;
    sorter.Sort(joined);
    Check(joined == expected, "the sorter and the order disagree");
    return 0;
}
