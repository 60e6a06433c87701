// The benchmark for large libraries: drives the real dialog through the
// commands that grow with the library and sets each against the work no
// implementation can avoid, measured in the same process: reading and
// cutting the lines, a bare walk of the folder, one pass over a bare row
// store, the file layer alone, the repaint that shows the result. The
// generic list control's own append and delete prices are printed beside
// them for comparison.
//   vemo_bench [--quick] [--cases 1,2,...]
// N = 50,000 / 20,000 (200,000 missing files in case 9), or a tenth of that
// with --quick; --cases runs only the cases named (for profiling one of them).
#include "bench/KivBenchAccess.h"
#include "platform/KivMedia.h"
#include "player/files/KivFolderWalk.h"
#include "player/files/KivLineReader.h"
#include "player/files/KivSettingsFile.h"
#include "player/files/KivText.h"
#include "player/rules/KivLibraryStore.h"
#include "player/rules/KivPathRules.h"

#include <wx/dir.h>
#include <wx/evtloop.h>
#include <wx/ffile.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

namespace
{
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Time(const std::function<void()>& work)
{
    const Clock::time_point start = Clock::now();
    work();
    return Since(start);
}

// The best of a few runs; prepare (untimed) puts the state back before each.
double Best(int runs, const std::function<void()>& prepare, const std::function<void()>& work)
{
    double best = 1e300;
    for ( int i = 0; i < runs; ++i )
    {
        if ( prepare )
            prepare();
        best = std::min(best, Time(work));
    }
    return best;
}

// What the event loop does before it next waits: native events, pending
// events and one idle pass (wxYield does all three), then the repaint.
void Settle(wxWindow* window)
{
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    for ( int pass = 0; pass < 2; ++pass )
    {
        if ( loop )
            loop->YieldFor(wxEVT_CATEGORY_ALL);
        if ( window )
            window->Update();
    }
}

// A full repaint of a window's list as it stands: what showing the result of
// any command that changed the list costs at least.
double RepaintTime(wxWindow* list, wxWindow* window)
{
    return Best(3, nullptr, [&] { list->Refresh(); Settle(window); });
}

void Fail(const wxString& what)
{
    fprintf(stderr, "vemo_bench: %s\n", static_cast<const char*>(what.utf8_str()));
    exit(2);
}

struct Row
{
    wxString directory;
    wxString name;
    wxString path;
};

Row CutRow(const wxString& path)
{
    return Row{KivCutDirectory(path), KivCutName(path), path};
}

std::vector<Row> ReadRows(const wxString& file, bool skipFirst)
{
    std::vector<Row> rows;
    KivLineReader reader(file);
    wxString line;
    if ( skipFirst && !reader.Next(line) )
        return rows;
    while ( reader.Next(line) )
        if ( !line.empty() )
            rows.push_back(CutRow(line));
    return rows;
}

// The floor of any folder walk: opendir/readdir over the tree, recursing on
// the type readdir gives (lstat only where it gives none), the extension
// test, each folder's subfolder names and file names put in plain byte order
// (a listing in any order of names costs a sort), and each matching file's
// path built as bytes. No links followed, no loop check, no text conversion.
size_t BareWalk(const std::string& folder, std::vector<std::string>& paths)
{
    DIR* dir = opendir(folder.c_str());
    if ( !dir )
        return 0;
    std::vector<std::string> subfolders, files;
    const size_t before = paths.size();
    std::string entry = folder + '/';
    const size_t prefix = entry.size();
    while ( const dirent* e = readdir(dir) )
    {
        const char* name = e->d_name;
        if ( name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')) )
            continue;
        unsigned char type = e->d_type;
        if ( type == DT_UNKNOWN )
        {
            entry.resize(prefix);
            entry += name;
            struct stat st;
            type = lstat(entry.c_str(), &st) != 0 ? DT_UNKNOWN
                 : S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if ( type == DT_DIR )
            subfolders.emplace_back(name);
        else if ( type == DT_REG && KivIsMp3Name(name, strlen(name)) )
            files.emplace_back(name);
    }
    closedir(dir);
    std::sort(subfolders.begin(), subfolders.end());
    std::sort(files.begin(), files.end());
    for ( const std::string& sub : subfolders )
    {
        entry.resize(prefix);
        BareWalk(entry += sub, paths);
    }
    for ( const std::string& file : files )
    {
        entry.resize(prefix);
        paths.push_back(entry += file);
    }
    return paths.size() - before;
}

// The bare walk and the file-name rule for each file: the rows Add Folder
// must make, whatever it does besides.
size_t WalkAndName(const wxString& tree)
{
    std::vector<std::string> files;
    BareWalk(std::string(KivToBytes(tree).data()), files);
    size_t length = 0;
    for ( const std::string& file : files )
        length += KivFileNameCells(KivFromBytes(file.data(), file.size())).path.length();
    return length;
}

void FillStore(KivLibraryStore& store, const std::vector<Row>& rows)
{
    store.Clear();
    store.Reserve(rows.size());
    for ( const Row& row : rows )
        store.Append(row.directory, row.name, row.path);
}

void WriteText(const wxString& file, const std::string& bytes)
{
    wxFile out;
    if ( !out.Create(file, true) || out.Write(bytes.data(), bytes.size()) != bytes.size() )
        Fail("cannot write " + file);
}

std::string ReadBytes(const wxString& file)
{
    wxFFile in(file, "rb");
    std::string bytes;
    if ( !in.IsOpened() )
        Fail("cannot read " + file);
    const wxFileOffset length = in.Length();
    bytes.resize(static_cast<size_t>(length));
    if ( length > 0 && in.Read(&bytes[0], bytes.size()) != bytes.size() )
        Fail("cannot read " + file);
    return bytes;
}

wxString MakeTempFolder(const wxString& under, const char* prefix)
{
    std::string pattern = std::string(under.utf8_str()) + "/" + prefix + "XXXXXX";
    if ( !mkdtemp(&pattern[0]) )
        Fail("cannot make a temporary folder");
    return wxString::FromUTF8(pattern.c_str());
}

long StatusKiB(const char* field)
{
    FILE* status = fopen("/proc/self/status", "r");
    if ( !status )
        return -1;
    char line[256];
    long value = -1;
    const size_t length = strlen(field);
    while ( fgets(line, sizeof line, status) )
        if ( strncmp(line, field, length) == 0 )
            value = atol(line + length);
    fclose(status);
    return value;
}

// A settings or playlist file of count paths; the first and last rows carry
// the names the searches look for.
std::string PathLines(const char* first, const char* top, const char* folder,
                      const char* sub, const char* file, size_t count)
{
    std::string text = first;
    text += '\n';
    char line[256];
    for ( size_t i = 0; i < count; ++i )
    {
        const char* name = file;
        char own[64];
        if ( i == 0 || i + 1 == count )
        {
            snprintf(own, sizeof own, "%s", i == 0 ? "Needle First" : "Needle Last");
            name = own;
            snprintf(line, sizeof line, "/%s/%s %03zu/%s %02zu/%s.mp3\n", top, folder, i / 1000,
                     sub, (i / 100) % 10, name);
        }
        else
        {
            snprintf(line, sizeof line, "/%s/%s %03zu/%s %02zu/%s %05zu.mp3\n", top, folder,
                     i / 1000, sub, (i / 100) % 10, name, i);
        }
        text += line;
    }
    return text;
}

// The player as the application opens it, with its own settings folder
// holding a copy of settings (so its closing write touches nothing shared).
KivDlg* OpenDialog(const wxString& root, const wxString& settings, double* seconds = nullptr)
{
    const wxString appData = MakeTempFolder(root, "appdata-");
    if ( !wxFileName::Mkdir(appData + "/VEMO") || !wxCopyFile(settings, appData + "/VEMO/settings.vemo") )
        Fail("cannot prepare " + appData);
    wxSetEnv("APPDATA", appData);
    const Clock::time_point start = Clock::now();
    KivDlg* dialog = new KivDlg(NULL, 1, "Kiv", wxDefaultPosition, wxDefaultSize, KivDlg_STYLE);
    dialog->Show(true);
    Settle(dialog);
    if ( seconds )
        *seconds = Since(start);
    return dialog;
}

void WaitGone(wxWeakRef<wxWindow>& alive)
{
    const Clock::time_point start = Clock::now();
    while ( alive && Since(start) < 30 )
        Settle(nullptr);
    if ( alive )
        Fail("a window did not go away");
}

void CloseDialog(KivDlg*& dialog)
{
    wxWeakRef<wxWindow> alive(dialog);
    dialog->Close(true);
    WaitGone(alive);
    dialog = nullptr;
}

// The floor: a bare report-mode list with the dialog's four columns, in a
// top-level window of the dialog's size, filled by InsertItem and two SetItem.
class BareList
{
public:
    BareList(const wxSize& windowSize, const wxSize& listSize)
    {
        m_window = new wxDialog(NULL, wxID_ANY, "bare", wxDefaultPosition, windowSize, KivDlg_STYLE);
        m_list = new wxListCtrl(m_window, wxID_ANY, wxPoint(0, 0), listSize, wxLC_REPORT);
        m_list->InsertColumn(0, "Directory", wxLIST_FORMAT_LEFT, 100);
        m_list->InsertColumn(1, "Name", wxLIST_FORMAT_LEFT, 100);
        m_list->InsertColumn(2, "Path", wxLIST_FORMAT_LEFT, 100);
        m_list->InsertColumn(3, "Queue", wxLIST_FORMAT_LEFT, 47);
        m_window->Show(true);
        Settle(m_window);
    }
    ~BareList()
    {
        wxWeakRef<wxWindow> alive(m_window);
        m_window->Destroy();
        WaitGone(alive);
    }

    double Append(const std::vector<Row>& rows)
    {
        return Time([&] {
            for ( const Row& row : rows )
            {
                const long at = m_list->InsertItem(m_list->GetItemCount(), row.directory);
                m_list->SetItem(at, KivDlg::COL_NAME, row.name, -1);
                m_list->SetItem(at, KivDlg::COL_PATH, row.path, -1);
            }
            Settle(m_window);
        });
    }

    wxListCtrl* List() const { return m_list; }
    wxWindow* Window() const { return m_window; }

private:
    wxDialog* m_window;
    wxListCtrl* m_list;
};

struct Line
{
    wxString name;
    size_t n = 0;
    double program = 0;
    double baseline = 0;
    double floorPerRow = -1; // microseconds
    wxString target;
    double limit = 0;        // ratio limit, or seconds when absolute
    bool absolute = false;
    bool bytes = false;      // program and baseline are bytes per row
};

void Print(FILE* out, const Line& line)
{
    const double ratio = line.baseline > 0 ? line.program / line.baseline : 0;
    const bool met = line.absolute ? line.program < line.limit : ratio <= line.limit;
    const wxString floor = line.floorPerRow >= 0 ? wxString::Format("%6.1f", line.floorPerRow)
                                                 : wxString("     -");
    const char* format = line.bytes ? "%-34s %6zu %9.0f B %9.0f B %7.2f  %s  %-7s %s\n"
                                    : "%-34s %6zu %9.3f s %9.3f s %7.2f  %s  %-7s %s\n";
    fprintf(out, format, static_cast<const char*>(line.name.utf8_str()), line.n, line.program,
            line.baseline, ratio, static_cast<const char*>(floor.utf8_str()),
            static_cast<const char*>(line.target.utf8_str()), met ? "met" : "MISSED");
    fflush(out);
}

// Add Folder's walk alone, beside that floor and beside wxDir's walk, which
// the program used before, all on the same tree in the same run.
template <class Add>
void WalkLines(const Add& add, const wxString& tree, size_t n, int runs)
{
    const wxCharBuffer bytes = KivToBytes(tree);
    const std::string root(bytes.data(), bytes.length());
    size_t bare = 0, ours = 0, theirs = 0;
    const double floor = Best(runs, nullptr, [&] {
        std::vector<std::string> paths;
        bare = BareWalk(root, paths);
    });
    const double walk = Best(runs, nullptr, [&] { ours = KivFindMp3Files(tree).size(); });
    const double wxdir = Best(runs, nullptr, [&] {
        wxArrayString files;
        wxDir::GetAllFiles(tree, &files, "*.mp3", wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
        theirs = files.size();
    });
    if ( bare != n || ours != n || theirs != n )
        Fail(wxString::Format("the walks found %zu, %zu and %zu files of %zu", bare, ours, theirs, n));
    add("2 folder walk (readdir, byte sort)", n, walk, floor, -1, "<= 2", 2, false);
    add("2 folder walk (wxDir::GetAllFiles)", n, walk, wxdir, -1, "<= 0.5", 0.5, false);
}

// 9. A run of refusals: a library of count files that are all gone, one
// activation, and the player tries each row once before it stops. The floor
// is a bare stat() of the same paths, the least any refusal can cost.
struct RefusalRun
{
    double program = 0;
    double baseline = 0;
};

RefusalRun MissingRowsRun(const wxString& root, size_t count)
{
    const wxString gone = root + "/gone";
    std::string text = "0\n";
    std::vector<std::string> paths;
    paths.reserve(count);
    char line[256];
    for ( size_t i = 0; i < count; ++i )
    {
        snprintf(line, sizeof line, "%s/Artist %03zu/Album %02zu/Track %06zu.mp3",
                 static_cast<const char*>(gone.fn_str()), i / 1000, (i / 100) % 10, i);
        paths.push_back(line);
        text += line;
        text += '\n';
    }
    const wxString settings = root + "/missing.vemo";
    WriteText(settings, text);

    RefusalRun run;
    run.baseline = Best(3, nullptr, [&] {
        struct stat st;
        size_t found = 0;
        for ( const std::string& path : paths )
            found += stat(path.c_str(), &st) == 0;
        if ( found )
            Fail("a missing file exists");
    });

    KivDlg* dialog = OpenDialog(root, settings);
    KivDlgTestAccess access(dialog);
    if ( static_cast<size_t>(access.List()->GetItemCount()) != count )
        Fail("start-up did not list every missing row");
    wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, access.List()->GetId());
    activated.m_itemIndex = 0;
    activated.SetEventObject(access.List());
    run.program = Time([&] {
        access.List()->GetEventHandler()->ProcessEvent(activated);
        Settle(dialog);
    });
    if ( dialog->GetTitle() != "VEMO" )
        Fail("a missing file played");
    CloseDialog(dialog);
    return run;
}

} // namespace

class KivBenchApp : public wxApp
{
public:
    bool OnInit() override;

private:
    void Run();
    void RunMemoryChild();
    long MemoryChild(const wxString& kind, const wxString& settings, long* rows);

    bool Want(int which) const { return m_cases.empty() || m_cases.Find(wxUniChar('0' + which)) != wxNOT_FOUND; }

    bool m_quick = false;
    wxString m_cases; // the cases to run, as "2,5"; all when empty
    wxString m_childKind;
    wxString m_childFile;

    wxString m_root;
    wxSize m_windowSize;
    wxSize m_listSize;
};

bool KivBenchApp::OnInit()
{
    // Nothing may stop the run to ask the user: log and assertions go to stderr.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func,
                          const wxString& cond, const wxString& msg) {
        fprintf(stderr, "assertion %s failed in %s (%s:%d): %s\n",
                static_cast<const char*>(cond.utf8_str()), static_cast<const char*>(func.utf8_str()),
                static_cast<const char*>(file.utf8_str()), line,
                static_cast<const char*>(msg.utf8_str()));
    });
    SetExitOnFrameDelete(false);
    for ( int i = 1; i < argc; ++i )
    {
        const wxString arg = argv[i];
        if ( arg == "--quick" )
            m_quick = true;
        else if ( arg == "--cases" && i + 1 < argc )
            m_cases = argv[++i];
        else if ( arg == "--memory-child" && i + 2 < argc )
        {
            m_childKind = argv[i + 1];
            m_childFile = argv[i + 2];
            i += 2;
        }
        else
        {
            fprintf(stderr, "usage: vemo_bench [--quick] [--cases 1,2,...]\n");
            return false;
        }
    }
    CallAfter([this] {
        if ( m_childKind.empty() )
            Run();
        else
            RunMemoryChild();
        ExitMainLoop();
    });
    return true;
}

