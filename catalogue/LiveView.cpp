#include "LiveView.h"

#include "FilePath.h"

#include <wx/filename.h>

namespace
{
wxString FolderOf(const wxString& path)
{
    return wxFileName(path).GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
}
}

bool LiveView::ListsFolder(const wxString& folder, int mode, const wxString& dir)
{
    if (folder.empty())
        return false;
    switch (mode)
    {
    case 2:
        return true;
    case 1:
        return FilePath::IsSameDir(dir, folder) || FilePath::IsSubDir(folder, dir);
    default:
        return FilePath::IsSameDir(dir, folder);
    }
}

LiveView::Plan LiveView::Next(Catalogue& db, const Window& window, Clock::time_point now)
{
    Plan plan;
    if (!m_pending.Any() || window.waiting)
        return plan;
    plan.watchFolders = m_pending.watchFolders;
    m_pending.watchFolders = false;
    if (!window.listed)
    {
        m_pending = Catalogue::Changes();
        return plan;
    }

    // Rows shown are redrawn where they are; a row that came or went needs
    // the whole listing.
    Catalogue::Changes listing; // what only a whole listing shows
    listing.everything = m_pending.everything;
    for (const wxString& path : m_pending.paths)
    {
        if (listing.everything)
            break;
        const int row = window.listed->Index(path, true);
        MovieRec rec;
        if (row != wxNOT_FOUND && db.GetMovieByPath(path, rec, window.images))
            plan.rows.emplace_back(row, std::move(rec));
        else if (row != wxNOT_FOUND || ListsFolder(window.folder, window.mode, FolderOf(path)))
            listing.paths.insert(path); // came, or went
    }
    m_pending = Catalogue::Changes();
    if (listing.Any())
    {
        // A run of its own lists again at its end; another computer's scan
        // announces a row per file: one listing at most every so often.
        // Meanwhile the rows shown change where they are.
        if (window.scanning || (m_lastWhole && now - *m_lastWhole < std::chrono::milliseconds(kWholeRefreshMs)))
        {
            m_pending = listing;
        }
        else
        {
            m_lastWhole = now;
            plan.rows.clear();
            plan.whole = true;
            return plan;
        }
    }
    for (const auto& row : plan.rows)
        plan.selected = plan.selected || (*window.listed)[row.first] == window.selected;
    return plan;
}

KeptWrites::Replay KeptWrites::WriteAll(Catalogue& db)
{
    Replay replay;
    size_t done = 0;
    for (; done < m_writes.size(); ++done)
    {
        const int rc = m_writes[done](db);
        const Catalogue::Failure failure = Catalogue::FailureOf(rc);
        if (failure == Catalogue::Failure::Unreachable)
            break;
        if (failure == Catalogue::Failure::None)
            ++replay.written;
        else if (replay.refused++ == 0)
            replay.firstRefusal = rc;
    }
    m_writes.erase(m_writes.begin(), m_writes.begin() + static_cast<long>(done));
    return replay;
}
