// The audio back end of the player's wxMediaCtrl. The library's own GStreamer
// back end answers true and sends LOADED even for a file it cannot play, and
// knows the length only once playback runs; the player needs a Load that
// tells the truth and a length that is right at once. Elsewhere (wxMSW) the
// library's Windows Media Player back end serves.
#include "platform/KivMedia.h"
#include "player/files/KivRegularFile.h"

#include <wx/mediactrl.h>

namespace
{
wxString& BackendName()
{
#ifdef __WXMSW__
    static wxString name("wxWMP10MediaBackend");
#else
    static wxString name("KivGstMediaBackend");
#endif
    return name;
}
}

// Defined here so that every program asking for the name also links the
// object file that registers the back end class.
wxString KivMediaBackendName()
{
    return BackendName();
}

void KivSetMediaBackendName(const wxString& className)
{
    BackendName() = className;
}

#if !defined(__WXMSW__) && wxUSE_MEDIACTRL

#include <wx/log.h>
#include <wx/strconv.h>
#include <wx/uri.h>

#include <gst/gst.h>
#include <mpg123.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

// Long enough for any local file to preroll; a stall is taken as a refusal.
const std::chrono::milliseconds kLoadTimeout(3000);
// Measuring a length frame by frame reads the whole file: about 3 ms for ten
// minutes from the disk cache, far longer from a slow disk or share. Past
// this, or past the load's own bound, the estimate stands rather than the
// window freezing.
const std::chrono::milliseconds kScanBudget(1000);
// A flushing seek re-prerolls in a few milliseconds.
const GstClockTime kSeekTimeout = 1 * GST_SECOND;

// playbin's GstPlayFlags: audio with its own volume element, nothing else.
const guint kPlayFlagAudio = 1u << 1;
const guint kPlayFlagSoftVolume = 1u << 4;

const char* const kSyncMessage = "kiv-media-sync";

// Refusals are routine (a library full of moved files); they are traced only
// on request (WXTRACE=kivmedia), so a long run of them costs no output.
// wxIMPLEMENT_APP turns trace logging off in a release build; the back end's
// own component keeps it open, and the mask alone decides.
const char* const kTrace = "kivmedia";
const char* const kLogComponent = "vemo/media";
#define wxLOG_COMPONENT kLogComponent

// Opens a file to play without ever waiting (the rule the playlists and the
// settings file are read by): a FIFO, a socket, a device or a folder is
// refused, and so is anything that is not a regular file by the time it is
// open. Returns the descriptor or -1.
int OpenRegularFile(const char* path, const wxString& fileName)
{
    int fd = -1;
    int error = 0;
    switch ( KivOpenRegularFile(path, fd, error) )
    {
    case KivOpenResult::Opened:
        return fd;
    case KivOpenResult::NotRegular:
        wxLogTrace(kTrace, "Cannot play \"%s\": not a regular file", fileName);
        break;
    case KivOpenResult::Failed:
        wxLogTrace(kTrace, "Cannot play \"%s\": %s", fileName, strerror(error));
        break;
    }
    return -1;
}

// The name under which GStreamer reads the file we hold open. Opening it
// reaches that very file, whatever the path names meanwhile; it is never the
// path itself, so nothing GStreamer opens can block.
wxCharBuffer DescriptorPath(int fd)
{
#ifdef __linux__
    const char* const folder = "/proc/self/fd/";
#else
    const char* const folder = "/dev/fd/";
#endif
    return wxString::Format("%s%d", folder, fd).mb_str(wxConvLibc);
}

// libmpg123 reads through these, with offsets of its own (pread), so the
// descriptor's position is never moved. It asks for a frame's few bytes at a
// time; a block read ahead saves a system call per ask. A read past the
// budget fails and ends the scan.
struct ScanInput
{
    int fd;
    off_t offset;
    std::chrono::steady_clock::time_point deadline;
    char block[64 * 1024];
    off_t blockStart;
    size_t blockLength;
};

