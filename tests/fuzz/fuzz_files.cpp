// Feeds arbitrary bytes to the text files' readers: the line reader over a
// real file against the in-memory splitter, the Random line parser and the
// playlist header test, and checks that every line's bytes survive the
// conversion to wxString and back.

#include "player/files/KivLineReader.h"
#include "player/files/KivPlaylistFile.h"
#include "player/files/KivSettingsFile.h"
#include "player/files/KivText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
std::string g_path;

void Check(bool ok, const char* what)
{
    if (!ok)
    {
        std::fprintf(stderr, "fuzz_files: %s\n", what);
        std::abort();
    }
}

std::string Bytes(const wxString& text)
{
    const wxCharBuffer b = KivToBytes(text);
    return std::string(b.data(), b.length());
}

void CheckRandomLine(const std::string& bytes)
{
    const wxString line = KivFromBytes(bytes.data(), bytes.size());
    bool random = false;
    const bool parsed = KivParseRandomLine(line, random);
    bool again = true;
    Check(KivParseRandomLine(line, again) == parsed, "parse is not repeatable");
    if (parsed)
        Check(again == random, "parse result depends on the old value");
    else
        Check(again, "a line without a number changed the value");

    // Against the C library where it is defined: no more digits than an int holds.
    size_t digits = 0;
    for (char c : bytes)
        digits += c >= '0' && c <= '9';
    if (digits <= 9)
    {
        const std::string z(bytes.c_str()); // up to the first NUL, as scanf sees it
        int value = 0;
        bool zRandom = false;
        const bool zParsed = KivParseRandomLine(KivFromBytes(z.data(), z.size()), zRandom);
        const bool scanned = std::sscanf(z.c_str(), "%d", &value) == 1;
        Check(scanned == zParsed, "parse disagrees with sscanf on a number");
        if (scanned)
            Check(zRandom == (value != 0), "parse disagrees with sscanf on the value");
    }
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* tmp = std::getenv("TMPDIR");
    g_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_files." + std::to_string(getpid());
    std::atexit([] { std::remove(g_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);

    const wxString whole = KivFromBytes(bytes, size);
    Check(Bytes(whole) == std::string(bytes, size), "input does not survive the round trip");
    Check(whole.length() <= size, "more characters than bytes");

    std::vector<std::string> split;
    KivSplitLines(bytes, size, [&](const char* p, size_t n) { split.emplace_back(p, n); });

    FILE* f = std::fopen(g_path.c_str(), "wb");
    Check(f != nullptr, "cannot write the temporary file");
    Check(std::fwrite(bytes, 1, size, f) == size, "short write of the temporary file");
    std::fclose(f);

    KivLineReader reader(KivFromBytes(g_path.data(), g_path.size()));
    std::vector<std::string> read;
    wxString line;
    while (reader.Next(line))
    {
        const std::string b = Bytes(line);
        Check(b.find('\n') == std::string::npos, "a line holds a line feed");
        read.push_back(b);
        if (read.size() == 1)
            CheckRandomLine(b);
        Check(KivIsPlaylistHeader(line) == (b == KivPlaylistHeader), "header test is not exact");
    }
    Check(read == split, "file reader and splitter disagree");
    Check(!reader.Next(line), "reader yields after its end");

    // The lines are the input with the line ends taken out.
    std::string joined;
    for (size_t i = 0; i < split.size(); ++i)
        joined += split[i];
    size_t removed = 0;
    for (size_t i = 0; i < size; ++i)
        removed += bytes[i] == '\n' || (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n');
    Check(joined.size() + removed == size, "line bytes do not add up");
    return 0;
}
