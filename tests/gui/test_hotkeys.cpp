// System-wide hot keys: real key presses through the X server (xdotool), a
// frame of our own as the target, and a second copy of this binary as the
// other program holding a combination.
#include "platform/KivHotKeys.h"
#include "support/KivTestSupport.h"

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/process.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <gdk/gdk.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// The environment variable that turns a run of this binary into the holder.
const char* const HolderEnv = "VEMO_HOTKEY_HOLDER_DIR";

// The holder's combination is Ctrl+Alt+Shift and a digit that nothing else
// grabs. Our own grabs stay for the life of the process, so each run of the
// test in one process takes the next digit.
const int HolderModifiers = wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT;

// Without --clearmodifiers: xdotool would otherwise switch Caps Lock off for
// the press, and the lock states are what some tests are about.
void PressKeys(const wxString& keys)
{
    // Arguments go as a list, one entry each. The ASSERT below leaves only this function, so a
    // caller carries on after a failed press and notices it by the missing event.
    wxArrayString argv;
    argv.Add("xdotool");
    argv.Add("key");
    argv.Add(keys);
    ASSERT_EQ(KivRun(argv), 0) << "xdotool key " << keys;
    KivYield();
}

GdkKeymap* Keymap()
{
    return gdk_keymap_get_for_display(gdk_display_get_default());
}

// Plain copies of what an event held, since the event itself ends with its handler. The object
// pointer is kept for comparison and is not owned.
struct SeenHotKey
{
    int id;
    int keyCode;
    bool control, alt, shift, meta;
    wxObject* object;
};

// A frame that records the hot keys it receives, in order of arrival. The record belongs to this
// object and not to the frame, so it can still be read after Destroy.
class HotKeyTarget
{
public:
    HotKeyTarget()
        : m_frame(new wxFrame(nullptr, wxID_ANY, "hot keys"))
    {
        // The handler writes through this, so the frame must be gone before the object is; the
        // destructor sees to that by calling Destroy.
        m_frame->Bind(KIV_EVT_HOTKEY, [this](wxKeyEvent& event) {
            m_seen.push_back({event.GetId(), event.GetKeyCode(), event.ControlDown(),
                              event.AltDown(), event.ShiftDown(), event.MetaDown(),
                              event.GetEventObject()});
        });
    }

    ~HotKeyTarget() { Destroy(); }

    void Destroy()
    {
        // The weak reference clears itself when the frame is deleted, which makes a second call
        // harmless.
        if ( m_frame )
            m_frame->Destroy();
        // Destroying a frame only schedules its deletion. Running the event loop until the
        // reference is null ensures that no handler outlives the record it writes to, barring the
        // five-second limit.
        KivWaitFor([this] { return !m_frame; }, 5000);
    }

    // Null once Destroy has finished.
    wxFrame* Frame() const { return m_frame.get(); }
    const std::vector<SeenHotKey>& Seen() const { return m_seen; }

    // Succeeds at once if enough events are already there. Tests also ask for one event too many
    // with a short timeout, and expect false, to show that nothing extra comes.
    bool WaitForCount(size_t count, int timeoutMs = 5000)
    {
        return KivWaitFor([&] { return m_seen.size() >= count; }, timeoutMs);
    }

private:
    wxWeakRef<wxFrame> m_frame;
    std::vector<SeenHotKey> m_seen;
};

// Turns a lock on for the scope and off again, whatever the test does.
class LockOn
{
public:
    // A lock key toggles, so the same press turns it on here and off in the destructor; that holds
    // only if the lock was off before. A null key makes the object do nothing.
    explicit LockOn(const char* key) : m_key(key)
    {
        if ( m_key )
            PressKeys(m_key);
    }
    ~LockOn()
    {
        if ( m_key )
            PressKeys(m_key);
    }

private:
    // Only the pointer is kept, so the text must outlive the object; string literals do.
    const char* m_key;
};
}