mpg123_ssize_t ScanRead(void* handle, void* buffer, size_t size)
{
    ScanInput* in = static_cast<ScanInput*>(handle);
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while ( done < size )
    {
        if ( in->offset < in->blockStart ||
             in->offset >= in->blockStart + off_t(in->blockLength) )
        {
            if ( std::chrono::steady_clock::now() > in->deadline )
            {
                errno = ETIMEDOUT;
                return -1;
            }
            const ssize_t got = pread(in->fd, in->block, sizeof in->block, in->offset);
            if ( got < 0 )
                return done ? mpg123_ssize_t(done) : -1;
            in->blockStart = in->offset;
            in->blockLength = size_t(got);
            if ( got == 0 )
                break;
        }
        const size_t at = size_t(in->offset - in->blockStart);
        const size_t take = std::min(size - done, in->blockLength - at);
        memcpy(out + done, in->block + at, take);
        done += take;
        in->offset += off_t(take);
    }
    return mpg123_ssize_t(done);
}

off_t ScanSeek(void* handle, off_t offset, int whence)
{
    ScanInput* in = static_cast<ScanInput*>(handle);
    off_t base = 0;
    if ( whence == SEEK_CUR )
        base = in->offset;
    else if ( whence == SEEK_END )
    {
        struct stat st;
        if ( fstat(in->fd, &st) != 0 )
            return -1;
        base = st.st_size;
    }
    else if ( whence != SEEK_SET )
    {
        errno = EINVAL;
        return -1;
    }
    if ( base + offset < 0 )
    {
        errno = EINVAL;
        return -1;
    }
    in->offset = base + offset;
    return in->offset;
}

// The length of an MPEG audio stream that states none, measured by libmpg123
// over every frame; false, with the reason, when it is no such stream or the
// scan ran out of time. Safe on any thread: it touches nothing of wx.
bool ScanMpegLength(int fd, Clock::time_point deadline, gint64* ms, std::string* why)
{
    static const bool ready = mpg123_init() == MPG123_OK;
    if ( !ready )
    {
        *why = "libmpg123 did not start";
        return false;
    }
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    if ( !mh )
    {
        *why = "libmpg123 has no decoder";
        return false;
    }
    std::unique_ptr<ScanInput> in(new ScanInput);
    in->fd = fd;
    in->offset = 0;
    in->deadline = deadline;
    in->blockStart = 0;
    in->blockLength = 0;
    bool measured = false;
    long rate = 0;
    int channels = 0, encoding = 0;
    if ( mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0) == MPG123_OK &&
         mpg123_replace_reader_handle(mh, ScanRead, ScanSeek, nullptr) == MPG123_OK &&
         mpg123_open_handle(mh, in.get()) == MPG123_OK &&
         mpg123_getformat(mh, &rate, &channels, &encoding) == MPG123_OK &&
         rate > 0 && mpg123_scan(mh) == MPG123_OK )
    {
        const off_t samples = mpg123_length(mh);
        if ( samples > 0 )
        {
            *ms = gint64(samples) * 1000 / rate;
            measured = true;
        }
    }
    if ( !measured )
        *why = mpg123_strerror(mh);
    mpg123_close(mh);
    mpg123_delete(mh);
    return measured;
}

// The scan on a thread of its own, with a descriptor of its own: a read that
// stalls (a share that stops answering) keeps only that thread waiting, which
// ends by itself once the read returns. False when no length came in time.
bool MeasureMpegLength(int fd, Clock::time_point deadline, gint64* ms)
{
    struct Scan
    {
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        bool measured = false;
        gint64 ms = 0;
        std::string why;
    };
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if ( own < 0 )
    {
        wxLogTrace(kTrace, "No length measured: %s", strerror(errno));
        return false;
    }
    std::shared_ptr<Scan> scan = std::make_shared<Scan>();
    try
    {
        std::thread([scan, own, deadline] {
            gint64 length = 0;
            std::string why;
            const bool measured = ScanMpegLength(own, deadline, &length, &why);
            close(own);
            std::lock_guard<std::mutex> hold(scan->lock);
            scan->done = true;
            scan->measured = measured;
            scan->ms = length;
            scan->why = why;
            scan->finished.notify_all();
        }).detach();
    }
    catch ( const std::system_error& e )
    {
        close(own);
        wxLogTrace(kTrace, "No length measured: %s", e.what());
        return false;
    }
    std::unique_lock<std::mutex> hold(scan->lock);
    // The scan stops itself at the deadline between two reads; the grace is
    // for its last read to come back.
    if ( !scan->finished.wait_until(hold, deadline + std::chrono::milliseconds(20),
                                    [&] { return scan->done; }) )
    {
        wxLogTrace(kTrace, "No length measured: a read did not return in time");
        return false;
    }
    if ( !scan->measured )
    {
        wxLogTrace(kTrace, "No length measured: %s", scan->why.c_str());
        return false;
    }
    *ms = scan->ms;
    return true;
}

