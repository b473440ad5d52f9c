// A catalogue shared through a server: what other computers change shows
// here without being asked for, and a server that goes away leaves the
// window as it was, keeping the user's changes until it is back.
#include "BrowserTabDataManager.h"
#include "Catalogue.h"
#include "DataRecordParser.h"
#include "LibraryEngine.h"
#include "LiveChanges.h"
#include "LiveView.h"
#include "MessageBox.h"
#include "frmconfig.h"
#include "frmmain.h"

#include <wx/htmllbox.h>
#include <wx/timer.h>

struct frmMain::LiveState
{
    explicit LiveState(Catalogue& db) : poll(db) {}
    LiveChanges poll;
    wxTimer timer;
    LiveView view;    // what was heard and not shown yet
    bool told = false; // the status bar says the server is gone
    KeptWrites held;   // writes the server was gone for
};

wxString frmMain::ServerGoneText()
{
    return _("The catalogue server cannot be reached; showing what was there. Changes are kept and written when "
             "it is back.");
}

wxString frmMain::ServerBackText(size_t written)
{
    if (written == 0)
        return _("The catalogue server can be reached again.");
    return wxString::Format(wxPLURAL("The catalogue server can be reached again; %zu change kept meanwhile was "
                                     "written.",
                                     "The catalogue server can be reached again; %zu changes kept meanwhile were "
                                     "written.",
                                     written),
                            written);
}

void frmMain::StartLiveChanges()
{
    StopLiveChanges();
    if (!m_db || !Catalogue::IsServerUri(m_db->GetPath()))
        return;
    m_live = std::make_shared<LiveState>(*m_db);
    // Listening starts now, before the list is read.
    Catalogue::Changes first;
    if (m_db->TakeChanges(first) == Catalogue::kUnreachable)
        NoteServerGone();
    m_live->timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnLiveTimer(); });
    Unbind(wxEVT_CLOSE_WINDOW, &frmMain::OnCloseWithHeldChanges, this);
    Bind(wxEVT_CLOSE_WINDOW, &frmMain::OnCloseWithHeldChanges, this);
    m_live->timer.Start(LiveChanges::kPollMs);
}

void frmMain::StopLiveChanges()
{
    if (m_live)
        m_live->timer.Stop();
    m_live.reset();
}

bool frmMain::IsServerGone() const
{
    return m_live && m_live->poll.IsGone();
}

void frmMain::NoteServerGone()
{
    if (!m_live)
        return;
    m_live->poll.NoteGone();
    if (!m_live->told)
        SetStatus(ServerGoneText());
    m_live->told = true;
}

bool frmMain::CatalogueUnreachable()
{
    if (!m_live)
        return false;
    if (m_live->poll.IsGone())
        return true;
    // Asking costs no round trip: what it hears waits for the next tick.
    Catalogue::Changes heard;
    if (m_db->TakeChanges(heard) == Catalogue::kUnreachable)
    {
        NoteServerGone();
        return true;
    }
    m_live->view.Heard(heard);
    return false;
}

bool frmMain::KeepUntilServerBack(int rc, std::function<int(Catalogue&)> write)
{
    if (!m_live || Catalogue::FailureOf(rc) != Catalogue::Failure::Unreachable)
        return false;
    m_live->held.Keep(std::move(write));
    m_live->told = false; // said again: now with something kept
    NoteServerGone();
    return true;
}

void frmMain::OnLiveTimer()
{
    if (!m_live || !m_db)
        return;
    Catalogue::Changes heard;
    switch (m_live->poll.Poll(heard))
    {
    case LiveChanges::Link::Gone:
        NoteServerGone();
        return;
    case LiveChanges::Link::Back:
        // It may be open for the first time (the server was down at start):
        // the watch folders too.
        m_catalogueProblem.clear();
        heard.watchFolders = true;
        WriteHeldChanges();
        break;
    case LiveChanges::Link::Up:
        break;
    }
    m_live->view.Heard(heard);
    ShowLiveChanges();
}

void frmMain::OnCloseWithHeldChanges(wxCloseEvent& event)
{
    event.Skip();
    if (!m_live || m_live->held.Empty() || !m_db)
        return;
    // Kept in memory only: the server may be back between two ticks.
    WriteHeldChanges();
    const size_t held = m_live->held.Size();
    if (held == 0 || !event.CanVeto())
        return;
    const wxString question =
        wxString::Format(wxPLURAL("%zu change (a comment, score or play) could not be written because the catalogue "
                                  "server cannot be reached. Close anyway and lose it?",
                                  "%zu changes (comments, scores or plays) could not be written because the "
                                  "catalogue server cannot be reached. Close anyway and lose them?",
                                  held),
                         held);
    if (ShowMessageBox(question, _("Reelshelf"), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING, this) == wxYES)
        return;
    event.Skip(false);
    event.Veto();
}

void frmMain::WriteHeldChanges()
{
    LiveState& live = *m_live;
    const KeptWrites::Replay replay = live.held.WriteAll(*m_db);
    live.told = false;
    if (!live.held.Empty())
        NoteServerGone(); // gone again before all was written: the rest waits
    else
        SetStatus(ServerBackText(replay.written));
    if (replay.refused > 0)
    {
        // Back, but it would not take them: a newer version made it
        // read-only for this one meanwhile, say, which its problem tells.
        const wxString why = m_db->Problem().empty() ? Catalogue::FailureText(replay.firstRefusal) : m_db->Problem();
        const wxString message =
            wxString::Format(wxPLURAL("%zu change kept while the catalogue server could not be reached was not "
                                      "saved.",
                                      "%zu changes kept while the catalogue server could not be reached were not "
                                      "saved.",
                                      replay.refused),
                             replay.refused) +
            " " + why;
        SetStatus(message);
        ShowMessageBox(message, _("Error"), wxOK | wxICON_ERROR, this);
    }
}

void frmMain::ShowLiveChanges()
{
    LiveState& live = *m_live;
    if (!live.view.Pending())
        return;
    const int id = m_tabs ? m_tabs->GetActiveBrowserTabId() : -1;
    BrowserTabDataItem* item = m_tabs ? m_tabs->GetBrowserTabDataItem(id) : nullptr;
    wxSimpleHtmlListBox* page = m_tabs ? m_tabs->GetBrowserTabPage(id) : nullptr;
    LiveView::Window window;
    // A modal handler of ours (a scan's wait, a refresh) is on the stack:
    // the next tick shows it.
    window.waiting = m_busy || !m_tabs || live.poll.IsGone();
    if (item && page)
    {
        window.listed = &item->GetMoviePathStrings();
        window.folder = m_tabs->GetActiveBrowerTabFolderName();
        window.mode = FolderMode();
    }
    window.selected = GetSelectedMoviePath();
    window.scanning = m_runActive;
    window.images = m_settings->Model().GetManageImage();
    const LiveView::Plan plan = live.view.Next(*m_db, window, LiveView::Clock::now());

    if (plan.watchFolders)
    {
        m_db->SelectFromWatch(m_watchFolders);
        StartFolderWatch();
        RefreshOfflineFolders();
        UpdateListState();
    }
    if (plan.whole)
    {
        RefreshWindow(m_viewType, SearchText(), false); // keeps the selection, the scroll and a typed comment
        return;
    }
    const wxString thumbs = m_settings->Model().GetThumbDir();
    for (const auto& [row, rec] : plan.rows)
        page->SetString(static_cast<unsigned>(row), DataRecordParser::HtmlRowOf(rec, thumbs, m_offlineFolders));
    if (plan.selected)
        ShowSelectedMovie(); // a comment being typed stays
}
