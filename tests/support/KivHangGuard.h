#ifndef KIV_HANG_GUARD_H
#define KIV_HANG_GUARD_H

// Ends the test program, naming the step, when that step has not finished in
// time. A read that never ends (a device such as /dev/zero, filling memory as
// it goes) can neither be rescued nor waited out, and a run that hangs tells
// nothing while it holds everything else up.
//
//     {
//         KivHangGuard guard("loading a link to /dev/zero");
//         ... the step ...
//     } // finished: the guard lets go
//
// Header only: the unit tests have no GUI support library to link.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class KivHangGuard
{
public:
    explicit KivHangGuard(const std::string& step, int graceMs = 8000)
        : m_thread([this, step, graceMs] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if ( !m_ended.wait_for(lock, std::chrono::milliseconds(graceMs), [this] { return m_finished; }) )
              {
                  std::fprintf(stderr, "%s did not finish within %d ms; the tests end here\n", step.c_str(),
                               graceMs);
                  std::fflush(stderr);
                  std::abort();
              }
          })
    {
    }

    ~KivHangGuard()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_ended.notify_one();
        m_thread.join();
    }

    KivHangGuard(const KivHangGuard&) = delete;
    KivHangGuard& operator=(const KivHangGuard&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_finished = false;
    std::thread m_thread; // last, so it starts once the rest is there
};

#endif
