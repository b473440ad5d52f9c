/*
 * Runs the window that lists the catalogue's watch folders and lets the user add, remove or remap
 * them. Adds from the Add button, a drop, a tree or the question at closing go through the
 * registration functions to TakeResult, and the callers then rebuild the list with UpdateGrid.
 * Grid rows and m_watchFolders share one index, so code that takes a selected row to a record
 * depends on that rebuild. A tree add runs on the GUI thread and pumps events itself;
 * m_treeAddRunning, m_stopRequested and m_closePending carry Stop and close requests to it.
 * Closing offers a path left unadded, then a scan, before the window is destroyed.
 */
#include "frmwatchfolders.h"
#include "Resources.h"
#include "StatusProgress.h"

#include "Catalogue.h"
#include "FilePath.h"
#include "MessageBox.h"
#include "Registration.h"
#include "SettingsModel.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/confbase.h>
#include <wx/dir.h>
#include <wx/dirdlg.h>
#include <wx/dcclient.h>
#include <wx/generic/gridctrl.h>
#include <wx/grid.h>
#include <wx/icon.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <algorithm>

namespace
{
const char* const kAddPathKey = "/watchfolder/AddPath";
}

// clang-format off
wxBEGIN_EVENT_TABLE(frmWatchFolders, wxFrame)
    EVT_BUTTON(ID_BUTTON_PATH, frmWatchFolders::OnButtonWatchFolderPathClick)
    EVT_BUTTON(ID_BUTTON_ADD, frmWatchFolders::OnButtonAddClick)
    EVT_BUTTON(ID_BUTTON_ADD_TREE, frmWatchFolders::OnButtonAddTreeClick)
    EVT_BUTTON(ID_BUTTON_DELETE, frmWatchFolders::OnButtonDeleteClick)
    EVT_BUTTON(ID_BUTTON_LOCAL, frmWatchFolders::OnButtonLocalClick)
    EVT_BUTTON(ID_BUTTON_OK, frmWatchFolders::OnButtonClose)
    EVT_TEXT(ID_PATH, frmWatchFolders::OnPathChanged)
    EVT_CLOSE(frmWatchFolders::OnCloseWindow)
    EVT_CHAR_HOOK(frmWatchFolders::OnCharHook)
wxEND_EVENT_TABLE()
// clang-format on

bool DnDFile::OnDropFiles(wxCoord, wxCoord, const wxArrayString& names)
{
    // The tree add pumps events while it runs, so a drop can arrive in the middle of it.
    if (m_owner->IsTreeAddRunning())
        return false; // the grid and list are busy with the tree
    if (!m_owner->CatalogueReady())
        return false;
    for (const wxString& name : names)
    {
        // Plain files among the dropped names are skipped, and the folders beside them are still
        // added.
        if (!wxDir::Exists(name))
            continue;
        m_owner->AddWatchFolderEntry(name);
        m_owner->UpdateGrid();
    }
    // True means the drop was taken, even when none of the names was a folder.
    return true;
}

// The controls must exist before UpdateGrid fills them, and the size hints are taken before the
// window is centred. At the end the row of initialPath, if it is listed, is selected and scrolled
// into view.
frmWatchFolders::frmWatchFolders(wxWindow* parent, Catalogue* db, const wxString& initialPath,
                                 WatchList& watchFolders, wxConfigBase* config, const SettingsModel* settings,
                                 int thumbWidth, int thumbHeight, int thumbCount, wxWindowID id,
                                 const wxString& caption, const wxPoint& pos, const wxSize& size, long style)
    : wxFrame(parent, id, caption, pos, size, style),
      m_db(db),
      m_watchFolders(watchFolders),
      m_config(config),
      m_settings(settings),
      m_thumbWidth(thumbWidth),
      m_thumbHeight(thumbHeight),
      m_thumbCount(thumbCount),
      m_parentWindow(parent)
{
    CreateControls();
    UpdateGrid();
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    CentreOnParent();

    if (m_config)
        m_pathBox->ChangeValue(m_config->Read(kAddPathKey, wxString()));
    // The tree's folder; not its root, which the tree shows before anything
    // is chosen and which Add_Tree beside it would take whole.
    m_pathBox->ChangeValue(FilePath::IsSameDir(initialPath, "/") ? wxString() : initialPath);
    // ChangeValue sends no text event, so OnPathChanged does not run and the new text has to be
    // saved here.
    SavePathBox();
    // The prefilled text counts as dealt with: closing the window without touching the path box
    // asks nothing about it.
    m_pathHandled = m_pathBox->GetValue();
    // The timer is merely bound here. SetWatchStateText starts it once there is a callback to ask
    // for states.
    m_stateTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { RefreshWatchStates(); });

    // The comparison is on the exact text, so the path gets its closing separator first, as the
    // paths handed to registration do.
    const wxString wanted = FilePath::AddPathSeparator(initialPath);
    for (int row = 0; row < m_grid->GetNumberRows(); ++row)
    {
        if (m_grid->GetCellValue(row, 0) == wanted)
        {
            m_grid->SelectRow(row);
            m_grid->MakeCellVisible(row, 0);
            break;
        }
    }
}