// Everything that may wait on a pipeline's streaming thread, done on a thread
// of the pipeline's own, in the order asked. A read that stalls (a share that
// stops answering) holds the streaming thread's lock: taking the pipeline to
// READY or NULL waits for the read to return, and so does a flushing seek,
// which keeps the pipeline's state lock meanwhile, so that a change between
// PLAYING and PAUSED asked for after it would wait as well; state changes come
// here for that. Position and duration queries and the volume never wait, and
// stay with the caller.
//
// The worker owns the pipeline's reference and the descriptor it reads from
// the start; TearDown hands them over for good: the pipeline goes to NULL and
// is dropped, the descriptor is closed after it, and the thread ends. Nothing
// here touches wx, so a thread still waiting when the program ends holds up
// nothing and finds nothing destroyed under it.
class PipelineWorker
{
public:
    // Takes over the pipeline's reference and the descriptor; null when no
    // thread can be had (the pipeline is then dropped at once).
    static PipelineWorker* Start(GstElement* pipeline, int fd);

    // Posts kSyncMessage to the bus once the change is asked for.
    void SetState(GstState state);
    // A flushing seek, then the re-preroll, bounded. Seeks asked for while
    // one waits are merged into the last.
    void Seek(gint64 ms);
    // A seek has been asked for and the pipeline is not at its place yet.
    bool Seeking();
    // The last call: what was still to do is dropped, and the worker is gone
    // for the caller.
    void TearDown();

private:
    enum class Kind { State, Seek, TearDown };
    struct Command
    {
        Kind kind;
        GstState state;
        gint64 ms;
    };

    PipelineWorker(GstElement* pipeline, int fd) : m_pipeline(pipeline), m_fd(fd) {}
    void Post(const Command& command);
    void Run();
    void Drop();

    GstElement* const m_pipeline;
    const int m_fd;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Command> m_queue;
    // Seeks queued or under way.
    int m_seeks = 0;
};

PipelineWorker* PipelineWorker::Start(GstElement* pipeline, int fd)
{
    PipelineWorker* worker = new PipelineWorker(pipeline, fd);
    try
    {
        std::thread(&PipelineWorker::Run, worker).detach();
    }
    catch ( const std::system_error& e )
    {
        wxLogDebug("No thread for the pipeline: %s", e.what());
        worker->Drop();
        delete worker;
        return nullptr;
    }
    return worker;
}

void PipelineWorker::Post(const Command& command)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if ( command.kind == Kind::Seek )
    {
        if ( !m_queue.empty() && m_queue.back().kind == Kind::Seek )
        {
            m_queue.back().ms = command.ms;
            return;
        }
        ++m_seeks;
    }
    m_queue.push_back(command);
    m_wake.notify_one();
}

void PipelineWorker::SetState(GstState state)
{
    Post(Command{Kind::State, state, 0});
}

void PipelineWorker::Seek(gint64 ms)
{
    Post(Command{Kind::Seek, GST_STATE_VOID_PENDING, ms});
}

bool PipelineWorker::Seeking()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_seeks > 0;
}

void PipelineWorker::TearDown()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_queue.clear();
    m_seeks = 0;
    m_queue.push_back(Command{Kind::TearDown, GST_STATE_NULL, 0});
    m_wake.notify_one();
}

void PipelineWorker::Drop()
{
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_pipeline);
    // Only once the pipeline is down can nothing read it any more.
    if ( m_fd >= 0 )
        close(m_fd);
}

