// Handlers whose features have not landed yet: they do nothing for now.
#include "frmmain.h"

void frmMain::ApplyThumbStyle() {}
void frmMain::CreateTabs() {}
void frmMain::DestroyTabs() {}
void frmMain::OnMenuitemCommonSettingClick(wxCommandEvent&) {}
void frmMain::ReadConfig(wxConfigBase*) {}
void frmMain::WriteConfig(wxConfigBase*) {}
void frmMain::AddTabBrowserPage(const wxString&) {}
int frmMain::GetTabBrowserIndexByFolderPath(const wxString&) { return -1; }
void frmMain::RefreshWindow(int, const wxString&, bool) {}
void frmMain::RefreshGrid(const wxString&) {}
void frmMain::SearchKeyword() {}
wxString frmMain::GetSelectedMoviePath() { return wxString(); }
void frmMain::CommentCommit() {}
void frmMain::ShowContextMenuDirCtrl(const wxPoint&) {}
void frmMain::ShowContextMenuMovie(const wxPoint&) {}
void frmMain::PlayMovie(double) {}
void frmMain::OpenMovieFolder() {}
void frmMain::OpenMovieFolderAndSelect() {}
void frmMain::CreateHtml(const wxArrayString&) {}
void frmMain::UpdateCheck(bool, const wxString&) {}
void frmMain::CreateThumbStart() {}
void frmMain::RecreateThumbnail(int) {}
void frmMain::OnSize(wxSizeEvent& event) { event.Skip(); }
void frmMain::OnKeyDown(wxKeyEvent& event) { event.Skip(); }
void frmMain::OnMouse(wxMouseEvent& event) { event.Skip(); }
void frmMain::OnContextMenu(wxContextMenuEvent& event) { event.Skip(); }
void frmMain::OnMenuitemShowHtmlClick(wxCommandEvent&) {}
void frmMain::OnMenuitemInitializeSettingClick(wxCommandEvent&) {}
void frmMain::OnMenuitemCreateThumbnailClick(wxCommandEvent&) {}
void frmMain::OnMenuitemEditWatchFolderClick(wxCommandEvent&) {}
void frmMain::OnMenuitemOpenFolderClick(wxCommandEvent&) {}
void frmMain::OnMenuitemPlayMovieClick(wxCommandEvent&) {}
void frmMain::OnMenuitemOpenMovieFolderClick(wxCommandEvent&) {}
void frmMain::OnMenuitemRecreateThumbnailClick(wxCommandEvent&) {}
void frmMain::OnMenuitemRecreateThumbnail2Click(wxCommandEvent&) {}
void frmMain::OnMenuitemRecreateThumbnail3Click(wxCommandEvent&) {}
void frmMain::OnMenuitemRemoveMovieFileClick(wxCommandEvent&) {}
void frmMain::OnMenuitemManualClick(wxCommandEvent&) {}
void frmMain::OnMenuitemSupportClick(wxCommandEvent&) {}
void frmMain::OnMenuitemUpdateClick(wxCommandEvent&) {}
void frmMain::OnAboutClick(wxCommandEvent&) {}
void frmMain::OnChoiceSubfolderSelected(wxCommandEvent&) {}
void frmMain::OnChoiceSortMovieSelected(wxCommandEvent&) {}
void frmMain::OnComboboxSearchSelected(wxCommandEvent&) {}
void frmMain::OnButtonSearchClick(wxCommandEvent&) {}
void frmMain::OnGenericdirctrlSelChanged(wxTreeEvent&) {}
void frmMain::OnButtonDesktopClick(wxCommandEvent&) {}
void frmMain::OnButtonMydocumentsClick(wxCommandEvent&) {}
void frmMain::OnSplitterwindow2SashPosChanged(wxSplitterEvent& event) { event.Skip(); }
void frmMain::OnAuinotebookBrowserPageClose(wxAuiNotebookEvent&) {}
void frmMain::OnAuinotebookBrowserPageChanged(wxAuiNotebookEvent&) {}
void frmMain::OnSpinbuttonScoreUp(wxSpinEvent&) {}
void frmMain::OnSpinbuttonScoreDown(wxSpinEvent&) {}
void frmMain::OnButtonCommentCommitClick(wxCommandEvent&) {}
void frmMain::OnButtonCreateFolderAlbumClick(wxCommandEvent&) {}
void frmMain::OnButtonCreateThumbnailClick(wxCommandEvent&) {}
void frmMain::OnButtonStopClick(wxCommandEvent&) {}
void frmMain::OnFrmWatchFoldersUpdateCheck(wxCommandEvent&) {}
void frmMain::OnCreateThumb(wxCommandEvent&) {}
void frmMain::OnIdle(wxIdleEvent& event) { event.Skip(); }
void frmMain::OnTimer(wxTimerEvent&) {}
void frmMain::OnProcessTerm(wxProcessEvent&) {}
void frmMain::OnLboxSelect(wxCommandEvent&) {}
