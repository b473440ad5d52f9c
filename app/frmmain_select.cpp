// What the window does with the selected movie: detail panel, score,
// comment, context menus, Enter and double-clicks on the thumbnail strip.
#include "BrowserTabDataManager.h"
#include "DataRecordParser.h"
#include "Catalogue.h"
#include "accessible.h"
#include "frmconfig.h"
#include "frmmain.h"

#include <wx/filename.h>
#include <wx/htmllbox.h>
#include <wx/menu.h>

#include <algorithm>

double frmMain::StartTimeForClick(double duration, int count, int width, int x)
{
    if (duration <= 0 || count <= 0 || width <= 0 || x > count * width)
        return 0;
    const int k = (count * x) / (count * width);
    return duration / count * k;
}

wxPoint frmMain::ContextMenuPosition(const wxPoint& screenPos) const
{
    if (screenPos == wxDefaultPosition) // asked for from the keyboard
        return wxPoint(GetSize().x / 2, GetSize().y / 2);
    return ScreenToClient(screenPos);
}

wxString frmMain::GetSelectedMoviePath()
{
    if (!m_tabs)
        return wxString();
    const int id = m_tabs->GetActiveBrowserTabId();
    BrowserTabDataItem* item = m_tabs->GetBrowserTabDataItem(id);
    wxSimpleHtmlListBox* page = m_tabs->GetBrowserTabPage(id);
    if (!item || !page)
        return wxString();
    const int row = page->GetSelection();
    return row == wxNOT_FOUND ? wxString() : item->GetMoviePath(row);
}

int frmMain::ScoreOf(const MovieRec& rec)
{
    return std::clamp(wxAtoi(rec.SCORE), 0, Catalogue::kMaxScore);
}

wxString frmMain::SpokenRowText(const MovieRec& rec)
{
    const wxString name = wxFileName(rec.MOVIE_PATH).GetFullName();
    const wxString text = wxString::Format(_("%s, length %s, score %d of %d"), name,
                                           DataRecordParser::ParseLength(rec.MOVIE_LENGTH), ScoreOf(rec),
                                           Catalogue::kMaxScore);
    if (rec.COMMENT1.empty())
        return text;
    return wxString::Format(_("%s, comment: %s"), text, rec.COMMENT1);
}

void frmMain::TellSelectedRow(const MovieRec* rec)
{
    // The rows are drawn HTML that assistive tools cannot look into: the list
    // itself carries the selected row's text as its accessible name, which a
    // screen reader reads on focus and again when it changes.
    wxSimpleHtmlListBox* page = m_tabs ? m_tabs->GetBrowserTabPage(m_tabs->GetActiveBrowserTabId()) : nullptr;
    if (page)
        accessible::SetName(page, rec ? SpokenRowText(*rec) : _("No movie selected"));
    // The spin button holds the shown movie's score (0 with none).
    const int score = rec ? ScoreOf(*rec) : 0;
    m_shownScore = score;
    if (m_scoreSpin->GetValue() != score)
        m_scoreSpin->SetValue(score);
}

void frmMain::ShowSelectedMovie()
{
    const wxString path = GetSelectedMoviePath();
    MovieRec rec;
    // Images show their details too when images are managed.
    if (path.empty() || !m_db || !m_db->GetMovieByPath(path, rec, m_settings->Model().GetManageImage()))
    {
        // The server gone: the movie shown stays, with a comment being typed.
        if (!path.empty() && path == m_shownPath && CatalogueUnreachable())
            return;
        m_shownPath.clear();
        m_propertyText->Clear();
        m_scoreText->SetLabel(wxEmptyString);
        m_commentText->ChangeValue(wxEmptyString);
        m_commentText->Disable();
        TellSelectedRow(nullptr);
        return;
    }
    TellSelectedRow(&rec);
    m_propertyText->SetValue(DataRecordParser::GetPropertyTextFromMovieDataRecord(rec));
    const wxString offline = wxFileName::FileExists(path) ? wxString() : m_db->GetOfflineWatchFolderOf(path);
    if (!offline.empty())
        m_propertyText->AppendText("\n" + wxString::Format(_("Offline: the watch folder %s is missing or empty."), offline));
    m_scoreText->SetLabel(DataRecordParser::ParseScore(rec.SCORE, true));
    // A comment being typed for this same movie survives a refresh.
    if (path != m_shownPath || !m_commentText->IsModified())
        m_commentText->ChangeValue(rec.COMMENT1);
    m_commentText->Enable();
    m_shownPath = path;
}