// A unique_ptr needs the complete StatusProgress type where it is destroyed, and the include above
// provides it here.
frmWatchFolders::~frmWatchFolders() = default;

// Builds the window's contents. The controls belong to their wxWidgets parents and the nested
// sizers to the sizers around them, so none of the pointers made here is deleted by hand.
void frmWatchFolders::CreateControls()
{
    auto* panel = new wxPanel(this);
    auto* outer = new wxBoxSizer(wxVERTICAL);

    auto* pathRow = new wxBoxSizer(wxHORIZONTAL);
    pathRow->Add(new wxStaticText(panel, ID_STATIC, _("Watch Folder Path")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Without wxTE_PROCESS_ENTER the control would not send the wxEVT_TEXT_ENTER handled below.
    m_pathBox = new wxTextCtrl(panel, ID_PATH, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    // Enter in the path presses Add, while Add can be pressed.
    m_pathBox->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) {
        // EnableGUI disables Add but leaves the path box usable, so during a tree add Enter still
        // arrives here and has to be ignored.
        if (!m_addButton->IsEnabled())
            return;
        // A made-up click takes the same way through the event table as a real one and ends in
        // OnButtonAddClick.
        wxCommandEvent click(wxEVT_BUTTON, ID_BUTTON_ADD);
        click.SetEventObject(m_addButton);
        m_addButton->GetEventHandler()->ProcessEvent(click);
    });
    pathRow->Add(m_pathBox, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* browse = new wxButton(panel, ID_BUTTON_PATH, _("..."), wxDefaultPosition, wxSize(30, 24), wxBU_EXACTFIT);
    browse->SetName(_("Choose a folder")); // "..." says nothing to assistive tools
    browse->SetToolTip(browse->GetName());
    pathRow->Add(browse, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_addButton = new wxButton(panel, ID_BUTTON_ADD, _("Add"));
    m_addButton->SetToolTip(_("add a folder to album"));
    pathRow->Add(m_addButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    outer->Add(pathRow, 0, wxGROW);

    m_addTreeButton = new wxButton(panel, ID_BUTTON_ADD_TREE, _("Add_Tree"));
    m_addTreeButton->SetToolTip(_("add a sub folders to album"));
    outer->Add(m_addTreeButton, 0, wxALIGN_RIGHT | wxALL, 5);

    outer->Add(new wxStaticText(panel, ID_STATIC, _("Watch folder List:")), 0, wxALL, 5);
    auto* listRow = new wxBoxSizer(wxHORIZONTAL);
    m_grid = new wxGrid(panel, ID_GRID, wxDefaultPosition, wxSize(500, 500),
                        wxSUNKEN_BORDER | wxHSCROLL | wxVSCROLL);
    // Whole-row selection is what lets Set Local Folder read its choice from GetSelectedRows.
    m_grid->CreateGrid(0, 2, wxGrid::wxGridSelectRows);
    m_grid->SetColLabelValue(0, _("folder name"));
    m_grid->SetColSize(0, 500);
    m_grid->SetColLabelValue(1, _("changes picked up"));
    m_grid->SetColSize(1, 300);
    m_grid->SetColLabelAlignment(wxALIGN_LEFT, wxALIGN_CENTRE);
    m_grid->SetRowLabelSize(0);
    m_grid->SetDefaultRowSize(25);
    m_grid->SetColLabelSize(25);
    m_grid->EnableEditing(false);
    // A long state text wraps in its cell rather than being cut.
    auto* wrapped = new wxGridCellAttr;
    // The attribute takes over the renderer, and the grid takes over the attribute in SetColAttr.
    wrapped->SetRenderer(new wxGridCellAutoWrapStringRenderer);
    m_grid->SetColAttr(1, wrapped);
    m_grid->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        // Skip lets the grid handle its own resize as well; the columns are then fitted to the new
        // client width.
        e.Skip();
        FitColumns();
    });
    // Why a folder is not watched can be longer than the window is wide: the
    // state under the pointer is shown whole.
    m_grid->GetGridWindow()->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        e.Skip();
        // The pointer position is relative to the visible part, while XYToCell expects coordinates
        // in the whole scrolled grid. Outside the cells it gives row and column -1, which the
        // checks below turn into an empty tip.
        const wxPoint at = m_grid->CalcUnscrolledPosition(e.GetPosition());
        const wxGridCellCoords cell = m_grid->XYToCell(at);
        wxString tip = cell.GetCol() == 1 && cell.GetRow() >= 0 ? m_grid->GetCellValue(cell) : wxString();
        // A folder found here elsewhere than the server spells it.
        if (cell.GetCol() == 0 && cell.GetRow() >= 0 && cell.GetRow() < int(m_watchFolders.size()) && m_db)
        {
            // The grid row doubles as the index into m_watchFolders. The tip appears just when the
            // shared spelling differs from the local one.
            const wxString& dir = m_watchFolders[cell.GetRow()].DIR;
            const wxString shared = registration::SharedSpelling(*m_db, dir);
            if (shared != dir)
                tip = wxString::Format(_("Shared as %s"), shared);
        }
        wxWindow* window = m_grid->GetGridWindow();
        if (tip.empty())
            window->UnsetToolTip();
        else if (window->GetToolTipText() != tip)
            window->SetToolTip(tip);
    });
    listRow->Add(m_grid, 1, wxGROW | wxALL, 5);
    m_deleteButton = new wxButton(panel, ID_BUTTON_DELETE, _("Delete"));
    m_deleteButton->SetToolTip(_("Delete folders from album"));
    // Each computer may mount a shared watch folder at its own place.
    m_localButton = new wxButton(panel, ID_BUTTON_LOCAL, _("Set Local Folder..."));
    m_localButton->SetToolTip(_("Choose where this computer finds the selected watch folder"));
    auto* listButtons = new wxBoxSizer(wxVERTICAL);
    listButtons->Add(m_deleteButton, 0, wxGROW | wxALL, 5);
    listButtons->Add(m_localButton, 0, wxGROW | wxALL, 5);
    // Decided once, as the window is built: without a catalogue, or with one that is not shared,
    // the button stays hidden.
    m_localButton->Show(m_db && registration::IsShared(*m_db));
    listRow->Add(listButtons, 0, wxALIGN_TOP);
    outer->Add(listRow, 1, wxGROW);

    m_okButton = new wxButton(panel, ID_BUTTON_OK, _("OK"));
    outer->Add(m_okButton, 0, wxALIGN_RIGHT | wxALL, 5);
    panel->SetSizer(outer);

    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(panel, 1, wxGROW);
    SetSizer(frameSizer);

    CreateStatusBar(1, wxSTB_DEFAULT_STYLE, ID_STATUSBAR);
    // StatusProgress is given the status bar, so the bar has to be created first.
    m_progress = std::make_unique<StatusProgress>(GetStatusBar(), wxID_NONE);
    SetBackgroundColour(m_okButton->GetBackgroundColour());
    if (wxFileExists("Reelshelf.ico"))
    {
        // Keeps wxWidgets from reporting an icon that fails to load; the window then simply goes
        // without one.
        wxLogNull quiet;
        wxIcon icon;
        if (icon.LoadFile("Reelshelf.ico", wxBITMAP_TYPE_ICO))
            SetIcon(icon);
    }
    // The window takes ownership of the drop target.
    SetDropTarget(new DnDFile(this));
}

