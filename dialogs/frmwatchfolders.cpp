#include "frmwatchfolders.h"

#include "DbAccessor.h"
#include "FilePath.h"
#include "MessageBox.h"
#include "SettingsModel.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/confbase.h>
#include <wx/dir.h>
#include <wx/dirdlg.h>
#include <wx/grid.h>
#include <wx/icon.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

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
    EVT_BUTTON(ID_BUTTON_OK, frmWatchFolders::OnButtonClose)
    EVT_TEXT(ID_PATH, frmWatchFolders::OnPathChanged)
    EVT_CLOSE(frmWatchFolders::OnCloseWindow)
wxEND_EVENT_TABLE()
// clang-format on

bool DnDFile::OnDropFiles(wxCoord, wxCoord, const wxArrayString& names)
{
    for (const wxString& name : names)
    {
        if (!wxDir::Exists(name))
            continue;
        m_owner->AddWatchFolderEntry(name);
        m_owner->UpdateGrid();
    }
    return true;
}

frmWatchFolders::frmWatchFolders(wxWindow* parent, DbAccessor* db, const wxString& initialPath,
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
    m_pathBox->ChangeValue(initialPath);
    SavePathBox();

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

void frmWatchFolders::CreateControls()
{
    auto* panel = new wxPanel(this);
    auto* outer = new wxBoxSizer(wxVERTICAL);

    auto* pathRow = new wxBoxSizer(wxHORIZONTAL);
    pathRow->Add(new wxStaticText(panel, ID_STATIC, _("Watch Folder Path")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pathBox = new wxTextCtrl(panel, ID_PATH, wxEmptyString);
    pathRow->Add(m_pathBox, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    pathRow->Add(new wxButton(panel, ID_BUTTON_PATH, _("..."), wxDefaultPosition, wxSize(30, 24), wxBU_EXACTFIT), 0,
                 wxALIGN_CENTER_VERTICAL | wxALL, 5);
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
    listRow->Add(m_grid, 1, wxGROW | wxALL, 5);
    m_deleteButton = new wxButton(panel, ID_BUTTON_DELETE, _("Delete"));
    m_deleteButton->SetToolTip(_("Delete folders from album"));
    listRow->Add(m_deleteButton, 0, wxALIGN_TOP | wxALL, 5);
    outer->Add(listRow, 1, wxGROW);

    m_okButton = new wxButton(panel, ID_BUTTON_OK, _("OK"));
    outer->Add(m_okButton, 0, wxALIGN_RIGHT | wxALL, 5);
    panel->SetSizer(outer);

    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(panel, 1, wxGROW);
    SetSizer(frameSizer);

    CreateStatusBar(1, wxSTB_DEFAULT_STYLE, ID_STATUSBAR);
    SetBackgroundColour(m_okButton->GetBackgroundColour());
    if (wxFileExists("Reelshelf.ico"))
    {
        wxLogNull quiet;
        wxIcon icon;
        if (icon.LoadFile("Reelshelf.ico", wxBITMAP_TYPE_ICO))
            SetIcon(icon);
    }
    SetDropTarget(new DnDFile(this));
}

void frmWatchFolders::UpdateGrid()
{
    m_grid->BeginBatch();
    if (m_grid->GetNumberRows() > 0)
        m_grid->DeleteRows(0, m_grid->GetNumberRows());
    if (m_db)
        m_db->SelectFromWatch(m_watchFolders);
    else
        m_watchFolders.clear();
    if (!m_watchFolders.empty())
        m_grid->AppendRows(int(m_watchFolders.size()));
    for (size_t i = 0; i < m_watchFolders.size(); ++i)
    {
        m_grid->SetCellValue(int(i), 0, m_watchFolders[i].DIR);
        m_grid->SetReadOnly(int(i), 0);
        if (m_watchStateText)
            m_grid->SetCellValue(int(i), 1, m_watchStateText(m_watchFolders[i].DIR));
        m_grid->SetReadOnly(int(i), 1);
    }
    m_grid->EndBatch();
}

void frmWatchFolders::SetWatchStateText(std::function<wxString(const wxString& dir)> stateText)
{
    m_watchStateText = std::move(stateText);
    UpdateGrid();
}

void frmWatchFolders::EnableGUI(bool enable)
{
    m_addButton->Enable(enable);
    m_addTreeButton->Enable(enable);
    m_deleteButton->Enable(enable);
    m_okButton->Enable(enable);
    m_grid->Enable(enable);
}

void frmWatchFolders::InsertWatchFolder(const wxString& folder)
{
    WatchRec rec;
    rec.DIR = folder;
    rec.AUTO = "0";
    rec.WATCH = "0";
    rec.SUB = "0";
    if (m_db && m_db->InsertIntoWatchRec(rec) == 0)
        m_watchFolders.push_back(rec);
}

bool frmWatchFolders::IsWatchFolder(const wxString& folder)
{
    if (!m_db)
        return false;
    if (m_db->ExistsWatchFolder(folder, true) == 1)
        return true;
    // The relation above stops at the first row related to the folder, so a
    // watch folder inside another one reads as "inside" (2): look for the
    // folder itself among all rows, or it would be stored twice.
    WatchList rows;
    m_db->SelectFromWatch(rows);
    for (const WatchRec& row : rows)
    {
        if (FilePath::IsSameDir(row.DIR, folder))
            return true;
    }
    return false;
}

void frmWatchFolders::AddWatchFolderEntry(const wxString& path)
{
    const wxString p = FilePath::AddPathSeparator(path);
    m_lastAddedPath = p;
    if (!wxDir::Exists(p))
    {
        ShowMessageBox(wxString::Format(_("Don't exist directory (%s)"), p), _("Reel Shelf"), wxOK | wxICON_ERROR, this);
        return;
    }
    if (IsWatchFolder(p))
    {
        ShowMessageBox(wxString::Format(_("Folder is already exist in DB(%s)"), p), _("Reel Shelf"),
                       wxOK | wxICON_ERROR, this);
        return;
    }
    InsertWatchFolder(p);
}

void frmWatchFolders::AddWatchFolderTreeEntry(const wxString& path)
{
    const wxString p = FilePath::AddPathSeparator(path);
    m_lastAddedPath = p;
    if (!wxDir::Exists(p))
    {
        ShowMessageBox(wxString::Format(_("Don't exist directory (%s)"), p), _("Reel Shelf"), wxOK | wxICON_ERROR, this);
        return;
    }

    EnableGUI(false);
    m_treeAddRunning = true;
    wxArrayString folders;
    FilePath::GetFolderTree(p, folders);
    for (const wxString& f : folders)
    {
        wxTheApp->Yield(true);
        SetStatusText(f);
        if (!IsWatchFolder(f))
            InsertWatchFolder(f);
    }
    SetStatusText(wxEmptyString);
    m_treeAddRunning = false;
    EnableGUI(true);
}

void frmWatchFolders::UpdateCheckAndClose()
{
    if (m_lastAddedPath.empty())
        return;
    if (ShowMessageBox(wxString::Format(_("Create Thumbnail? %s folder."), m_lastAddedPath), _("Reel Shelf"),
                       wxYES_NO | wxICON_QUESTION, this) == wxYES &&
        m_parentWindow)
    {
        auto* event = new wxCommandEvent(wxEVT_MENU, ID_UPDATE_CHECK);
        event->SetString(m_lastAddedPath);
        // Queued: the scan runs in the main window after this window is gone.
        wxQueueEvent(m_parentWindow->GetEventHandler(), event);
    }
    m_lastAddedPath.clear();
}

wxString frmWatchFolders::ChooseFolder(const wxString& start)
{
    wxDirDialog dialog(this, _("choose a watch folder"), start);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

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
    const wxString dir = ChooseFolder(m_pathBox->GetValue());
    if (!dir.empty())
    {
        m_pathBox->ChangeValue(dir);
        SavePathBox();
    }
}

void frmWatchFolders::OnButtonAddClick(wxCommandEvent&)
{
    const wxString typed = m_pathBox->GetValue();
    if (!wxString(typed).Trim(true).empty())
        AddWatchFolderEntry(typed);
    UpdateGrid();
}

void frmWatchFolders::OnButtonAddTreeClick(wxCommandEvent&)
{
    const wxString typed = m_pathBox->GetValue();
    if (!wxString(typed).Trim(true).empty())
        AddWatchFolderTreeEntry(typed);
    UpdateGrid();
    if (m_closePending)
        Close();
}

void frmWatchFolders::OnButtonDeleteClick(wxCommandEvent&)
{
    const wxString thumbRoot = m_settings ? m_settings->GetThumbDir() : wxString();
    const int rows = m_grid->GetNumberRows();
    if (ShowMessageBox(_("The watch folders will be deleted OK?"), _("Message"), wxYES_NO | wxICON_EXCLAMATION,
                       this) == wxYES &&
        m_db)
    {
        EnableGUI(false);
        for (int row = rows - 1; row >= 0; --row)
        {
            if (!m_grid->IsInSelection(row, 0) || row >= int(m_watchFolders.size()))
                continue;
            const wxString dir = m_watchFolders[row].DIR;
            if (!thumbRoot.empty())
                m_db->DeleteThumbFilesByFolder(dir, thumbRoot, m_thumbWidth, m_thumbHeight, m_thumbCount, false);
            if (m_db->DeleteMovieRec(dir) == 0 && m_db->DeleteWatchRec(dir) == 0)
                m_watchFolders.erase(m_watchFolders.begin() + row);
        }
        EnableGUI(true);
    }
    UpdateGrid();
}

void frmWatchFolders::OnButtonClose(wxCommandEvent&)
{
    Close();
}

void frmWatchFolders::OnCloseWindow(wxCloseEvent& event)
{
    if (m_treeAddRunning && event.CanVeto())
    {
        // Destroying the window under the running tree add would pull its
        // controls away; close as soon as it is done.
        m_closePending = true;
        event.Veto();
        return;
    }
    UpdateCheckAndClose();
    Destroy();
}