void frmMain::OnLboxSelect(wxCommandEvent& event)
{
    // Only the pages of our tabs; the selection is read back from the page.
    if (!m_tabs || !m_tabs->GetBrowserTabDataItem(event.GetId()))
        return;
    ShowSelectedMovie();
}

void frmMain::OnSpinbuttonScoreUp(wxSpinEvent& event)
{
    ChangeScore(event);
}

void frmMain::OnSpinbuttonScoreDown(wxSpinEvent& event)
{
    ChangeScore(event);
}

void frmMain::ChangeScore(wxSpinEvent& event)
{
    const wxString path = GetSelectedMoviePath();
    MovieRec rec;
    const bool found = !path.empty() && m_db->GetMovieByPath(path, rec, m_settings->Model().GetManageImage());
    // The server gone: the movie shown is scored from what is shown, and the
    // change kept until the server is back.
    const bool away = !found && !path.empty() && path == m_shownPath && CatalogueUnreachable();
    if (!found && !away)
    {
        event.Veto(); // nothing to score: the spin button stays as it was
        return;
    }
    // An arrow moves by one. An assistive tool may set any value at once: the
    // spin button's own event carries it.
    const bool up = event.GetEventType() == wxEVT_SPIN_UP;
    const int score = found ? ScoreOf(rec) : m_shownScore;
    int target = score + (up ? 1 : -1);
    if (event.GetEventObject() == m_scoreSpin && (up ? event.GetPosition() > target : event.GetPosition() < target))
        target = event.GetPosition();
    target = std::clamp(target, 0, Catalogue::kMaxScore);
    for (int now = score; now != target; now += now < target ? 1 : -1)
    {
        const bool step = now < target;
        const int rc = step ? m_db->ScoreUpMovie(path) : m_db->ScoreDownMovie(path);
        if (KeepUntilServerBack(rc, [path, step](Catalogue& db) {
                return step ? db.ScoreUpMovie(path) : db.ScoreDownMovie(path);
            }))
            continue;
        if (!CheckWrite(rc, _("The score was not saved.")))
        {
            // The toolkit puts the old value back; then the catalogue's score is shown.
            event.Veto();
            CallAfter([this] { ShowSelectedMovie(); });
            return;
        }
    }
    if (IsServerGone())
    {
        // Shown as it will be stored; the row follows when the server is back.
        m_shownScore = target;
        m_scoreText->SetLabel(DataRecordParser::ParseScore(wxString::Format("%d", target), true));
        if (event.GetEventObject() == m_scoreSpin && target != event.GetPosition())
            CallAfter([this, target] { m_scoreSpin->SetValue(target); });
        return;
    }
    RefreshMovieRow(path);
    // The toolkit takes the event's value as the spin button's own once we
    // return: where the catalogue's score is another, it is shown after that.
    if (event.GetEventObject() == m_scoreSpin && target != event.GetPosition())
        CallAfter([this] { ShowSelectedMovie(); });
}

void frmMain::CommentCommit()
{
    const wxString path = GetSelectedMoviePath();
    // The comment box belongs to the movie shown, which is the selected one.
    if (path.empty() || path != m_shownPath)
        return;
    const wxString comment = m_commentText->GetValue();
    const int rc = m_db->UpdateMovieComment(path, comment);
    if (KeepUntilServerBack(rc, [path, comment](Catalogue& db) { return db.UpdateMovieComment(path, comment); }))
    {
        m_commentText->DiscardEdits(); // kept: the box shows it until the server has it
        return;
    }
    // On failure the typed text stays in its box, still marked as edited.
    if (!CheckWrite(rc, _("The comment was not saved.")))
        return;
    m_commentText->DiscardEdits();
    RefreshMovieRow(path);
}

