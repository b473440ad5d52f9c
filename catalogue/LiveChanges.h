#pragma once

#include "Catalogue.h"

#include <chrono>

// What other clients change in a shared catalogue, taken every kPollMs on
// the catalogue's own thread (a window's timer, say). While the server is
// gone it is tried again every kRetryMs (kSlowRetryMs when a try had to
// wait for the connection's time limit).
class LiveChanges
{
public:
    static constexpr int kPollMs = 500;
    static constexpr int kRetryMs = 3000;
    static constexpr int kSlowRetryMs = 15000; // after a try that waited for the time limit

    enum class Link
    {
        Up,   // reached: changes holds what others changed
        Gone, // the server cannot be reached
        Back, // reached again after being gone: changes says to read everything
    };

    explicit LiveChanges(Catalogue& db) : m_db(db) {}

    // One look; what changed is added to changes.
    Link Poll(Catalogue::Changes& changes);
    bool IsGone() const { return m_gone; }
    // A call found the server gone: the next try waits kRetryMs from now.
    void NoteGone();

private:
    using Clock = std::chrono::steady_clock;
    Catalogue& m_db;
    bool m_gone = false;
    bool m_slow = false; // the last try waited long
    Clock::time_point m_lastTry;
};