// Throws away all rows and builds them again from the catalogue, so entries that TakeResult
// appended by hand are replaced by what is really stored. The batch holds back painting until the
// rows and column widths are done.
void frmWatchFolders::UpdateGrid()
{
    m_grid->BeginBatch();
    if (m_grid->GetNumberRows() > 0)
        m_grid->DeleteRows(0, m_grid->GetNumberRows());
    if (m_db)
        m_db->SelectFromWatch(m_watchFolders);
    else
        m_watchFolders.clear();
    // From here row i shows m_watchFolders[i]. Without a catalogue the list was just cleared, so
    // the loop below does not run and its use of m_db is never reached with null.
    if (!m_watchFolders.empty())
        m_grid->AppendRows(int(m_watchFolders.size()));
    const wxColour muted = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    for (size_t i = 0; i < m_watchFolders.size(); ++i)
    {
        m_grid->SetCellValue(int(i), 0, m_watchFolders[i].DIR);
        m_grid->SetReadOnly(int(i), 0);
        // A folder whose drive is away shows muted, as in the main window's tree.
        if (Catalogue::IsOffline(m_db->GetWatchFolderState(m_watchFolders[i])))
            m_grid->SetCellTextColour(int(i), 0, muted);
        if (m_watchStateText)
            m_grid->SetCellValue(int(i), 1, m_watchStateText(m_watchFolders[i].DIR));
        m_grid->SetReadOnly(int(i), 1);
    }
    FitColumns();
    m_grid->EndBatch();
    // Called after each rebuild, whether or not the list differs from before, and after the batch
    // has ended.
    if (m_watchListChanged)
        m_watchListChanged();
}

