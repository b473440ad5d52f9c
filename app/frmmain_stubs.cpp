// Handlers whose features have not landed yet: they do nothing for now.
#include "frmmain.h"

void frmMain::OnMenuitemCommonSettingClick(wxCommandEvent&) {}
void frmMain::PlayMovie(double) {}
void frmMain::OpenMovieFolder() {}
void frmMain::OpenMovieFolderAndSelect() {}
void frmMain::CreateHtml(const wxArrayString&) {}
void frmMain::UpdateCheck(bool, const wxString&) {}
void frmMain::CreateThumbStart() {}
void frmMain::RecreateThumbnail(int) {}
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
void frmMain::OnButtonCreateFolderAlbumClick(wxCommandEvent&) {}
void frmMain::OnButtonCreateThumbnailClick(wxCommandEvent&) {}
void frmMain::OnButtonStopClick(wxCommandEvent&) {}
void frmMain::OnFrmWatchFoldersUpdateCheck(wxCommandEvent&) {}
void frmMain::OnCreateThumb(wxCommandEvent&) {}
void frmMain::OnIdle(wxIdleEvent& event) { event.Skip(); }
void frmMain::OnTimer(wxTimerEvent&) {}
void frmMain::OnProcessTerm(wxProcessEvent&) {}
