/*
 * Keeps a tab's folder and answers row-to-path lookups with bounds checks.
 */
#include "BrowserTabDataItem.h"

BrowserTabDataItem::BrowserTabDataItem(const wxString& folderPath)
    : m_folderPath(folderPath)
{
}

wxString BrowserTabDataItem::GetMoviePath(int index) const
{
    // With 3 paths, 2 passes; -1 and 3 give empty.
    if (index < 0 || static_cast<size_t>(index) >= m_moviePaths.size())
        return wxString();
    return m_moviePaths[static_cast<size_t>(index)];
}
