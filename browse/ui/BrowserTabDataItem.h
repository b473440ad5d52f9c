#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

// One folder tab: the folder it shows and the movie path behind each row of
// its list page (index-aligned with the rows).
class BrowserTabDataItem
{
public:
    explicit BrowserTabDataItem(const wxString& folderPath = wxString());

    const wxString& GetFolderPath() const { return m_folderPath; }
    void SetFolderPath(const wxString& path) { m_folderPath = path; }

    // The array itself, for refilling (DataRecordParser::SetMoviePathsFromMovieTable).
    wxArrayString& GetMoviePathStrings() { return m_moviePaths; }
    const wxArrayString& GetMoviePathStrings() const { return m_moviePaths; }

    // The path of row index; empty when there is no such row.
    wxString GetMoviePath(int index) const;

    // The search keyword the rows were listed with; empty: not filtered.
    const wxString& GetKeyword() const { return m_keyword; }
    void SetKeyword(const wxString& keyword) { m_keyword = keyword; }

private:
    wxString m_folderPath;
    wxString m_keyword;
    wxArrayString m_moviePaths;
};
