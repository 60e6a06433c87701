// The folder walk of Add Folder on real trees: wxDir's paths where wxDir is
// sound, in name order, regular files only, links followed without loops
// and not into the chosen folder, and folders it cannot read passed over.
#include "player/files/KivFolderWalk.h"
#include "player/files/KivText.h"

#include "KivWalkOrder.h"
#include "fixtures/KivFilesTestSupport.h"

#include <wx/dir.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using kivtest::Bytes;
using kivtest::FileNameConvGuard;
using kivtest::LogCapture;
using kivtest::TempDir;

namespace
{
void MakeFolder(const std::string& path)
{
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
}

void MakeFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    close(fd);
}

void MakeLink(const std::string& target, const std::string& path)
{
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

void MakeFifo(const std::string& path)
{
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}

// A bound Unix socket leaves a socket file behind.
void MakeSocket(const std::string& path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path) << path;
    path.copy(address.sun_path, path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    close(fd);
}

std::vector<std::string> Walk(const std::string& folder)
{
    std::vector<std::string> paths;
    for ( const wxString& path : KivFindMp3Files(KivFromBytes(folder.data(), folder.size())) )
        paths.push_back(Bytes(path));
    return paths;
}

std::vector<std::string> WxDirFiles(const std::string& folder, const wxString& pattern)
{
    wxArrayString files;
    wxDir::GetAllFiles(KivFromBytes(folder.data(), folder.size()), &files, pattern,
                       wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    std::vector<std::string> paths;
    for ( const wxString& file : files )
        paths.push_back(Bytes(file));
    return paths;
}

std::string NameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// Names built from pieces that trouble a walk: bytes that are no UTF-8, line
// breaks, spaces, dots, leading dots, and every letter case of the extension.
class RandomTree
{
public:
    explicit RandomTree(unsigned seed) : m_engine(seed) {}

    void Fill(const std::string& folder, int depth)
    {
        const int files = Pick(7);
        for ( int i = 0; i < files; ++i )
            MakeFile(folder + "/" + Name() + Extension());
        if ( depth == 0 )
            return;
        const int folders = Pick(4);
        for ( int i = 0; i < folders; ++i )
        {
            const std::string sub = folder + "/" + Name() + (Pick(4) == 0 ? ".mp3" : "");
            if ( mkdir(sub.c_str(), 0755) == 0 )
                Fill(sub, depth - 1);
        }
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_engine); }

    std::string Name()
    {
        static const char* const pieces[] = {"a", "Song", " ", ".", "\xff", "\xc3\xa9", "\xe2\x82",
                                             "\n", "\r", "mp3", "MP3", "-", "01", "\xf0\x9f\x8e\xb5"};
        std::string name = Pick(5) == 0 ? "." : "";
        const int count = 1 + Pick(4);
        for ( int i = 0; i < count; ++i )
            name += pieces[Pick(sizeof pieces / sizeof *pieces)];
        // Unique within the tree, so no name is asked for twice.
        return name + std::to_string(m_serial++);
    }

    std::string Extension()
    {
        static const char* const extensions[] = {".mp3", ".mp3", ".MP3", ".Mp3", ".mP3", ".mp3.txt",
                                                 ".txt", "", ".mp4", "mp3", ".mp3 ", ".MP3\n"};
        return extensions[Pick(sizeof extensions / sizeof *extensions)];
    }

    std::mt19937 m_engine;
    int m_serial = 0;
};
}

TEST(KivFolderWalk, Mp3Names)
{
    struct Case
    {
        const char* name;
        bool mp3;
    };
    const Case cases[] = {
        {"a.mp3", true}, {"B.MP3", true}, {"c.Mp3", true}, {"d.mP3", true},
        {".mp3", true}, // what wxDir's "*.mp3" takes once hidden files count
        {".hidden.mp3", true}, {"a.b.mp3", true}, {"x.mp3.mp3", true}, {"\xff.mp3", true},
        {"mp3", false}, {"amp3", false}, {".mp", false}, {"a.mp3.txt", false},
        {"a.mp3 ", false}, {"a.mp4", false}, {"a.mq3", false}, {"a,mp3", false},
        {"a.m\xd0" "3", false}, // 0xD0 is 'P' with the high bit: not a letter
        {"", false},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KivIsMp3Name(c.name, std::string(c.name).size()), c.mp3);
    }
}