void PipelineWorker::Run()
{
    for ( ;; )
    {
        Command command;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_wake.wait(hold, [this] { return !m_queue.empty(); });
            command = m_queue.front();
            m_queue.pop_front();
        }
        switch ( command.kind )
        {
            case Kind::State:
            {
                gst_element_set_state(m_pipeline, command.state);
                // When the pipeline already rests in the state asked for, no
                // state change follows; this message settles the request all
                // the same.
                GstBus* bus = gst_element_get_bus(m_pipeline);
                gst_bus_post(bus, gst_message_new_application(
                                      GST_OBJECT(m_pipeline),
                                      gst_structure_new_empty(kSyncMessage)));
                gst_object_unref(bus);
                break;
            }

            case Kind::Seek:
            {
                if ( gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME,
                                             GstSeekFlags(GST_SEEK_FLAG_FLUSH |
                                                          GST_SEEK_FLAG_ACCURATE),
                                             command.ms * GST_MSECOND) )
                    gst_element_get_state(m_pipeline, nullptr, nullptr, kSeekTimeout);
                std::lock_guard<std::mutex> hold(m_lock);
                if ( m_seeks > 0 )
                    --m_seeks;
                break;
            }

            case Kind::TearDown:
                Drop();
                delete this;
                return;
        }
    }
}
}

class KivGstMediaBackend : public wxMediaBackendCommonBase
{
public:
    KivGstMediaBackend() = default;
    ~KivGstMediaBackend() override;

    bool CreateControl(wxControl* ctrl, wxWindow* parent, wxWindowID id,
                       const wxPoint& pos, const wxSize& size, long style,
                       const wxValidator& validator,
                       const wxString& name) override;

    bool Load(const wxString& fileName) override;
    bool Load(const wxURI&) override { return false; }
    bool Load(const wxURI&, const wxURI&) override { return false; }

    bool Play() override;
    bool Pause() override;
    bool Stop() override;

    bool SetPosition(wxLongLong where) override;
    wxLongLong GetPosition() override;
    wxLongLong GetDuration() override;

    wxMediaState GetState() override;

    double GetVolume() override;
    bool SetVolume(double volume) override;

    wxSize GetVideoSize() const override { return wxSize(0, 0); }
    double GetPlaybackRate() override { return 1.0; }
    bool SetPlaybackRate(double) override { return false; }

private:
    // The user's last request whose notification is still owed.
    enum class Request { None, Play, Pause };

    static gboolean BusCallback(GstBus* bus, GstMessage* msg, gpointer self);
    void OnBusMessage(GstMessage* msg);
    void SettleRequest();
    void RestAtStart();
    void EndOfFile();
    void Unload();
    bool Ask(GstState state, Request request);

    // Whether GStreamer started and has a playbin to make.
    bool m_ready = false;
    // The stream being played, made afresh by each Load and handed to its
    // worker to be torn down by Unload: the window never waits for a read.
    // m_pipeline is the worker's, borrowed for what does not wait.
    GstElement* m_pipeline = nullptr;
    PipelineWorker* m_worker = nullptr;
    guint m_watch = 0;
    bool m_loaded = false;
    // Loaded but stopped: the pipeline rests prerolled in PAUSED at the
    // start, so a later Play starts at once.
    bool m_stopped = true;
    gint64 m_stoppedPos = 0;
    // Where the last Play or Pause sends the pipeline.
    GstState m_target = GST_STATE_PAUSED;
    gint64 m_duration = 0;
    // The length came from the stream's header or from a scan of every
    // frame; no later estimate replaces it.
    bool m_durationKnown = false;
    gint64 m_lastPos = 0;
    double m_volume = 1.0;
    Request m_request = Request::None;

    wxDECLARE_DYNAMIC_CLASS(KivGstMediaBackend);
};

wxIMPLEMENT_DYNAMIC_CLASS(KivGstMediaBackend, wxMediaBackend);

KivGstMediaBackend::~KivGstMediaBackend()
{
    Unload();
}