// Measures the heading in the label font and the cells in the cell font, since the two can differ,
// and returns the widest in pixels plus the margin. It reads all rows, which is why
// RefreshWatchStates calls for a new fit just when a text changed.
int frmWatchFolders::StateTextWidth()
{
    wxClientDC dc(m_grid->GetGridWindow());
    dc.SetFont(m_grid->GetLabelFont());
    int widest = dc.GetTextExtent(m_grid->GetColLabelValue(1)).x;
    dc.SetFont(m_grid->GetDefaultCellFont());
    for (int row = 0; row < m_grid->GetNumberRows(); ++row)
        widest = std::max(widest, dc.GetTextExtent(m_grid->GetCellValue(row, 1)).x);
    return widest + 12; // the cell's margins
}

void frmWatchFolders::FitColumns()
{
    // The state column as wide as its longest text, but never more than half
    // the list: a longer text wraps in its cell, whole.
    const int client = m_grid->GetClientSize().x;
    // With a client width of 800 and a needed width of 200, the state column gets 200 and the
    // folder column 600. If the text needs 612, the state column stops at 400 and the text wraps.
    // The floor of 160 keeps the column readable in a narrow window.
    const int state = std::min(StateTextWidth(), std::max(client / 2, 160));
    m_grid->SetColSize(1, state);
    // The folder column keeps at least 200 pixels. At a client width of 300 with the state at 160,
    // the columns total 360 and the grid scrolls sideways.
    m_grid->SetColSize(0, std::max(client - state, 200));
    // Row heights depend on the width just set for the state column, so this comes last.
    FitRowHeights();
}

// Gives extra height to rows whose state text wraps and puts the others back to the default, so a
// row shrinks again once its text gets shorter or the window wider.
void frmWatchFolders::FitRowHeights()
{
    wxClientDC dc(m_grid->GetGridWindow());
    dc.SetFont(m_grid->GetDefaultCellFont());
    // The 12 is the same margin that StateTextWidth adds. A text that set the column's width
    // therefore fits exactly and does not count as wrapping.
    const int room = m_grid->GetColSize(1) - 12;
    for (int row = 0; row < m_grid->GetNumberRows(); ++row)
    {
        const bool wraps = dc.GetTextExtent(m_grid->GetCellValue(row, 1)).x > room;
        // False keeps the computed height from becoming the row's minimum, which would stand in
        // the way of shrinking it later.
        if (wraps)
            m_grid->AutoSizeRow(row, false);
        else if (m_grid->GetRowSize(row) != m_grid->GetDefaultRowSize())
            m_grid->SetRowSize(row, m_grid->GetDefaultRowSize());
    }
}

// Takes the function that names a folder's state. The rebuild fills the column at once instead of
// leaving it blank until the first tick; an empty function leaves the column blank and stops the
// timer.
void frmWatchFolders::SetWatchStateText(std::function<wxString(const wxString& dir)> stateText)
{
    m_watchStateText = std::move(stateText);
    UpdateGrid();
    // The watcher takes up its folders after the window opened ("starting"),
    // and a folder's state changes with its disk: the column follows.
    if (m_watchStateText)
        m_stateTimer.Start(kStateRefreshMs);
    else
        m_stateTimer.Stop();
}

