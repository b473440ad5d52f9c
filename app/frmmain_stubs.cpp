// Handlers whose features have not landed yet: they do nothing for now.
#include "frmmain.h"

// Empty bodies still take their events: a command event that is not skipped counts as handled, so
// wxWidgets looks no further for a handler.
void frmMain::UpdateCheck(bool, const wxString&) {}
void frmMain::CreateThumbStart() {}
void frmMain::RecreateThumbnail(int) {}
void frmMain::OnMenuitemCreateThumbnailClick(wxCommandEvent&) {}
void frmMain::OnMenuitemRecreateThumbnailClick(wxCommandEvent&) {}
void frmMain::OnMenuitemRecreateThumbnail2Click(wxCommandEvent&) {}
void frmMain::OnMenuitemRecreateThumbnail3Click(wxCommandEvent&) {}
void frmMain::OnMenuitemRemoveMovieFileClick(wxCommandEvent&) {}
void frmMain::OnButtonCreateFolderAlbumClick(wxCommandEvent&) {}
void frmMain::OnButtonCreateThumbnailClick(wxCommandEvent&) {}
void frmMain::OnButtonStopClick(wxCommandEvent&) {}
void frmMain::OnFrmWatchFoldersUpdateCheck(wxCommandEvent&) {}
void frmMain::OnCreateThumb(wxCommandEvent&) {}
// Skipped so that other idle handlers, such as OnIdleRemakeAfterRun, and wxWidgets' own idle work
// still get the event.
void frmMain::OnIdle(wxIdleEvent& event) { event.Skip(); }
void frmMain::OnTimer(wxTimerEvent&) {}
// Taking this event without skipping it leaves the wxProcess object to its owner; by default
// wxProcess deletes itself only when the event goes unhandled.
void frmMain::OnProcessTerm(wxProcessEvent&) {}