bool KivGstMediaBackend::CreateControl(wxControl* ctrl, wxWindow* parent,
                                       wxWindowID id, const wxPoint& pos,
                                       const wxSize& size, long style,
                                       const wxValidator& validator,
                                       const wxString& name)
{
    // Only a run that asks for the trace opens it: an open one costs every
    // refusal a look-up, which a run of 200,000 moved files feels.
    if ( wxLog::IsAllowedTraceMask(kTrace) )
        wxLog::SetComponentLevel(kLogComponent, wxLOG_Trace);
    GError* error = nullptr;
    if ( !gst_init_check(nullptr, nullptr, &error) )
    {
        wxLogDebug("GStreamer could not start: %s",
                   error ? error->message : "unknown reason");
        g_clear_error(&error);
        return false;
    }

    GstElementFactory* playbin = gst_element_factory_find("playbin");
    if ( !playbin )
    {
        wxLogDebug("GStreamer has no playbin");
        return false;
    }
    gst_object_unref(playbin);
    m_ready = true;

    if ( !ctrl->wxControl::Create(parent, id, pos, size, style | wxNO_BORDER,
                                  validator, name) )
        return false;
    m_ctrl = wxStaticCast(ctrl, wxMediaCtrl);
    return true;
}

void KivGstMediaBackend::Unload()
{
    m_request = Request::None;
    m_loaded = false;
    m_stopped = true;
    m_stoppedPos = 0;
    m_target = GST_STATE_PAUSED;
    m_duration = 0;
    m_durationKnown = false;
    m_lastPos = 0;
    if ( m_watch )
    {
        // Removed on the GUI thread, which runs the watch: nothing of the old
        // stream is heard after this.
        GstBus* bus = gst_element_get_bus(m_pipeline);
        gst_bus_remove_watch(bus);
        gst_object_unref(bus);
        m_watch = 0;
    }
    if ( m_worker )
        m_worker->TearDown();
    m_worker = nullptr;
    m_pipeline = nullptr;
}

bool KivGstMediaBackend::Load(const wxString& fileName)
{
    Unload();
    if ( !m_ready || fileName.empty() )
        return false;
    const Clock::time_point deadline = Clock::now() + kLoadTimeout;

    // The path's own bytes, as the file system has them; never a URI.
    const wxCharBuffer fnBytes = wxConvFileName->cWX2MB(fileName);
    if ( !fnBytes.data() || !*fnBytes.data() )
        return false;
    const int fd = OpenRegularFile(fnBytes.data(), fileName);
    if ( fd < 0 )
        return false;
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(DescriptorPath(fd).data(), &error);
    if ( !uri )
    {
        wxLogDebug("No URI for \"%s\": %s", fileName,
                   error ? error->message : "unknown reason");
        g_clear_error(&error);
        close(fd);
        return false;
    }

    // A playbin of its own for each file: the one before may still wait for
    // a read, and is torn down without us.
    GstElement* pipeline = gst_element_factory_make("playbin", nullptr);
    if ( !pipeline )
    {
        wxLogDebug("GStreamer could not make a playbin");
        g_free(uri);
        close(fd);
        return false;
    }
    gst_object_ref_sink(pipeline);
    if ( GstElement* videoSink = gst_element_factory_make("fakesink", nullptr) )
        g_object_set(pipeline, "video-sink", videoSink, nullptr);
    g_object_set(pipeline, "flags", kPlayFlagAudio | kPlayFlagSoftVolume,
                 "uri", uri, "volume", m_volume, nullptr);
    g_free(uri);
    m_worker = PipelineWorker::Start(pipeline, fd);
    if ( !m_worker )
        return false;
    m_pipeline = pipeline;

    // The change to PAUSED returns at once, a stalled read or not: the
    // preroll runs on the streaming threads, and only this wait is bounded.
    GstStateChangeReturn ret = gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    if ( ret != GST_STATE_CHANGE_FAILURE )
    {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
            deadline - Clock::now());
        ret = gst_element_get_state(m_pipeline, nullptr, nullptr,
                                    GstClockTime(std::max<gint64>(left.count(), 0)));
    }

    // The preroll's messages: a reason to refuse, and the stream's bit rate
    // for a length the stream itself does not state.
    GstMessage* errorMsg = nullptr;
    guint bitrate = 0;
    GstBus* bus = gst_element_get_bus(m_pipeline);
    while ( GstMessage* msg = gst_bus_pop(bus) )
    {
        if ( GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR && !errorMsg )
        {
            errorMsg = gst_message_ref(msg);
        }
        else if ( GST_MESSAGE_TYPE(msg) == GST_MESSAGE_TAG && !bitrate )
        {
            GstTagList* tags = nullptr;
            gst_message_parse_tag(msg, &tags);
            if ( !gst_tag_list_get_uint(tags, GST_TAG_NOMINAL_BITRATE, &bitrate) )
                gst_tag_list_get_uint(tags, GST_TAG_BITRATE, &bitrate);
            gst_tag_list_unref(tags);
        }
        gst_message_unref(msg);
    }

    const bool prerolled = ret == GST_STATE_CHANGE_SUCCESS ||
                           ret == GST_STATE_CHANGE_NO_PREROLL;
    if ( !prerolled || errorMsg )
    {
        gst_object_unref(bus);
        GError* why = nullptr;
        if ( errorMsg )
        {
            gst_message_parse_error(errorMsg, &why, nullptr);
            gst_message_unref(errorMsg);
        }
        wxLogTrace(kTrace, "Cannot play \"%s\": %s", fileName,
                   why ? why->message : "no preroll in time");
        g_clear_error(&why);
        Unload();
        return false;
    }

    gint64 duration = 0;
    gint64 bytes = 0;
    if ( gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &duration) &&
         duration > 0 )
    {
        m_duration = duration / GST_MSECOND;
        m_durationKnown = true;
    }
    else if ( MeasureMpegLength(fd, std::min(deadline, Clock::now() + kScanBudget),
                                &m_duration) )
    {
        // An mp3 without a header that gives its length: the parser would
        // guess from the first frames' rate, which a variable-rate file
        // belies; every frame counted gives the real length.
        m_durationKnown = true;
    }
    else if ( bitrate > 0 &&
              gst_element_query_duration(m_pipeline, GST_FORMAT_BYTES, &bytes) &&
              bytes > 0 )
    {
        // A stream that could not be measured: its size over its rate, as
        // the parser would estimate it after reading ahead.
        m_duration = gint64(guint64(bytes) * 8000 / bitrate);
    }

    // The watch runs on the default main context, which the GTK main loop
    // dispatches: every notification is raised on the GUI thread.
    m_watch = gst_bus_add_watch(bus, &KivGstMediaBackend::BusCallback, this);
    gst_object_unref(bus);

    m_loaded = true;
    m_stopped = true;
    m_target = GST_STATE_PAUSED;
    NotifyMovieLoaded();
    return true;
}