TEST(HotKeyLayer, RefusesWhatItCannotGrab)
{
    // A refusal is reported by the return value alone, so the log must stay empty through every
    // case.
    KivLogCapture log;
    HotKeyTarget target;
    struct Case
    {
        const char* what;
        wxWindow* window;
        int modifiers;
        int key;
    };
    // Each row has one thing wrong with it. The letter rows show that keys are given in upper
    // case: 'q' is refused, while 'X' is accepted in the next test.
    const Case cases[] = {
        {"no window", nullptr, wxMOD_CONTROL | wxMOD_ALT, 'Q'},
        {"lower-case letter", target.Frame(), wxMOD_CONTROL | wxMOD_ALT, 'q'},
        {"no key", target.Frame(), wxMOD_CONTROL | wxMOD_ALT, 0},
        {"key without a name", target.Frame(), wxMOD_CONTROL | wxMOD_ALT, WXK_ESCAPE},
        {"punctuation", target.Frame(), wxMOD_CONTROL | wxMOD_ALT, '-'},
        {"unknown modifier bit", target.Frame(), wxMOD_CONTROL | 0x4000, 'Q'},
    };
    for ( const Case& c : cases )
        EXPECT_FALSE(KivRegisterHotKey(c.window, 1012, c.modifiers, c.key)) << c.what;
    // The streamed message is evaluated only when the check fails, so the first entry is read only
    // if there is one.
    EXPECT_TRUE(log.Messages().IsEmpty()) << log.Messages()[0];
}

TEST(HotKeyLayer, DeliversCtrlAltXWhateverTheLocks)
{
    KivLogCapture log;
    HotKeyTarget target;
    // Registered once for all three cases. X counts Caps Lock and Num Lock as modifiers and
    // matches a grab exactly, so a grab of Ctrl+Alt+X alone would miss presses made with a lock
    // on.
    ASSERT_TRUE(KivRegisterHotKey(target.Frame(), 1012, wxMOD_ALT | wxMOD_CONTROL, 'X'));

    struct Case
    {
        const char* lockKey;
        gboolean (*lockState)(GdkKeymap*);
    };
    const Case cases[] = {
        {nullptr, nullptr},
        {"Caps_Lock", gdk_keymap_get_caps_lock_state},
        {"Num_Lock", gdk_keymap_get_num_lock_state},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.lockKey ? c.lockKey : "no lock");
        // Lives for one pass of the loop, so the lock is pressed off again before the next case
        // begins.
        LockOn lock(c.lockKey);
        if ( c.lockState )
        {
            // The keymap learns of the lock through an event from the X server, so the state may
            // lag behind the key press.
            ASSERT_TRUE(KivWaitFor([&] { return c.lockState(Keymap()) != FALSE; }, 5000))
                << "the lock did not come on";
        }

        const size_t before = target.Seen().size();
        PressKeys("ctrl+alt+x");
        ASSERT_TRUE(target.WaitForCount(before + 1));
        const SeenHotKey& seen = target.Seen().back();
        EXPECT_EQ(seen.id, 1012);
        EXPECT_EQ(seen.keyCode, 'X');
        EXPECT_TRUE(seen.control);
        EXPECT_TRUE(seen.alt);
        EXPECT_FALSE(seen.shift);
        EXPECT_FALSE(seen.meta);
        EXPECT_EQ(seen.object, target.Frame());
    }
    // The last lock was switched off as the loop ended, and this waits until that shows, so that
    // later tests do not start with a lock on.
    EXPECT_TRUE(KivWaitFor([] {
        return !gdk_keymap_get_caps_lock_state(Keymap()) && !gdk_keymap_get_num_lock_state(Keymap());
    }, 5000)) << "a lock stayed on";
    // Three cases with one press each must give three events in total; a press delivered twice
    // would show up here.
    EXPECT_EQ(target.Seen().size(), 3u);
    EXPECT_TRUE(log.Messages().IsEmpty()) << log.Messages()[0];
}