// Asks for the states again and returns whether a shown text changed. It does nothing during a
// tree add, whose event pumping would otherwise let the timer in.
bool frmWatchFolders::RefreshWatchStates()
{
    if (!m_watchStateText || m_treeAddRunning || m_grid->GetNumberRows() == 0)
        return false;
    // Only the rows in view: a tree add leaves thousands.
    const wxPoint top = m_grid->CalcUnscrolledPosition(wxPoint(0, 0));
    const wxPoint bottom = m_grid->CalcUnscrolledPosition(wxPoint(0, m_grid->GetGridWindow()->GetClientSize().y));
    // True clips the answer to the rows there are: three rows of 25 pixels end at 75, and a window
    // bottom at 400 still gives row 2. The limits below also catch a -1.
    int first = m_grid->YToRow(top.y, true);
    int last = m_grid->YToRow(bottom.y, true);
    first = std::max(first, 0);
    if (last < 0 || last >= m_grid->GetNumberRows())
        last = m_grid->GetNumberRows() - 1;
    bool changed = false;
    for (int row = first; row <= last; ++row)
    {
        const wxString text = m_watchStateText(m_grid->GetCellValue(row, 0));
        if (text != m_grid->GetCellValue(row, 1))
        {
            m_grid->SetCellValue(row, 1, text);
            changed = true;
        }
    }
    // Measuring and fitting the columns goes over all rows, so a tick that changed nothing skips
    // it.
    if (changed)
        FitColumns();
    return changed;
}

// Switches the controls that change or use the list. The path box and its browse button are not
// among them and stay usable.
void frmWatchFolders::EnableGUI(bool enable)
{
    m_localButton->Enable(enable);
    m_addButton->Enable(enable);
    m_addTreeButton->Enable(enable);
    m_deleteButton->Enable(enable);
    m_okButton->Enable(enable);
    m_grid->Enable(enable);
}

// Common end of a single add and a tree add. It appends the new records, reports any outcome other
// than Added that has a message, and then looks for an offline folder that the new one may be the
// renamed form of. The grid is not touched; callers rebuild it afterwards.
void frmWatchFolders::TakeResult(const registration::Result& result)
{
    for (const WatchRec& rec : result.added)
        m_watchFolders.push_back(rec);
    const wxString message = registration::Message(result);
    if (!message.empty() && result.outcome != registration::Outcome::Added)
        ShowMessageBox(message, _("Reel Shelf"), wxOK | wxICON_ERROR, this);

    // A watch folder renamed whole: offer its old rows, with the user's data.
    if (!m_db || result.outcome != registration::Outcome::Added)
        return;
    const registration::Twin twin = registration::FindOfflineTwin(*m_db, result);
    // In a shared catalogue the old folder is mapped to its new place on this computer; otherwise,
    // further down, its rows are moved. Both ask first, and a No leaves the new folder as an
    // ordinary addition.
    if (twin.Found() && registration::IsShared(*m_db))
    {
        // Other computers may see the offline folder's files where they are.
        const wxString question =
            registration::MapTwinQuestion(twin, registration::SharedSpelling(*m_db, twin.oldFolder));
        if (ShowMessageBox(question, _("Reel Shelf"), wxYES_NO | wxICON_QUESTION, this) != wxYES)
            return;
        const registration::MapResult mapped = registration::MapTwin(*m_db, twin);
        if (mapped.outcome != registration::MapOutcome::Mapped)
            ShowMessageBox(registration::Message(mapped), _("Reel Shelf"), wxOK | wxICON_ERROR, this);
        // Mapping may have changed the stored folders, so the list is read again, also after a
        // failure.
        m_db->SelectFromWatch(m_watchFolders);
        return;
    }
    if (!twin.Found() ||
        ShowMessageBox(registration::TwinQuestion(twin), _("Reel Shelf"), wxYES_NO | wxICON_QUESTION, this) != wxYES)
        return;
    // Zero means the move succeeded; another value goes into the message.
    const int rc = registration::MoveTwin(*m_db, twin);
    if (rc != 0)
        ShowMessageBox(registration::TwinNotMoved(twin, rc), _("Reel Shelf"), wxOK | wxICON_ERROR, this);
    m_db->SelectFromWatch(m_watchFolders);
}

void frmWatchFolders::AddWatchFolderEntry(const wxString& path)
{
    const wxString p = FilePath::AddPathSeparator(path);
    // Remembered before the outcome is known, so the scan question at closing also comes up after
    // an add that brought nothing new. m_firstAddedPath, set below, waits for a real addition.
    m_lastAddedPath = p;
    if (!m_db)
        return;
    const registration::Result result = registration::AddFolder(*m_db, p, registration::Flags());
    TakeResult(result);
    if (result.outcome == registration::Outcome::Added && m_firstAddedPath.empty())
        m_firstAddedPath = p;
}

