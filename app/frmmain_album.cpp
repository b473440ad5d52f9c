// "&Show Html View": the open tab's list as a web page in the browser.
#include "DataRecordParser.h"
#include "FilePath.h"
#include "Launch.h"
#include "TextFile.h"
#include "album.h"
#include "frmconfig.h"
#include "frmmain.h"

#include <wx/log.h>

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
    if (!WriteTextFileCrlf(AlbumPath(), lines))
        wxLogError(_("Cannot write %s"), AlbumPath());
}

void frmMain::OnMenuitemShowHtmlClick(wxCommandEvent&)
{
    wxString keyword = SearchText();
    keyword.Trim(true);
    RefreshWindow(m_viewType, keyword, true);
    OpenWithDesktop(AlbumPath());
}
