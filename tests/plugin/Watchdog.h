// Ends the test program when work that may hang overruns its time, so a hang
// fails the test at once instead of stalling the run. Made on the thread that
// does the work; its own thread only waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class Watchdog
{
public:
    Watchdog (std::string what, int seconds)
        : work (std::move (what)), waiter ([this, seconds] { watch (seconds); })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> hold (mutex);
            finished = true;
        }
        wake.notify_one();
        waiter.join();
    }

    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;

private:
    void watch (int seconds)
    {
        std::unique_lock<std::mutex> hold (mutex);
        if (wake.wait_for (hold, std::chrono::seconds (seconds), [this] { return finished; }))
            return;
        std::fprintf (stderr, "FAILED: %s did not finish within %d s\n", work.c_str(), seconds);
        std::fflush (stderr);
        std::_Exit (124);
    }

    std::string work;
    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    std::thread waiter;
};