void frmMain::OnButtonCommentCommitClick(wxCommandEvent&)
{
    CommentCommit();
}

namespace
{
// A menu of the menu bar cannot pop up itself (the toolkit refuses one with
// an invoking window). The copy has the same items, ids and enabled states,
// so a choice goes through the window's event table like the menu bar's.
void PopupCopyOf(wxWindow* window, const wxMenu* source, const wxPoint& point)
{
    wxMenu copy;
    for (const wxMenuItem* item : source->GetMenuItems())
    {
        if (item->IsSeparator())
        {
            copy.AppendSeparator();
            continue;
        }
        copy.Append(item->GetId(), item->GetItemLabel(), item->GetHelp(), item->GetKind());
        copy.Enable(item->GetId(), item->IsEnabled());
    }
    window->PopupMenu(&copy, point);
}
}

void frmMain::ShowContextMenuDirCtrl(const wxPoint& point)
{
    PopupCopyOf(this, m_folderMenu, point);
}

void frmMain::ShowContextMenuMovie(const wxPoint& point)
{
    PopupCopyOf(this, m_movieMenu, point);
}

void frmMain::OnContextMenu(wxContextMenuEvent& event)
{
    const wxPoint point = ContextMenuPosition(event.GetPosition());
    // Requests from the folder tree come from its inner tree control.
    auto* source = wxDynamicCast(event.GetEventObject(), wxWindow);
    const bool fromTree = event.GetId() == ID_GENERICDIRCTRL ||
                          (source && (source == m_dirCtrl || source->GetParent() == m_dirCtrl));
    if (fromTree)
    {
        ShowContextMenuDirCtrl(point);
    }
    else
    {
        // A click's menu is about the row under the pointer: that row is
        // selected first, as a left click would. The keyboard's menu keeps
        // the selected row.
        auto* page = wxDynamicCast(source, wxSimpleHtmlListBox);
        if (page && m_tabs && m_tabs->GetBrowserTabDataItem(page->GetId()) &&
            event.GetPosition() != wxDefaultPosition)
        {
            const int row = page->VirtualHitTest(page->ScreenToClient(event.GetPosition()).y);
            if (row != wxNOT_FOUND && row != page->GetSelection())
            {
                page->SetSelection(row);
                ShowSelectedMovie();
            }
            page->SetFocus();
        }
        ShowContextMenuMovie(point);
    }
    event.Skip();
}

void frmMain::OnKeyDown(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE && event.GetId() == ID_COMBOBOX_SEARCH)
    {
        // Escape in the filter clears it and lists the unfiltered folder again.
        const BrowserTabDataItem* item =
            m_tabs ? m_tabs->GetBrowserTabDataItem(m_tabs->GetActiveBrowserTabId()) : nullptr;
        const bool filtered = item && !item->GetKeyword().empty();
        if (!m_searchCombo->GetValue().empty() || filtered)
        {
            m_searchCombo->ChangeValue(wxString());
            if (filtered)
                RefreshWindow(m_viewType, wxString(), false);
            return;
        }
    }
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)
    {
        if (event.GetId() == ID_COMBOBOX_SEARCH)
            SearchKeyword();
        else if (m_tabs && event.GetId() == m_tabs->GetActiveBrowserTabId())
            PlayMovie(0);
    }
    event.Skip();
}

void frmMain::OnMouse(wxMouseEvent& event)
{
    if (!event.ButtonDClick())
    {
        event.Skip();
        return;
    }
    const wxString path = GetSelectedMoviePath();
    if (path.empty())
        return;
    const auto& style = DataRecordParser::m_style_movie;
    const double start = StartTimeForClick(m_db->GetDuration(path, false), style.count, style.width, event.GetX());
    PlayMovie(start);
}