// Where wxDir is sound (no links, regular files and folders only) the walk
// gives its paths, put in name order; the only other difference is the
// letter case of the extension, which wxDir's pattern counts.
TEST(KivFolderWalk, SameFilesAsWxDirInNameOrderOnRandomTrees)
{
    FileNameConvGuard conv;
    size_t total = 0, reordered = 0;
    for ( unsigned seed = 1; seed <= 25; ++seed )
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        TempDir dir;
        const std::string root = dir.Bytes("music");
        MakeFolder(root);
        RandomTree(seed).Fill(root, 4);

        const std::vector<std::string> walked = Walk(root);
        std::vector<std::string> listed;
        for ( const std::string& path : WxDirFiles(root, "*") )
            if ( KivIsMp3Name(NameOf(path).data(), NameOf(path).size()) )
                listed.push_back(path);
        EXPECT_EQ(walked, KivInWalkOrder(root, listed));
        total += walked.size();
        reordered += walked != listed;

        std::vector<std::string> lowerCase;
        for ( const std::string& path : walked )
            if ( path.compare(path.size() - 4, 4, ".mp3") == 0 )
                lowerCase.push_back(path);
        EXPECT_EQ(lowerCase, KivInWalkOrder(root, WxDirFiles(root, "*.mp3")));

        // The folder as the user may name it: wxDir writes every form alike.
        for ( const std::string& form : {root + "/", root + "//"} )
            EXPECT_EQ(Walk(form), walked) << form;
    }
    EXPECT_GT(total, 200u) << "the trees are too small to show anything";
    EXPECT_GT(reordered, 0u) << "the file system listed every tree in name order: no sort was seen";
}

TEST(KivFolderWalk, RegularFilesOnly)
{
    TempDir dir;
    const std::string root = dir.Bytes("music");
    MakeFolder(root);
    const std::string in = root + "/";
    MakeFile(in + "real.mp3");
    MakeFile(in + "B.MP3");
    MakeFile(in + ".mp3");
    MakeFile(in + "notes.txt");
    MakeFile(in + "mp3");
    MakeFifo(in + "fifo.mp3");
    MakeSocket(in + "socket.mp3");
    MakeLink("real.mp3", in + "to file.mp3");
    MakeLink("fifo.mp3", in + "to fifo.mp3");
    MakeLink("/dev/null", in + "device.mp3");
    MakeLink("nowhere.mp3", in + "dangling.mp3");
    MakeLink("looping.mp3", in + "looping.mp3");
    MakeFolder(in + "folder.mp3");
    MakeFile(in + "folder.mp3/inside.mp3");

    EXPECT_EQ(Walk(root), (std::vector<std::string>{in + "folder.mp3/inside.mp3", in + ".mp3",
                                                    in + "B.MP3", in + "real.mp3", in + "to file.mp3"}));
}

namespace
{
// Folders, files and links under base (which ends in "/"); a link's target
// "@x" names base/x, any other target is taken as it stands.
void MakeTree(const std::string& base, const std::vector<std::string>& folders,
              const std::vector<std::string>& files, const std::map<std::string, std::string>& links)
{
    for ( const std::string& folder : folders )
        MakeFolder(base + folder);
    for ( const std::string& file : files )
        MakeFile(base + file);
    for ( const auto& link : links )
        MakeLink(link.second[0] == '@' ? base + link.second.substr(1) : link.second, base + link.first);
}
}