bool KivGstMediaBackend::Ask(GstState state, Request request)
{
    if ( !m_loaded )
        return false;
    m_request = request;
    m_target = state;
    m_worker->SetState(state);
    return true;
}

bool KivGstMediaBackend::Play()
{
    if ( !Ask(GST_STATE_PLAYING, Request::Play) )
        return false;
    m_stopped = false;
    return true;
}

bool KivGstMediaBackend::Pause()
{
    if ( !Ask(GST_STATE_PAUSED, Request::Pause) )
        return false;
    m_stopped = false;
    return true;
}

void KivGstMediaBackend::RestAtStart()
{
    m_stopped = true;
    m_stoppedPos = 0;
    m_lastPos = 0;
    m_target = GST_STATE_PAUSED;
    m_worker->SetState(GST_STATE_PAUSED);
    m_worker->Seek(0);
}

bool KivGstMediaBackend::Stop()
{
    if ( !m_loaded )
        return false;
    // Stopped is where the stream stands for the caller from now on, even
    // while the pipeline still waits for a read to get there; no request is
    // owed any more.
    m_request = Request::None;
    RestAtStart();
    QueueStopEvent();
    return true;
}

bool KivGstMediaBackend::SetPosition(wxLongLong where)
{
    if ( !m_loaded )
        return false;
    gint64 ms = where.GetValue();
    if ( ms < 0 )
        ms = 0;
    if ( ms > G_MAXINT64 / GST_MSECOND )
        ms = G_MAXINT64 / GST_MSECOND;
    // Tell answers the new place until the pipeline has got there.
    m_worker->Seek(ms);
    m_lastPos = ms;
    if ( m_stopped )
        m_stoppedPos = ms;
    return true;
}