TEST(HotKeyLayer, MapsEachModifierAndKeyKind)
{
    HotKeyTarget target;
    struct Case
    {
        int id;
        int modifiers;
        int key;
        const char* keys;
    };
    // Covers a digit, a function key and the space bar, and between them each of the four
    // modifiers.
    const Case cases[] = {
        {2001, wxMOD_CONTROL | wxMOD_SHIFT, '7', "ctrl+shift+7"},
        {2002, wxMOD_ALT | wxMOD_WIN, WXK_F5, "alt+super+F5"},
        {2003, wxMOD_CONTROL | wxMOD_ALT, WXK_SPACE, "ctrl+alt+space"},
    };
    for ( const Case& c : cases )
    {
        SCOPED_TRACE(c.keys);
        ASSERT_TRUE(KivRegisterHotKey(target.Frame(), c.id, c.modifiers, c.key));
        const size_t before = target.Seen().size();
        PressKeys(c.keys);
        ASSERT_TRUE(target.WaitForCount(before + 1));
        const SeenHotKey& seen = target.Seen().back();
        EXPECT_EQ(seen.id, c.id);
        EXPECT_EQ(seen.keyCode, c.key);
        // Expected flags come from the mask itself: for 2001, Ctrl and Shift must be set and Alt
        // and Meta clear. The Windows modifier, pressed as super, is reported as Meta.
        EXPECT_EQ(seen.control, (c.modifiers & wxMOD_CONTROL) != 0);
        EXPECT_EQ(seen.alt, (c.modifiers & wxMOD_ALT) != 0);
        EXPECT_EQ(seen.shift, (c.modifiers & wxMOD_SHIFT) != 0);
        EXPECT_EQ(seen.meta, (c.modifiers & wxMOD_WIN) != 0);
    }
}

TEST(HotKeyLayer, SecondRegistrationInProcessIsRefused)
{
    HotKeyTarget target;
    HotKeyTarget other;
    ASSERT_TRUE(KivRegisterHotKey(target.Frame(), 1013, wxMOD_ALT | wxMOD_CONTROL, 'C'));
    EXPECT_FALSE(KivRegisterHotKey(target.Frame(), 1013, wxMOD_ALT | wxMOD_CONTROL, 'C'));
    // Neither another window nor another id helps: the combination itself is taken, and the order
    // in which the modifiers are combined makes no difference.
    EXPECT_FALSE(KivRegisterHotKey(other.Frame(), 1020, wxMOD_CONTROL | wxMOD_ALT, 'C'));

    PressKeys("ctrl+alt+c");
    ASSERT_TRUE(target.WaitForCount(1));
    EXPECT_EQ(target.Seen()[0].id, 1013);
    EXPECT_FALSE(target.WaitForCount(2, 300)) << "one press gave two events";
    EXPECT_TRUE(other.Seen().empty());
}

TEST(HotKeyLayer, PressAfterTheWindowIsGoneDoesNothing)
{
    // Only the frame is destroyed later on; the recorder stays alive, so the test can check that
    // it received nothing.
    std::unique_ptr<HotKeyTarget> gone(new HotKeyTarget);
    HotKeyTarget later;
    ASSERT_TRUE(KivRegisterHotKey(gone->Frame(), 1015, wxMOD_ALT | wxMOD_CONTROL, 'Z'));
    ASSERT_TRUE(KivRegisterHotKey(later.Frame(), 1012, wxMOD_ALT | wxMOD_CONTROL, 'X'));
    gone->Destroy();
    ASSERT_EQ(gone->Frame(), nullptr);

    // The X press comes after the Z press, so once it has arrived the Z
    // press has been dispatched too.
    PressKeys("ctrl+alt+z");
    PressKeys("ctrl+alt+x");
    ASSERT_TRUE(later.WaitForCount(1));
    EXPECT_EQ(later.Seen()[0].id, 1012);
    EXPECT_TRUE(gone->Seen().empty());

    // The grab was never given up; a new window takes it over.
    ASSERT_TRUE(KivRegisterHotKey(later.Frame(), 1015, wxMOD_ALT | wxMOD_CONTROL, 'Z'));
    PressKeys("ctrl+alt+z");
    ASSERT_TRUE(later.WaitForCount(2));
    EXPECT_EQ(later.Seen()[1].id, 1015);
    EXPECT_EQ(later.Seen()[1].object, later.Frame());
    // One press after the takeover must give one event, so a third must not turn up.
    EXPECT_FALSE(later.WaitForCount(3, 300));
}