// Each case is a tree under base, the walk starting at base/music; links
// that lead into the chosen folder, back into a walked folder or above the
// chosen one add nothing, and every file comes once.
TEST(KivFolderWalk, LinksToFoldersAreFollowedOnce)
{
    struct Case
    {
        const char* label;
        std::vector<std::string> folders;
        std::vector<std::string> files;
        std::map<std::string, std::string> links; // path -> target ("@x": base/x)
        std::vector<std::string> found;           // files reached, as created
    };
    const Case cases[] = {
        {"a link to its own parent", {"music", "music/A"}, {"music/y.mp3", "music/A/x.mp3"},
         {{"music/A/up", ".."}}, {"music/y.mp3", "music/A/x.mp3"}},
        {"two links to parents", {"music", "music/A", "music/B"},
         {"music/y.mp3", "music/A/x.mp3", "music/B/z.mp3"},
         {{"music/A/up", ".."}, {"music/B/up", ".."}, {"music/A/top", "../.."}},
         {"music/y.mp3", "music/A/x.mp3", "music/B/z.mp3"}},
        {"a link to the chosen folder", {"music", "music/A"}, {"music/A/x.mp3"},
         {{"music/A/again", "@music"}}, {"music/A/x.mp3"}},
        {"a link above the chosen folder", {"music", "music/A"}, {"outside.mp3", "music/A/x.mp3"},
         {{"music/A/base", "../.."}, {"music/root", "/"}}, {"music/A/x.mp3"}},
        {"a folder outside, linked twice", {"music", "other"}, {"other/o.mp3", "music/m.mp3"},
         {{"music/L1", "../other"}, {"music/L2", "@other"}}, {"other/o.mp3", "music/m.mp3"}},
        {"a sibling linked in", {"music", "music/A", "music/A/deep"},
         {"music/A/a.mp3", "music/A/deep/d.mp3"}, {{"music/B", "A"}, {"music/C", "A/deep"}},
         {"music/A/a.mp3", "music/A/deep/d.mp3"}},
        {"links that lead nowhere", {"music"}, {"music/m.mp3"},
         {{"music/gone", "missing"}, {"music/self", "self"}, {"music/file", "m.mp3"}},
         {"music/m.mp3"}},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string base = dir.Bytes() + "/";
        MakeTree(base, c.folders, c.files, c.links);

        std::multiset<std::string> reached;
        for ( const std::string& path : Walk(base + "music") )
        {
            char real[PATH_MAX];
            ASSERT_TRUE(realpath(path.c_str(), real)) << path;
            reached.insert(real);
        }
        std::multiset<std::string> expected;
        for ( const std::string& file : c.found )
        {
            char real[PATH_MAX];
            ASSERT_TRUE(realpath((base + file).c_str(), real)) << file;
            expected.insert(real);
        }
        EXPECT_EQ(reached, expected);
    }
}

TEST(KivFolderWalk, WithinFolder)
{
    struct Case
    {
        const char* path;
        const char* folder;
        bool within;
    };
    const Case cases[] = {
        {"/a/b", "/a/b", true},         {"/a/b/c", "/a/b", true},   {"/a/b/c/d", "/a/b", true},
        {"/a/bc", "/a/b", false},       {"/a/b2/c", "/a/b", false}, {"/a", "/a/b", false},
        {"/x/a/b", "/a/b", false},      {"/a/b", "/a/b/", true},    {"/a/bc", "/a/b/", false},
        {"/a/b/c", "/a/b/", true},      {"/x/y", "/", true},        {"/", "/", true},
        {"/a/b", "", false},
    };
    for ( const Case& c : cases )
        EXPECT_EQ(KivIsWithinFolder(c.path, c.folder), c.within) << c.path << " in " << c.folder;
}

// A link whose target lies inside the chosen folder is not followed: its
// files come under their own path, once, in their own place of the order.
// A link that leads outside is followed once. Each case is a tree under
// base; "@x" in a link's target stands for base/x; the paths are exact.
TEST(KivFolderWalk, LinksIntoTheChosenFolderAreNotFollowed)
{
    struct Case
    {
        const char* label;
        std::vector<std::string> folders;
        std::vector<std::string> files;
        std::map<std::string, std::string> links; // path -> target
        std::string start;
        std::vector<std::string> found; // in order
    };
    const Case cases[] = {
        {"a shortcut to a subfolder and a link outside", {"music", "music/Album", "outside"},
         {"music/Album/a.mp3", "outside/o.mp3"},
         {{"music/0 shortcut", "Album"}, {"music/Z external", "@outside"}}, "music",
         {"music/Album/a.mp3", "music/Z external/o.mp3"}},
        {"an absolute link deep inside", {"music", "music/A", "music/A/B"},
         {"music/A/B/b.mp3", "music/top.mp3"}, {{"music/0 deep", "@music/A/B"}}, "music",
         {"music/A/B/b.mp3", "music/top.mp3"}},
        {"the chosen folder named through a link", {"music", "music/A"}, {"music/A/x.mp3"},
         {{"via", "music"}, {"music/0 again", "@music/A"}}, "via", {"via/A/x.mp3"}},
        {"a sibling whose name begins alike lies outside", {"music", "musicbox"},
         {"musicbox/m.mp3", "music/own.mp3"}, {{"music/box", "../musicbox"}}, "music",
         {"music/box/m.mp3", "music/own.mp3"}},
        {"a link back inside from a folder outside", {"music", "music/A", "outside"},
         {"music/A/x.mp3", "outside/o.mp3"},
         {{"music/Z external", "@outside"}, {"outside/back", "@music/A"}}, "music",
         {"music/A/x.mp3", "music/Z external/o.mp3"}},
        {"a chain of links that ends inside", {"music", "music/A"}, {"music/A/x.mp3"},
         {{"hop", "music/A"}, {"music/0 chain", "@hop"}}, "music", {"music/A/x.mp3"}},
        {"links to the chosen folder and above it", {"music", "music/A"},
         {"music/A/x.mp3", "top.mp3"}, {{"music/A/self", ".."}, {"music/0 up", "@"}}, "music",
         {"music/A/x.mp3"}},
        {"one folder outside, linked twice: the first name", {"music", "outside"},
         {"outside/o.mp3"}, {{"music/B", "@outside"}, {"music/A", "@outside"}}, "music",
         {"music/A/o.mp3"}},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string base = dir.Bytes() + "/";
        MakeTree(base, c.folders, c.files, c.links);
        std::vector<std::string> expected;
        for ( const std::string& file : c.found )
            expected.push_back(base + file);
        EXPECT_EQ(Walk(base + c.start), expected);
    }
}