wxLongLong KivGstMediaBackend::GetPosition()
{
    if ( !m_loaded )
        return 0;
    if ( m_stopped )
        return m_stoppedPos;
    if ( m_worker->Seeking() )
        return m_lastPos;
    gint64 pos = 0;
    if ( gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &pos) && pos >= 0 )
        m_lastPos = pos / GST_MSECOND;
    return m_lastPos;
}

wxLongLong KivGstMediaBackend::GetDuration()
{
    if ( !m_loaded )
        return 0;
    if ( m_durationKnown )
        return m_duration;
    // Some streams only estimate their length at preroll; take a better
    // answer whenever one comes.
    gint64 duration = 0;
    if ( gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &duration) &&
         duration > 0 )
        m_duration = duration / GST_MSECOND;
    return m_duration;
}

wxMediaState KivGstMediaBackend::GetState()
{
    if ( !m_loaded || m_stopped )
        return wxMEDIASTATE_STOPPED;
    // Where the pipeline is heading: Play and Pause take effect at once from
    // the caller's point of view.
    return m_target == GST_STATE_PLAYING ? wxMEDIASTATE_PLAYING : wxMEDIASTATE_PAUSED;
}

double KivGstMediaBackend::GetVolume()
{
    return m_loaded ? m_volume : 0.0;
}

bool KivGstMediaBackend::SetVolume(double volume)
{
    if ( !(volume >= 0.0) )
        volume = 0.0;
    if ( volume > 1.0 )
        volume = 1.0;
    m_volume = volume;
    if ( m_pipeline )
        g_object_set(m_pipeline, "volume", m_volume, nullptr);
    return true;
}

gboolean KivGstMediaBackend::BusCallback(GstBus*, GstMessage* msg, gpointer self)
{
    static_cast<KivGstMediaBackend*>(self)->OnBusMessage(msg);
    return TRUE;
}

void KivGstMediaBackend::OnBusMessage(GstMessage* msg)
{
    if ( !m_loaded )
        return;
    switch ( GST_MESSAGE_TYPE(msg) )
    {
        case GST_MESSAGE_EOS:
            EndOfFile();
            break;

        case GST_MESSAGE_ERROR:
        {
            GError* why = nullptr;
            gst_message_parse_error(msg, &why, nullptr);
            wxLogDebug("Playback failed: %s", why ? why->message : "unknown reason");
            g_clear_error(&why);
            const bool wasStopped = m_stopped;
            Unload();
            // A file that breaks while it plays ends like any other, so the
            // player goes on to the next one.
            if ( !wasStopped )
            {
                QueueStopEvent();
                QueueFinishEvent();
            }
            break;
        }

        case GST_MESSAGE_STATE_CHANGED:
        case GST_MESSAGE_ASYNC_DONE:
        case GST_MESSAGE_APPLICATION:
            if ( GST_MESSAGE_SRC(msg) == GST_OBJECT(m_pipeline) )
                SettleRequest();
            break;

        default:
            break;
    }
}

void KivGstMediaBackend::SettleRequest()
{
    if ( m_request == Request::None )
        return;
    GstState current = GST_STATE_NULL;
    GstState pending = GST_STATE_VOID_PENDING;
    const GstStateChangeReturn ret =
        gst_element_get_state(m_pipeline, &current, &pending, 0);
    if ( ret == GST_STATE_CHANGE_ASYNC || pending != GST_STATE_VOID_PENDING )
        return;
    const GstState wanted =
        m_request == Request::Play ? GST_STATE_PLAYING : GST_STATE_PAUSED;
    if ( current != wanted )
        return;

    const Request done = m_request;
    m_request = Request::None;
    switch ( done )
    {
        case Request::Play:  QueuePlayEvent();  break;
        case Request::Pause: QueuePauseEvent(); break;
        case Request::None:  break;
    }
}

void KivGstMediaBackend::EndOfFile()
{
    // A request still owed would arrive after the end; the end answers it.
    m_request = Request::None;
    if ( m_stopped )
        return;
    // Rest at the start, prerolled, as after Stop.
    RestAtStart();
    QueueStopEvent();
    QueueFinishEvent();
}

#endif