namespace
{
// Keeps the exit status for the owner. The base class's OnTerminate deletes the object, and this
// override does not, so whoever created it has to delete it.
class Holder : public wxProcess
{
public:
    void OnTerminate(int /* pid */, int status) override
    {
        m_status = status;
        m_done = true;
    }
    bool Done() const { return m_done; }
    int Status() const { return m_status; }

private:
    bool m_done = false;
    // Holds -1 until the process has ended, so it is meaningful only once Done is true.
    int m_status = -1;
};

// The copy of this binary that holds the holder's combination; it is told to
// go by a file and is waited for.
class HolderRun
{
public:
    explicit HolderRun(const wxString& dir) : m_dir(dir), m_process(new Holder)
    {
        wxExecuteEnv env;
        // A non-empty map replaces the child's whole environment, so it starts from a copy of
        // ours; otherwise the child would lose settings such as the X display.
        wxGetEnvMap(&env.env);
        env.env[HolderEnv] = dir;
        // Named so that the bytes stay valid while argv points into them.
        const wxCharBuffer exe = wxStandardPaths::Get().GetExecutablePath().fn_str();
        // The filter limits the child to the holder test, and the list must end with a null
        // pointer.
        const char* argv[] = {exe.data(), "--gtest_filter=HotKeyHolder.*", "--gtest_brief=1", nullptr};
        m_pid = wxExecute(argv, wxEXEC_ASYNC, m_process, &env);
    }

    ~HolderRun()
    {
        // Asks the child to leave, and kills it only if it is still running after ten seconds. The
        // destructor also runs when an ASSERT leaves the test early, so a started child is not
        // left holding the keys.
        Release();
        if ( m_pid > 0 && !KivWaitFor([this] { return m_process->Done(); }, 10000) )
        {
            wxProcess::Kill(m_pid, wxSIGKILL);
            KivWaitFor([this] { return m_process->Done(); }, 5000);
        }
        // Until the end is reported, the library still has this pointer and would call OnTerminate
        // on it, so deleting earlier would be a use after free.
        if ( m_process->Done() )
            delete m_process;
    }

    bool Started() const { return m_pid > 0; }
    // Whether the holder started and grabbed its combination.
    ::testing::AssertionResult Holding() const
    {
        if ( !Started() )
            return ::testing::AssertionFailure() << "the holder did not start";
        if ( !KivWaitFor([&] { return wxFileExists(File("held")); }, 20000) )
            return ::testing::AssertionFailure() << "the holder never started";
        if ( KivReadBytes(File("held")) != "1" )
            return ::testing::AssertionFailure() << "the holder could not grab";
        return ::testing::AssertionSuccess();
    }
    wxString File(const char* name) const { return m_dir + "/" + name; }
    void Release() { wxFile().Create(File("release"), true); }
    bool WaitForExit() { return KivWaitFor([this] { return m_process->Done(); }, 10000); }
    int Status() const { return m_process->Status(); }

private:
    wxString m_dir;
    Holder* m_process;
    long m_pid;
};
}

// Runs only as the holder process started by the test below.
TEST(HotKeyHolder, HoldsTheCombination)
{
    wxString dir;
    if ( !wxGetEnv(HolderEnv, &dir) )
        GTEST_SKIP() << "runs only as the helper of HotKeyLayer.AnotherProcessKeepsItsCombination";
    HotKeyTarget target;
    const std::string key = KivReadBytes(dir + "/key");
    ASSERT_EQ(key.size(), 1u);
    const bool held = KivRegisterHotKey(target.Frame(), 3001, HolderModifiers, key[0]);
    // Written whole, then renamed: the parent must never read a half-made file.
    KivWriteBytes(dir + "/held.tmp", held ? "1" : "0");
    wxRenameFile(dir + "/held.tmp", dir + "/held", true);
    // Checked only after the result is written, so the parent reads "0" instead of waiting for a
    // file that does not come.
    ASSERT_TRUE(held);
    // The wait keeps the event loop running, which is what lets the hot key arrive. The first
    // press is noted once in a file, and the 60-second limit ends the process if no release comes.
    EXPECT_TRUE(KivWaitFor([&] {
        if ( !target.Seen().empty() && !wxFileExists(dir + "/pressed") )
            KivWriteBytes(dir + "/pressed", "1");
        return wxFileExists(dir + "/release");
    }, 60000));
}

