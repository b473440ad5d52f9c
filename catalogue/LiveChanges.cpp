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
        if (now - m_lastTry < std::chrono::milliseconds(m_slow ? kSlowRetryMs : kRetryMs))
            return Link::Gone;
        const bool open = m_db.Reopen();
        m_lastTry = Clock::now();
        // A server that lets the connection time out holds the thread for
        // the whole time limit: asked much less often.
        m_slow = m_lastTry - now > std::chrono::seconds(1);
        if (!open)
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