// Adds the folder and those below it while keeping the window alive through keepGoing. The call
// returns when the listing is finished or stopped, and the flags and buttons are then put back for
// the next run.
void frmWatchFolders::AddWatchFolderTreeEntry(const wxString& path)
{
    const wxString p = FilePath::AddPathSeparator(path);
    m_lastAddedPath = p;
    if (!wxDir::Exists(p))
    {
        ShowMessageBox(wxString::Format(_("Don't exist directory (%s)"), p), _("Reel Shelf"), wxOK | wxICON_ERROR, this);
        return;
    }
    if (m_firstAddedPath.empty())
        m_firstAddedPath = p;

    // Disables the tree button along with the rest, so the button must be enabled again after this
    // call to serve as Stop.
    EnableGUI(false);
    // The one way out of a long listing: the button turns into Stop (Escape
    // and the close box stop it too).
    m_addTreeButton->SetLabel(_("Stop"));
    m_addTreeButton->Enable(true);
    m_treeAddRunning = true;
    m_stopRequested = false;
    // Zero makes the first call of keepGoing pump events at once. After that at least 50 ms pass
    // between pumps, which makes at most about 20 a second.
    wxLongLong lastYield = 0;
    auto keepGoing = [&] {
        // A large tree lists thousands of folders a second: paint and take
        // input a few times a second, not per folder.
        const wxLongLong now = wxGetLocalTimeMillis();
        if (now - lastYield >= 50)
        {
            lastYield = now;
            // This is where a click on Stop, Escape or the close box gets handled and sets
            // m_stopRequested. True makes a yield inside another yield return quietly instead of
            // raising an error.
            wxTheApp->Yield(true);
        }
        return !m_stopRequested;
    };
    SetStatusText(_("Listing folders..."));
    if (m_db)
    {
        const registration::Result result = registration::AddTree(
            *m_db, p, registration::Flags(), keepGoing, [this](const wxString& folder, size_t done, size_t total) {
                SetStatusText(folder);
                m_progress->Show(static_cast<long>(done), static_cast<long>(total));
            });
        // Folders that were watch folders already are passed over quietly.
        if (result.outcome != registration::Outcome::Known)
            TakeResult(result);
    }
    // Must read m_stopRequested before it is reset below.
    SetStatusText(m_stopRequested ? _("Stopped.") : wxString());
    m_progress->Hide();
    // Has to be false before the caller acts on m_closePending, or OnCloseWindow would veto that
    // close as well.
    m_treeAddRunning = false;
    m_stopRequested = false;
    m_addTreeButton->SetLabel(_("Add_Tree"));
    EnableGUI(true);
}

// Asks whether to scan, provided an add was tried since the last time, and hands the scan to the
// parent window. Closing is left to the caller.
void frmWatchFolders::UpdateCheckAndClose()
{
    if (m_lastAddedPath.empty())
        return;
    // The scan covers every watch folder; the list opens on the first one
    // added, and the question names that one.
    const wxString opened = m_firstAddedPath.empty() ? m_lastAddedPath : m_firstAddedPath;
    if (ShowMessageBox(wxString::Format(_("Create Thumbnail? %s folder."), opened), _("Reel Shelf"),
                       wxYES_NO | wxICON_QUESTION, this) == wxYES &&
        m_parentWindow)
    {
        // The queue takes ownership of the event, so it is made with new and not deleted here. Its
        // string carries the folder the list should open on.
        auto* event = new wxCommandEvent(wxEVT_MENU, ID_UPDATE_CHECK);
        event->SetString(opened);
        // Queued: the scan runs in the main window after this window is gone.
        wxQueueEvent(m_parentWindow->GetEventHandler(), event);
    }
    // With both paths empty, a further call returns without asking again.
    m_lastAddedPath.clear();
    m_firstAddedPath.clear();
}

// Catches a folder that was typed or browsed to but not added. Returns false just when the user
// cancels, which means the window should stay open. Text already handled, blank text, a missing
// folder and one that is already watched pass without a question.
bool frmWatchFolders::OfferPathBoxFolder(bool canCancel)
{
    const wxString typed = m_pathBox->GetValue();
    // Trim changes the string it is called on, so it works on a copy and the typed text stays as
    // it was.
    if (typed == m_pathHandled || wxString(typed).Trim(true).empty())
        return true;
    const wxString p = FilePath::AddPathSeparator(typed);
    if (!wxDir::Exists(p) || (m_db && registration::IsWatchFolder(*m_db, p)))
        return true;
    // A close that cannot be vetoed gets no Cancel button, because the window could not stay open
    // anyway.
    const long style = wxYES_NO | wxICON_QUESTION | (canCancel ? wxCANCEL : 0);
    const int answer = ShowMessageBox(
        wxString::Format(_("%s was chosen but not added (Add was not pressed).\n\nAdd it as a watch folder?"), p),
        _("Reel Shelf"), style, this);
    if (answer == wxCANCEL)
        return false;
    // Set after the Cancel check: a cancelled close asks about the same text next time, while Yes
    // or No settles it.
    m_pathHandled = typed;
    if (answer == wxYES && CatalogueReady())
    {
        AddWatchFolderEntry(typed);
        UpdateGrid();
    }
    return true;
}