TEST(HotKeyLayer, AnotherProcessKeepsItsCombination)
{
    static int runs = 0;
    const char key = char('1' + runs++ % 9);
    const wxString keys = wxString("ctrl+alt+shift+") + key;
    const wxString dir = KivTempDir();
    KivWriteBytes(dir + "/key", std::string(1, key));
    HotKeyTarget target;
    {
        HolderRun holder(dir);
        ASSERT_TRUE(holder.Holding());

        KivLogCapture log;
        EXPECT_FALSE(KivRegisterHotKey(target.Frame(), 1014, HolderModifiers, key));
        EXPECT_TRUE(log.Messages().IsEmpty()) << log.Messages()[0];

        PressKeys(keys);
        EXPECT_TRUE(KivWaitFor([&] { return wxFileExists(holder.File("pressed")); }, 5000))
            << "the press did not reach the holder";
        EXPECT_FALSE(target.WaitForCount(1, 300));

        holder.Release();
        ASSERT_TRUE(holder.WaitForExit());
        EXPECT_EQ(holder.Status(), 0);
    }

    // The holder's grab ended with it.
    ASSERT_TRUE(KivRegisterHotKey(target.Frame(), 1014, HolderModifiers, key));
    PressKeys(keys);
    ASSERT_TRUE(target.WaitForCount(1));
    EXPECT_EQ(target.Seen()[0].id, 1014);
}

namespace
{

GLogLevelFlags AlwaysFatal()
{
    const GLogLevelFlags now = g_log_set_always_fatal(GLogLevelFlags(G_LOG_FATAL_MASK));
    g_log_set_always_fatal(now);
    return now;
}

// Warnings end this process for the scope, as --g-fatal-warnings makes them.
class FatalWarnings
{
public:
    FatalWarnings() : m_old(AlwaysFatal())
    {
        g_log_set_always_fatal(GLogLevelFlags(m_old | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL));
    }
    ~FatalWarnings() { g_log_set_always_fatal(m_old); }

private:
    GLogLevelFlags m_old;
};

// Where warnings of no log domain go when no handler of their own takes them.
class DefaultLogHandler
{
public:
    DefaultLogHandler() : m_old(g_log_set_default_handler(Record, this)) {}
    ~DefaultLogHandler() { g_log_set_default_handler(m_old, nullptr); }
    const std::vector<std::string>& Messages() const { return m_messages; }

private:
    static void Record(const gchar*, GLogLevelFlags, const gchar* message, gpointer self)
    {
        static_cast<DefaultLogHandler*>(self)->m_messages.push_back(message ? message : "");
    }

    GLogFunc m_old;
    std::vector<std::string> m_messages;
};
}

// keybinder warns of every refused grab. That goes to the hot keys' trace
// alone: it does not end a process whose warnings are fatal, and once the
// call is over warnings take their usual road again.
TEST(HotKeyLayer, ARefusedGrabIsToldOnlyToTheTrace)
{
    // A digit no other test grabs in this process: the holder must get it.
    const char key = '0';
    const wxString dir = KivTempDir();
    KivWriteBytes(dir + "/key", std::string(1, key));
    HotKeyTarget target;
    HolderRun holder(dir);
    ASSERT_TRUE(holder.Holding());

    const GLogLevelFlags before = AlwaysFatal();
    {
        KivTraceCapture trace("kivhotkeys");
        FatalWarnings fatal;
        const GLogLevelFlags fatalMask = AlwaysFatal();
        EXPECT_FALSE(KivRegisterHotKey(target.Frame(), 1014, HolderModifiers, key));
        EXPECT_EQ(AlwaysFatal(), fatalMask) << "warnings are no longer fatal";
        ASSERT_EQ(trace.Lines().size(), 1u);
        EXPECT_NE(trace.Lines()[0].find("Binding '<Ctrl><Alt><Shift>0' failed!"), std::string::npos)
            << trace.Lines()[0];
    }
    EXPECT_EQ(AlwaysFatal(), before);
    {
        KivTraceCapture trace("kivhotkeys");
        DefaultLogHandler handler;
        g_log(nullptr, G_LOG_LEVEL_WARNING, "a warning after the bind");
        EXPECT_EQ(handler.Messages(), std::vector<std::string>{"a warning after the bind"});
        EXPECT_EQ(trace.Lines(), std::vector<std::string>{});
    }

    holder.Release();
    ASSERT_TRUE(holder.WaitForExit());
    EXPECT_EQ(holder.Status(), 0);
}
