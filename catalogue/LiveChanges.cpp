#include "LiveChanges.h"

void LiveChanges::NoteGone()
{
    if (!m_gone)
        m_lastTry = Clock::now();
    m_gone = true;
}

LiveChanges::Link LiveChanges::Poll(Catalogue::Changes& changes)
{
    if (m_gone)
    {
        const Clock::time_point now = Clock::now();
        if (now - m_lastTry < std::chrono::milliseconds(kRetryMs))
            return Link::Gone;
        m_lastTry = now;
        if (!m_db.Reopen())
            return Link::Gone;
    }
    if (m_db.TakeChanges(changes) == Catalogue::kUnreachable)
    {
        NoteGone();
        return Link::Gone;
    }
    if (!m_gone)
        return Link::Up;
    // Whatever others did meanwhile was not heard.
    m_gone = false;
    changes.everything = true;
    return Link::Back;
}