wxString frmWatchFolders::ChooseFolder(const wxString& start)
{
    wxDirDialog dialog(this, _("choose a watch folder"), start);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

// Browsing and the constructor call this by hand because ChangeValue raises no text event; typing
// gets here through OnPathChanged.
void frmWatchFolders::SavePathBox()
{
    // Kept current on every change rather than at destruction: the main
    // window may release its store before its child windows are destroyed.
    if (m_config)
        m_config->Write(kAddPathKey, m_pathBox->GetValue());
}

void frmWatchFolders::OnPathChanged(wxCommandEvent&)
{
    SavePathBox();
}

void frmWatchFolders::OnButtonWatchFolderPathClick(wxCommandEvent&)
{
    const wxString typed = m_pathBox->GetValue();
    const wxString dir = ChooseFolder(typed.empty() ? wxGetHomeDir() : typed);
    if (!dir.empty())
    {
        // m_pathHandled is left as it was, so a folder that is browsed to but not added still
        // brings up the question at closing.
        m_pathBox->ChangeValue(dir);
        SavePathBox();
    }
}

void frmWatchFolders::OnButtonAddClick(wxCommandEvent&)
{
    const wxString typed = m_pathBox->GetValue();
    if (!wxString(typed).Trim(true).empty() && CatalogueReady())
    {
        // Marked as handled before the add, so a folder that was refused is not offered again at
        // closing.
        m_pathHandled = typed;
        AddWatchFolderEntry(typed);
    }
    UpdateGrid();
}

// One button with two jobs. During a run this handler is entered a second time, from the event
// pump inside the first call; it sets the stop flag and returns, and the first call then finishes
// the work below.
void frmWatchFolders::OnButtonAddTreeClick(wxCommandEvent&)
{
    if (m_treeAddRunning)
    {
        m_stopRequested = true; // the button reads Stop meanwhile
        return;
    }
    const wxString typed = m_pathBox->GetValue();
    if (!wxString(typed).Trim(true).empty() && CatalogueReady())
    {
        m_pathHandled = typed;
        AddWatchFolderTreeEntry(typed);
    }
    UpdateGrid();
    // A close asked for during the run was vetoed and noted. The tree add has returned by now, so
    // the close can go through.
    if (m_closePending)
        Close();
}

wxString frmWatchFolders::OfflineDeleteQuestion(const std::vector<wxString>& offline,
                                                const Catalogue::RowSummary& rows)
{
    // A drive added as a tree is many watch folders: the box stays short.
    const size_t shown = std::min<size_t>(offline.size(), 10);
    wxString folders;
    for (size_t i = 0; i < shown; ++i)
        folders += "\n    " + offline[i];
    if (shown < offline.size())
        folders += "\n    " + wxString::Format(_("and %d more"), int(offline.size() - shown));
    wxString text = wxString::Format(wxPLURAL("This watch folder is offline (missing, unreadable or an empty mount "
                                              "point):%s",
                                              "These watch folders are offline (missing, unreadable or empty mount "
                                              "points):%s",
                                              static_cast<unsigned>(offline.size())),
                                     folders);
    text += "\n\n";
    // The count of movies picks singular or plural; the three counts in brackets follow the same
    // form.
    text += wxString::Format(wxPLURAL("%d movie (%d with a score, %d with a comment, %d played) will be removed "
                                      "from the catalogue; the files themselves are not touched.",
                                      "%d movies (%d with a score, %d with a comment, %d played) will be removed "
                                      "from the catalogue; the files themselves are not touched.",
                                      static_cast<unsigned>(rows.rows)),
                             rows.rows, rows.scored, rows.commented, rows.played);
    text += "\n\n";
    text += _("Delete the selected watch folders?");
    return text;
}

// Maps the one selected watch folder to a place chosen on this computer. Returns true just when a
// new mapping was made; a cancelled dialog or an unchanged mapping gives false.
bool frmWatchFolders::SetLocalFolderOfSelection()
{
    const wxArrayInt rows = m_grid->GetSelectedRows();
    if (!m_db || rows.size() != 1 || rows[0] >= int(m_watchFolders.size()))
    {
        ShowMessageBox(_("Select one watch folder first."), _("Reel Shelf"), wxOK | wxICON_INFORMATION, this);
        return false;
    }
    const wxString dir = m_watchFolders[rows[0]].DIR;
    // The dialog starts in the folder itself if it can be found here, otherwise in the home
    // directory.
    const wxString chosen = ChooseFolder(wxDir::Exists(dir) ? dir : wxGetHomeDir());
    if (chosen.empty())
        return false;
    const registration::MapResult result =
        registration::MapFolder(*m_db, registration::NormalFolder(chosen), registration::SharedSpelling(*m_db, dir));
    const bool ok = result.outcome == registration::MapOutcome::Mapped;
    if (ok || result.outcome == registration::MapOutcome::Unchanged)
        SetStatusText(registration::Message(result));
    else
        ShowMessageBox(registration::Message(result), _("Reel Shelf"), wxOK | wxICON_ERROR, this);
    UpdateGrid();
    return ok;
}

void frmWatchFolders::OnButtonLocalClick(wxCommandEvent&)
{
    SetLocalFolderOfSelection();
}

// Collects the selected records, plans their removal, asks, and then carries the plan out. The
// plan comes before the question because the question depends on which of the folders are offline.
void frmWatchFolders::OnButtonDeleteClick(wxCommandEvent&)
{
    const int rows = m_grid->GetNumberRows();
    WatchList selected;
    for (int row = 0; m_db && row < rows && row < int(m_watchFolders.size()); ++row)
    {
        if (m_grid->IsInSelection(row, 0))
            selected.push_back(m_watchFolders[row]);
    }
    std::vector<registration::Removal> plan;
    // Without a catalogue the plan stays empty, so no folder counts as offline and the branch
    // below that uses *m_db is not taken.
    if (m_db)
        plan = registration::PlanRemoval(*m_db, selected);

    // A folder whose drive is away still has every row the user curated: its
    // delete says what it takes with it.
    const std::vector<wxString> offline = registration::OfflineFolders(plan);
    // The question for offline folders makes No the default button, so a hasty Enter does not drop
    // their rows.
    const int answer =
        offline.empty()
            ? ShowMessageBox(_("The watch folders will be deleted OK?"), _("Message"), wxYES_NO | wxICON_EXCLAMATION,
                             this)
            : ShowMessageBox(OfflineDeleteQuestion(offline, registration::SummariseOffline(*m_db, plan)),
                             _("Message"), wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION, this);
    if (answer == wxYES && m_db)
    {
        EnableGUI(false);
        // The bottom row first.
        std::reverse(plan.begin(), plan.end());
        ThumbStyle style;
        style.width = m_thumbWidth;
        style.height = m_thumbHeight;
        style.count = m_thumbCount;
        // A folder whose rows stayed keeps its row: the list is read again below.
        registration::RemoveFolders(*m_db, plan, m_settings ? m_settings->GetThumbDir() : wxString(), style);
        EnableGUI(true);
    }
    UpdateGrid();
}

void frmWatchFolders::OnButtonClose(wxCommandEvent&)
{
    Close();
}

void frmWatchFolders::OnCharHook(wxKeyEvent& event)
{
    // Escape is used up here and not passed on. With a modifier held it goes through like other
    // keys.
    if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers())
    {
        // During a tree add Escape stops it; otherwise it closes, as the close box does.
        if (m_treeAddRunning)
            m_stopRequested = true;
        else
            Close();
        return;
    }
    event.Skip();
}

// The order is: wait for a running tree add, offer the unadded path, stop the timer, ask about the
// scan, destroy. The first two steps can veto and leave the window as it is.
void frmWatchFolders::OnCloseWindow(wxCloseEvent& event)
{
    if (m_treeAddRunning && event.CanVeto())
    {
        // Destroying the window under the running tree add would pull its
        // controls away: stop it, and close as soon as it has stopped.
        m_closePending = true;
        m_stopRequested = true;
        event.Veto();
        return;
    }
    // Comes before UpdateCheckAndClose, so a folder added in answer to this question is included
    // in the scan question.
    if (!OfferPathBoxFolder(event.CanVeto()))
    {
        event.Veto();
        return;
    }
    // The scan question waits for an answer with the window still open; the state column no longer
    // needs refreshing by then.
    m_stateTimer.Stop();
    UpdateCheckAndClose();
    // This handler replaces the default one, so the window has to destroy itself. For a frame
    // wxWidgets puts off the actual deletion until pending events are done.
    Destroy();
}