// Peak memory of one list filled from one settings file, in a process of its
// own so the peaks of the two lists never mix.
void KivBenchApp::RunMemoryChild()
{
    const wxString root = MakeTempFolder(wxFileName::GetTempDir(), "vemo-bench-child-");
    long rows = 0;
    if ( m_childKind == "dialog" )
    {
        KivDlg* dialog = OpenDialog(root, m_childFile);
        rows = KivDlgTestAccess(dialog).List()->GetItemCount();
        printf("hwm %ld rss %ld rows %ld\n", StatusKiB("VmHWM:"), StatusKiB("VmRSS:"), rows);
        CloseDialog(dialog);
    }
    else
    {
        // The rows come the way the dialog takes them: a line at a time.
        BareList bare(wxSize(770, 380), wxSize(627, 165));
        KivLineReader reader(m_childFile);
        wxString line;
        reader.Next(line);
        while ( reader.Next(line) )
        {
            if ( line.empty() )
                continue;
            const long at = bare.List()->InsertItem(bare.List()->GetItemCount(), KivCutDirectory(line));
            bare.List()->SetItem(at, KivDlg::COL_NAME, KivCutName(line), -1);
            bare.List()->SetItem(at, KivDlg::COL_PATH, line, -1);
        }
        Settle(bare.Window());
        rows = bare.List()->GetItemCount();
        printf("hwm %ld rss %ld rows %ld\n", StatusKiB("VmHWM:"), StatusKiB("VmRSS:"), rows);
    }
    fflush(stdout);
    wxFileName::Rmdir(root, wxPATH_RMDIR_RECURSIVE);
}

