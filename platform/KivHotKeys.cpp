#include "platform/KivHotKeys.h"

#if wxUSE_HOTKEY

bool KivRegisterHotKey(wxWindow* window, int id, int modifiers, int keyCode)
{
    return window && window->RegisterHotKey(id, modifiers, keyCode);
}

#else // our own layer

wxDEFINE_EVENT(KIV_EVT_HOTKEY, wxKeyEvent);

#if defined(__WXGTK__)

#include <wx/log.h>
#include <wx/weakref.h>

#include <map>
#include <string>

#include <keybinder.h>
#include <gdk/gdk.h>
#include <glib.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace
{
// One grab on the X server. The grab outlives the window it was made for:
// nothing unregisters, so a press after the window is gone must find no one.
struct KivHotKeyBinding
{
    wxWeakRef<wxWindow> window;
    int id;
    int modifiers;
    int keyCode;
};

// Keyed by accelerator string: X calls back once per bind, so one grab per
// combination keeps it to one event per press.
std::map<std::string, KivHotKeyBinding*>& Bindings()
{
    static std::map<std::string, KivHotKeyBinding*> bindings;
    return bindings;
}

bool HaveX11Display()
{
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display) && keybinder_supported();
#else
    return false;
#endif
}

const int KnownModifiers = wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT | wxMOD_WIN;

// gtk_accelerator_parse syntax, modifiers always in the same order so that
// one combination always gives one string.
std::string AcceleratorFor(int modifiers, int keyCode)
{
    if ( modifiers & ~KnownModifiers )
        return std::string();

    std::string key;
    if ( keyCode >= 'A' && keyCode <= 'Z' )
        key = char(keyCode - 'A' + 'a');
    else if ( keyCode >= '0' && keyCode <= '9' )
        key = char(keyCode);
    else if ( keyCode == WXK_SPACE )
        key = "space";
    else if ( keyCode >= WXK_F1 && keyCode <= WXK_F24 )
        key = "F" + std::to_string(keyCode - WXK_F1 + 1);
    else
        return std::string();

    std::string accel;
    if ( modifiers & wxMOD_CONTROL )
        accel += "<Ctrl>";
    if ( modifiers & wxMOD_ALT )
        accel += "<Alt>";
    if ( modifiers & wxMOD_SHIFT )
        accel += "<Shift>";
    if ( modifiers & wxMOD_WIN )
        accel += "<Super>";
    return accel + key;
}

// Turned on with WXTRACE=kivhotkeys. wxIMPLEMENT_APP turns trace and debug
// logging off in a release build; this layer's own component keeps its trace
// open in every build, and the mask alone decides.
const char* const TraceMask = "kivhotkeys";
const char* const LogComponent = "vemo/hotkeys";
#define wxLOG_COMPONENT LogComponent

// keybinder tells of a refused grab with a g_warning of no log domain, on
// top of the false it returns. A refusal is an ordinary outcome here (a
// second copy of the player, another program holding the keys), so for the
// length of one bind call such a warning goes to the trace instead of
// stderr; and as --g-fatal-warnings makes a warning fatal whatever handler
// takes it, warnings are not fatal meanwhile. Everything else keeps its
// normal path.
class RefusalsToTrace
{
public:
    RefusalsToTrace()
        : m_handler(g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, ToTrace, nullptr)),
          m_alwaysFatal(g_log_set_always_fatal(GLogLevelFlags(G_LOG_FATAL_MASK)))
    {
        g_log_set_always_fatal(GLogLevelFlags(m_alwaysFatal & ~G_LOG_LEVEL_WARNING));
    }

    ~RefusalsToTrace()
    {
        g_log_set_always_fatal(m_alwaysFatal);
        g_log_remove_handler(nullptr, m_handler);
    }

    RefusalsToTrace(const RefusalsToTrace&) = delete;
    RefusalsToTrace& operator=(const RefusalsToTrace&) = delete;

private:
    static void ToTrace(const gchar* /* domain */, GLogLevelFlags /* level */,
                        const gchar* message, gpointer /* data */)
    {
        if ( !message )
            return;
        wxString text = wxString::FromUTF8(message);
        if ( text.empty() )
            text = wxString::From8BitData(message);
        wxLogTrace(TraceMask, "%s", text);
    }

    guint m_handler;
    GLogLevelFlags m_alwaysFatal;
};

void OnKeyBinderPress(const char* /* keystring */, void* data)
{
    const KivHotKeyBinding* binding = static_cast<KivHotKeyBinding*>(data);
    wxWindow* window = binding->window.get();
    if ( !window || window->IsBeingDeleted() )
        return;

    wxKeyEvent event(KIV_EVT_HOTKEY);
    event.SetId(binding->id);
    event.SetEventObject(window);
    event.m_keyCode = binding->keyCode;
    event.SetControlDown((binding->modifiers & wxMOD_CONTROL) != 0);
    event.SetAltDown((binding->modifiers & wxMOD_ALT) != 0);
    event.SetShiftDown((binding->modifiers & wxMOD_SHIFT) != 0);
    event.SetMetaDown((binding->modifiers & wxMOD_WIN) != 0);
    event.SetTimestamp(keybinder_get_current_event_time());
    window->GetEventHandler()->SafelyProcessEvent(event);
}
}

bool KivRegisterHotKey(wxWindow* window, int id, int modifiers, int keyCode)
{
    if ( !window )
        return false;

    const std::string accel = AcceleratorFor(modifiers, keyCode);
    if ( accel.empty() || !HaveX11Display() )
        return false;

    static bool initialised = false;
    if ( !initialised )
    {
        keybinder_init();
        wxLog::SetComponentLevel(LogComponent, wxLOG_Trace);
        initialised = true;
    }

    auto& bindings = Bindings();
    auto held = bindings.find(accel);
    if ( held != bindings.end() )
    {
        KivHotKeyBinding* binding = held->second;
        if ( binding->window )
            return false;

        // Our own grab whose window has gone: hand it to the new window
        // rather than grabbing again.
        binding->window = window;
        binding->id = id;
        binding->modifiers = modifiers;
        binding->keyCode = keyCode;
        return true;
    }

    // Raw accelerators: with cooked ones, a press with Caps Lock on never
    // matches the grab.
    keybinder_set_use_cooked_accelerators(FALSE);

    KivHotKeyBinding* binding = new KivHotKeyBinding{window, id, modifiers, keyCode};
    // Fails when another client holds the grab; keybinder traps the X error.
    bool bound;
    {
        RefusalsToTrace quiet;
        bound = keybinder_bind(accel.c_str(), OnKeyBinderPress, binding) != FALSE;
    }
    if ( !bound )
    {
        delete binding;
        return false;
    }
    bindings[accel] = binding;
    return true;
}

#else // neither wxMSW nor GTK

bool KivRegisterHotKey(wxWindow*, int, int, int)
{
    return false;
}

#endif

#endif
