// "&Show Html View": the open tab's list as a web page in the browser.
#include "BrowserTabDataManager.h"
#include "DataRecordParser.h"
#include "FilePath.h"
#include "TextFile.h"
#include "album.h"
#include "frmconfig.h"
#include "frmmain.h"

wxString frmMain::AlbumPath() const
{
    return FilePath::Combine(m_settings->Model().GetSettingInfoDir(), "index.html");
}

void frmMain::CreateHtml(const wxArrayString& rows)
{
    AlbumHeader header;
    header.folderText = FolderMode() == 2 ? _("all folders") : m_dirCtrl->GetPath();
    header.keyword = SearchText();
    header.keyword.Trim(true);
    header.sortLabel = m_sortChoice->GetStringSelection();

    const wxString thumbRoot = m_settings->Model().GetThumbDir();
    const wxArrayString lines = BuildAlbumLines(header, rows, DataRecordParser::GetThumbUrlPrefix(thumbRoot),
                                                DataRecordParser::StyleFolderName(DataRecordParser::m_style_movie.width,
                                                                                  DataRecordParser::m_style_movie.height,
                                                                                  DataRecordParser::m_style_movie.count));
    m_albumMade = WriteTextFileCrlf(AlbumPath(), lines);
    if (!m_albumMade)
        SetStatus(wxString::Format(_("Cannot write %s"), AlbumPath()));
}

void frmMain::OnMenuitemShowHtmlClick(wxCommandEvent&)
{
    wxString keyword = SearchText();
    keyword.Trim(true);
    m_albumMade = false;
    RefreshWindow(m_viewType, keyword, true);
    if (!m_albumMade)
    {
        // Nothing listed (or the page could not be written): an older page is not shown for it.
        if (m_tabs->GetActiveBrowerTabFolderName().empty())
            SetStatus(_("No album was made: no folder is listed. Choose a watch folder first."));
        return;
    }
    // Where the page is, also for when no browser opens it (xdg-open's failure follows).
    SetStatus(wxString::Format(_("The album is %s"), AlbumPath()));
    OpenWithDesktopTold(AlbumPath());
}