long KivBenchApp::MemoryChild(const wxString& kind, const wxString& settings, long* rows)
{
    const wxString command = wxString::Format("\"%s\" --memory-child %s \"%s\"",
                                              wxStandardPaths::Get().GetExecutablePath(), kind, settings);
    wxArrayString output;
    wxArrayString errors;
    if ( wxExecute(command, output, errors, wxEXEC_SYNC | wxEXEC_NODISABLE) != 0 )
        Fail("the memory child failed: " + command);
    for ( const wxString& line : output )
    {
        long hwm = 0, rss = 0, count = 0;
        if ( sscanf(line.utf8_str(), "hwm %ld rss %ld rows %ld", &hwm, &rss, &count) == 3 )
        {
            *rows = count;
            return hwm * 1024;
        }
    }
    Fail("the memory child printed nothing: " + command);
    return 0;
}

void KivBenchApp::Run()
{
    const size_t bigN = m_quick ? 5000 : 50000;
    const size_t smallN = m_quick ? 2000 : 20000;
    const int fastRuns = 5;
    // Commands of a few milliseconds feel the machine's other work most.
    const int smallRuns = 7;

    m_root = MakeTempFolder(wxFileName::GetTempDir(), "vemo-bench-");
    const wxString empty = m_root + "/empty.vemo";
    const wxString big = m_root + "/big.vemo";
    const wxString others = m_root + "/others.vemo";
    const wxString playlist = m_root + "/list.vepl";
    const wxString tree = m_root + "/tree";
    const wxString page = m_root + "/page.vemo";
    const size_t pageRows = 20;

    // The data.
    WriteText(empty, "0\n");
    WriteText(big, PathLines("0", "music", "Artist", "Album", "Track", bigN));
    WriteText(page, PathLines("0", "music", "Artist", "Album", "Track", pageRows));
    WriteText(others, PathLines("0", "library", "Other", "Disc", "Song", smallN));
    WriteText(playlist, PathLines("VEMO Playlist", "playlists", "Band", "Record", "Tune", smallN));
    if ( !wxFileName::Mkdir(tree) )
        Fail("cannot make " + tree);
    for ( size_t i = 0; i < smallN; ++i )
    {
        const wxString folder = wxString::Format("%s/Artist %02zu/Album %02zu", tree, i % 20, (i / 20) % 10);
        if ( i < 200 && !wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL) )
            Fail("cannot make " + folder);
        wxFile file;
        if ( !file.Create(wxString::Format("%s/Track %05zu.mp3", folder, i)) )
            Fail("cannot make a file in " + folder);
    }
    const std::vector<Row> bigRows = ReadRows(big, true);
    const std::vector<Row> otherRows = ReadRows(others, true);
    const std::vector<Row> playlistRows = ReadRows(playlist, true);

    printf("VEMO bench: N = %zu / %zu%s; media back end \"%s\" (the default; nothing is played)\n",
           bigN, smallN, m_quick ? " (--quick)" : "",
           static_cast<const char*>(KivMediaBackendName().utf8_str()));
    fflush(stdout);

    // Warm up the toolkit, the fonts and the media back end, and learn the
    // sizes the bare list gets.
    {
        KivDlg* dialog = OpenDialog(m_root, empty);
        m_windowSize = dialog->GetSize();
        m_listSize = KivDlgTestAccess(dialog).List()->GetSize();
        CloseDialog(dialog);
    }

    std::vector<Line> lines;
    auto add = [&lines](const wxString& name, size_t n, double program, double baseline,
                        double floorPerRow, const wxString& target, double limit, bool absolute, bool bytes = false) {
        Line line;
        line.name = name;
        line.n = n;
        line.program = program;
        line.baseline = baseline;
        line.floorPerRow = floorPerRow;
        line.target = target;
        line.limit = limit;
        line.absolute = absolute;
        line.bytes = bytes;
        lines.push_back(line);
        fputs("done: ", stderr);
        Print(stderr, line);
    };

    // The big cases run five times, program and floor in turn, and keep the best
    // of each: other work on the machine then weighs on both alike.
    const int bigRuns = 5;
    // The generic list's own price of a row, for comparison with the floors
    // below: appending to a bare list (most of it measuring each cell).
    double floorBig = -1;
    if ( Want(1) )
    {
        BareList bare(m_windowSize, m_listSize);
        floorBig = bare.Append(bigRows);
    }

    // 1. Start-up: the constructor to the first idle pass after Show.
    KivDlg* dialog = nullptr;
    if ( Want(1) )
    {
        double emptyStart = 1e300;
        for ( int i = 0; i < fastRuns; ++i )
        {
            double seconds = 0;
            KivDlg* emptyDialog = OpenDialog(m_root, empty, &seconds);
            emptyStart = std::min(emptyStart, seconds);
            CloseDialog(emptyDialog);
        }
        // The floor: the empty window, plus the file's lines read and cut
        // into cells with no window at all.
        const double readBig = Best(fastRuns, nullptr, [&] { ReadRows(big, true); });
        double startBig = 1e300;
        for ( int i = 0; i < bigRuns; ++i )
        {
            if ( dialog )
                CloseDialog(dialog);
            double seconds = 0;
            dialog = OpenDialog(m_root, big, &seconds);
            startBig = std::min(startBig, seconds);
        }
        add("1 start-up, settings file", bigN, startBig, emptyStart + readBig,
            readBig * 1e6 / bigN, "<= 1.5", 1.5, false);
    }
    else if ( Want(4) || Want(6) )
    {
        dialog = OpenDialog(m_root, big);
    }
    KivDlgTestAccess access(dialog);
    if ( dialog && static_cast<size_t>(access.List()->GetItemCount()) != bigN )
        Fail("start-up did not list every row");

    // 2. Add Folder, into an empty list and onto other rows. Here and below,
    // a floor also holds the repaint that shows a command's result, measured
    // on the same window.
    double walkFloor = 0;
    if ( Want(2) )
    {
        walkFloor = Best(fastRuns, nullptr, [&] {
            if ( WalkAndName(tree) == 0 )
                Fail("the bare walk found nothing");
        });
    }
    for ( int onto = 0; onto < 2 && Want(2); ++onto )
    {
        double program = 1e300, repaint = 1e300;
        for ( int i = 0; i < bigRuns; ++i )
        {
            KivDlg* folderDialog = OpenDialog(m_root, onto ? others : empty);
            KivDlgTestAccess folderAccess(folderDialog);
            program = std::min(program, Time([&] { folderAccess.AddFolder(tree); Settle(folderDialog); }));
            if ( static_cast<size_t>(folderAccess.List()->GetItemCount()) != (onto ? 2 : 1) * smallN )
                Fail("Add Folder did not list every file");
            repaint = std::min(repaint, RepaintTime(folderAccess.List(), folderDialog));
            CloseDialog(folderDialog);
        }
        add(onto ? wxString::Format("2 Add Folder onto %zu rows", smallN)
                 : wxString("2 Add Folder into an empty list"),
            smallN, program, walkFloor + repaint, walkFloor * 1e6 / smallN, "<= 1.5", 1.5, false);
    }
    if ( Want(2) )
        WalkLines(add, tree, smallN, fastRuns);

    // 3. Load Playlist onto other rows.
    if ( Want(3) )
    {
        const double read = Best(smallRuns, nullptr, [&] { ReadRows(playlist, true); });
        double program = 1e300, repaint = 1e300;
        for ( int i = 0; i < smallRuns; ++i )
        {
            KivDlg* listDialog = OpenDialog(m_root, others);
            KivDlgTestAccess listAccess(listDialog);
            program = std::min(program, Time([&] { listAccess.LoadPlaylist(playlist); Settle(listDialog); }));
            if ( static_cast<size_t>(listAccess.List()->GetItemCount()) != 2 * smallN )
                Fail("the playlist did not load every line");
            repaint = std::min(repaint, RepaintTime(listAccess.List(), listDialog));
            CloseDialog(listDialog);
        }
        add(wxString::Format("3 Load Playlist onto %zu rows", smallN), smallN, program,
            read + repaint, read * 1e6 / smallN, "<= 1.5", 1.5, false);
    }

    // The floors of cases 5 and 6, on a bare store of the same rows with no
    // window: the searches' loop over every stored Directory and Name
    // character, and the deletions' one pass keeping the surviving rows.
    double readBothCells = 0, deleteAllBig = 0, deleteOtherSmall = 0, deleteFloorSmall = 0;
    if ( Want(5) || Want(6) )
    {
        KivLibraryStore store;
        FillStore(store, bigRows);
        readBothCells = Best(smallRuns, nullptr, [&store] {
            wxUint32 sum = 0;
            for ( size_t row = 0; row < store.Count(); ++row )
            {
                for ( int column : {KivDlg::COL_DIRECTORY, KivDlg::COL_NAME} )
                {
                    const KivTextSpan span = store.Span(row, column);
                    for ( size_t i = 0; i < span.length; ++i )
                        sum += static_cast<wxUint32>(span.data[i]);
                }
            }
            if ( sum == 0 )
                Fail("no cells");
        });
        std::vector<long> all(bigRows.size()), everyOther;
        for ( size_t row = 0; row < all.size(); ++row )
            all[row] = static_cast<long>(row);
        for ( size_t row = 0; row < otherRows.size(); row += 2 )
            everyOther.push_back(static_cast<long>(row));
        deleteAllBig = Best(smallRuns, [&] { FillStore(store, bigRows); }, [&] { store.Remove(all); });
        deleteOtherSmall = Best(smallRuns, [&] { FillStore(store, otherRows); },
                                [&] { store.Remove(everyOther); });
    }
    if ( Want(5) )
    {
        // For comparison, the generic list's own price of removing a row:
        // DeleteItem on every other row of a bare list, bottom up, frozen.
        BareList bare(m_windowSize, m_listSize);
        wxListCtrl* list = bare.List();
        bare.Append(otherRows);
        deleteFloorSmall = Time([list] {
            list->Freeze();
            for ( long row = (list->GetItemCount() - 1) & ~1L; row >= 0; row -= 2 )
                list->DeleteItem(row);
            list->Thaw();
            Settle(list->GetParent());
        });
    }
    double destroyBig = 0, fileLayerBig = 0, plainWriteBig = 0;

    // 6. The searches, on the start-up dialog: each scans every row before
    // its only match (Enter and Next from the top, Prev from the bottom).
    if ( Want(6) )
    {
        struct Search
        {
            const char* name;
            const char* needle;
            long match;
            std::function<void()> run;
        };
        const Search searches[] = {
            {"6 search: Enter", "needle last", static_cast<long>(bigN) - 1, [&] { access.FindEnter(); }},
            {"6 search: Next", "needle last", static_cast<long>(bigN) - 1, [&] { access.FindNext(); }},
            {"6 search: Prev", "needle first", 0, [&] { access.FindPrev(); }},
        };
        for ( const Search& search : searches )
        {
            access.FindText()->ChangeValue(search.needle);
            // Any search ends by showing its match: selecting the row,
            // scrolling to it and the repaint. The two take turns, so the
            // machine's other work weighs on both alike.
            double program = 1e300, show = 1e300;
            for ( int i = 0; i < smallRuns; ++i )
            {
                program = std::min(program, Best(1, [&] { access.DeselectAll(); Settle(dialog); },
                                                 [&] { search.run(); Settle(dialog); }));
                const long selected = access.List()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
                if ( selected != search.match )
                    Fail(wxString::Format("%s selected row %ld", search.name, selected));
                show = std::min(show, Best(1, [&] { access.DeselectAll(); Settle(dialog); }, [&] {
                    access.List()->SetItemState(search.match, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                    access.List()->EnsureVisible(search.match);
                    Settle(dialog);
                }));
            }
            add(search.name, bigN, program, readBothCells + show, -1, "<= 2", 2, false);
        }
        access.DeselectAll();
        Settle(dialog);
    }

    // 4. Closing: the settings write, up to the deferred destruction.
    if ( Want(4) )
    {
        wxString file;
        wxGetEnv("APPDATA", &file);
        file += "/VEMO/settings.vemo";
        wxWeakRef<wxWindow> alive(dialog);
        const double program = Time([&] { dialog->Close(true); });
        const double destroy = Time([&] { WaitGone(alive); });
        dialog = nullptr;
        const std::string bytes = ReadBytes(file);
        if ( bytes != ReadBytes(big) )
            Fail("the settings write differs from the file read at start-up");
        const wxString copy = m_root + "/copy.vemo";
        plainWriteBig = Best(fastRuns, nullptr, [&] {
            wxTempFile out(copy);
            if ( !out.IsOpened() || !out.Write(bytes.data(), bytes.size()) || !out.Commit() )
                Fail("cannot write " + copy);
        });
        destroyBig = destroy;
        // The floor: the program's file layer alone, with the same paths from
        // memory (temporary file, fsync, rename).
        fileLayerBig = Best(fastRuns, nullptr, [&] {
            if ( !KivWriteLineFile(copy, "1", bigRows.size(),
                                   [&](size_t row) { return bigRows[row].path; }) )
                Fail("cannot write " + copy);
        });
        add("4 close (settings write)", bigN, program, fileLayerBig, -1, "<= 3", 3, false);
    }

    // 5. Deleting: every row, and every other row. Each run has a window of
    // its own; any deletion ends with the list repainted as it is left, so
    // that repaint, measured on the same window, joins the floor.
    for ( int everyOther = 0; everyOther < 2 && Want(5); ++everyOther )
    {
        double program = 1e300, repaint = 1e300;
        for ( int i = 0; i < smallRuns; ++i )
        {
            KivDlg* deleteDialog = OpenDialog(m_root, everyOther ? others : big);
            KivDlgTestAccess deleteAccess(deleteDialog);
            wxListCtrl* list = deleteAccess.List();
            if ( everyOther )
            {
                for ( long row = 0; row < list->GetItemCount(); row += 2 )
                    list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                Settle(deleteDialog);
            }
            program = std::min(program, Time([&] {
                if ( !everyOther )
                    deleteAccess.SelectAll();
                deleteAccess.ListKey(WXK_DELETE);
                Settle(deleteDialog);
            }));
            if ( everyOther ? static_cast<size_t>(list->GetItemCount()) != smallN / 2
                                  || list->GetItemText(0, KivDlg::COL_PATH) != otherRows[1].path
                            : list->GetItemCount() != 0 )
                Fail("Delete left the wrong rows");
            repaint = std::min(repaint, RepaintTime(list, deleteDialog));
            CloseDialog(deleteDialog);
        }
        if ( everyOther )
            add("5 Delete every other row", smallN, program, deleteOtherSmall + repaint,
                deleteOtherSmall * 1e6 / smallN, "<= 1.5", 1.5, false);
        else
            add("5 Ctrl+A, Delete", bigN, program, deleteAllBig + repaint, deleteAllBig * 1e6 / bigN,
                "<= 1.5", 1.5, false);
    }

    if ( dialog )
        CloseDialog(dialog);

    // 7. Peak memory per row, each list in a process of its own.
    if ( Want(7) )
    {
        long rows = 0, none = 0;
        const long dialogFull = MemoryChild("dialog", big, &rows);
        const long dialogEmpty = MemoryChild("dialog", empty, &none);
        const long bareFull = MemoryChild("bare", big, &rows);
        const long bareEmpty = MemoryChild("bare", empty, &none);
        if ( rows != static_cast<long>(bigN) || none != 0 )
            Fail("a memory child listed the wrong rows");
        const double program = double(dialogFull - dialogEmpty) / bigN;
        const double bare = double(bareFull - bareEmpty) / bigN;
        add("7 peak RSS per row", bigN, program, bare, -1, "<= 0.5", 0.5, false, true);
    }

    // 8. A full repaint of the list holding every row, against the same
    // repaint of the list holding a few rows more than it shows.
    if ( Want(8) )
    {
        const int paintRuns = 20;
        auto repaint = [&](const wxString& settings, size_t rows) {
            KivDlg* paintDialog = OpenDialog(m_root, settings);
            wxListCtrl* list = KivDlgTestAccess(paintDialog).List();
            if ( static_cast<size_t>(list->GetItemCount()) != rows )
                Fail("the list to repaint has the wrong rows");
            int paints = 0;
            wxWindow* drawn = list->GetMainWindowOfCompositeControl();
            auto count = [&paints](wxPaintEvent& event) { ++paints; event.Skip(); };
            drawn->Bind(wxEVT_PAINT, count);
            const double seconds = Best(paintRuns, nullptr, [&] { list->Refresh(); Settle(paintDialog); });
            drawn->Unbind(wxEVT_PAINT, count);
            if ( paints < paintRuns )
                Fail("the list was not repainted");
            CloseDialog(paintDialog);
            return seconds;
        };
        const double program = repaint(big, bigN);
        const double baseline = repaint(page, pageRows);
        add(wxString::Format("8 repaint, %zu rows against %zu", bigN, pageRows), bigN, program,
            baseline, -1, "<= 1.5", 1.5, false);
    }

    if ( Want(9) )
    {
        const size_t n = m_quick ? 20000 : 200000;
        const RefusalRun run = MissingRowsRun(m_root, n);
        add("9 run of missing rows", n, run.program, run.baseline, -1, "< 1.5 s", 1.5, true);
    }

    printf("%-34s %6s %11s %11s %7s  %6s  %-7s\n", "case", "N", "program", "baseline", "ratio",
           "floor", "target");
    printf("%-34s %6s %11s %11s %7s  %6s\n", "", "", "", "", "", "us/row");
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.name[0] < b.name[0]; });
    for ( const Line& line : lines )
        Print(stdout, line);
    if ( Want(1) )
        printf("generic list's append floor: %.1f us/row (%zu rows into an empty bare list)\n",
               floorBig * 1e6 / bigN, bigN);
    if ( Want(5) )
        printf("generic list's delete floor: %.1f us/row (DeleteItem of every other row of %zu on the bare list: %.3f s)\n",
               deleteFloorSmall * 1e6 / (smallN / 2), smallN, deleteFloorSmall);
    if ( Want(4) )
        printf("case 4's plain write of the same bytes (wxTempFile, no fsync): %.3f s\n", plainWriteBig);
    if ( Want(4) )
        printf("after case 4, the closed window's deferred destruction (untimed): %.3f s\n", destroyBig);
    fflush(stdout);
    wxFileName::Rmdir(m_root, wxPATH_RMDIR_RECURSIVE);
}
wxIMPLEMENT_APP(KivBenchApp);