// A folder without access is passed over in silence, as wxDir does. Root
// reads every folder whatever its mode, so the case runs again as nobody.
TEST(KivFolderWalk, FoldersWithoutAccessArePassedOver)
{
    if ( geteuid() == 0 )
    {
        const std::string filter = "--gtest_filter=KivFolderWalk.FoldersWithoutAccessArePassedOver";
        char self[PATH_MAX] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if ( pid == 0 )
        {
            execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                   self, filter.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        if ( WEXITSTATUS(status) == 127 )
            GTEST_SKIP() << "setpriv could not run the case as nobody";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the case failed as nobody (its output is above)";
        return;
    }

    FileNameConvGuard conv;
    TempDir dir;
    const std::string root = dir.Bytes("music");
    MakeFolder(root);
    for ( const char* folder : {"/locked", "/listless", "/open", "/open/deep"} )
        MakeFolder(root + folder);
    for ( const char* file : {"/locked/l.mp3", "/listless/x.mp3", "/open/o.mp3", "/open/deep/d.mp3", "/a.mp3"} )
        MakeFile(root + file);
    MakeLink("locked", root + "/to locked");
    ASSERT_EQ(chmod((root + "/locked").c_str(), 0), 0);
    ASSERT_EQ(chmod((root + "/listless").c_str(), 0111), 0);

    LogCapture log;
    const std::vector<std::string> walked = Walk(root);
    EXPECT_EQ(walked, KivInWalkOrder(root, WxDirFiles(root, "*.mp3")));
    EXPECT_EQ(std::set<std::string>(walked.begin(), walked.end()),
              (std::set<std::string>{root + "/open/o.mp3", root + "/open/deep/d.mp3", root + "/a.mp3"}));
    EXPECT_EQ(log.Text(), "");

    // The chosen folder itself unreadable: nothing, and nothing said.
    EXPECT_EQ(Walk(root + "/locked"), std::vector<std::string>());
    EXPECT_EQ(log.Text(), "");
    chmod((root + "/locked").c_str(), 0700);
    chmod((root + "/listless").c_str(), 0700);
}

TEST(KivFolderWalk, WhatIsNoFolderGivesNothing)
{
    TempDir dir;
    MakeFile(dir.Bytes("file.mp3"));
    MakeFifo(dir.Bytes("fifo"));
    for ( const std::string& folder : {std::string(), dir.Bytes("missing"), dir.Bytes("file.mp3"),
                                       dir.Bytes("fifo")} )
        EXPECT_EQ(Walk(folder), std::vector<std::string>()) << folder;
}

// A deep tree costs no stack and no descriptors: with only a few files left
// to open, the file at the bottom of 300 nested folders is found.
TEST(KivFolderWalk, DeepTreeWithFewDescriptors)
{
    TempDir dir;
    std::string path = dir.Bytes("music");
    MakeFolder(path);
    const std::string root = path;
    for ( int i = 0; i < 300; ++i )
    {
        path += "/d";
        MakeFolder(path);
    }
    MakeFile(path + "/bottom.mp3");
    MakeFile(root + "/top.mp3");

    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    const int free = open("/dev/null", O_RDONLY);
    ASSERT_GE(free, 0);
    close(free);
    rlimit few = old;
    few.rlim_cur = static_cast<rlim_t>(free + 4);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
    const std::vector<std::string> walked = Walk(root);
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(walked, (std::vector<std::string>{path + "/bottom.mp3", root + "/top.mp3"}));
}
