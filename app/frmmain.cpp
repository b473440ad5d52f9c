/*
 * Builds the main window, ties its events to handlers and takes it down again. The constructor
 * calls Create, which calls CreateControls, and then sets up the data folder, settings, catalogue
 * and tabs, in that order; the later steps reach the controls through the member pointers, so
 * these must be filled first. CreateControls ends with AddKeyboardShortcuts, which changes menus
 * already attached to the window. During thumbnail work DisableGUIforProcessRunning swaps which
 * buttons and menu items can be used. The destructor releases what the constructor set up and
 * empties the temporary folder last.
 */
#include "frmmain.h"

#include "LibraryEngine.h"

#include "Catalogue.h"
#include "accessible.h"

#include "DataFolder.h"
#include "FilePath.h"
#include "InvokePlayer.h"
#include "Resources.h"
#include "SettingsStore.h"
#include "StatusProgress.h"
#include "Util.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/dir.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/process.h>
#include <wx/sizer.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statusbr.h>
#include <wx/time.h>
#include <wx/treectrl.h>

namespace
{
// A run sets status texts many times a second. Each is stored at once (and
// reads back as set) and drawn at once unless one was drawn just before; the
// rest are drawn with the bar's next paint, the last one included.
class StatusBar : public wxStatusBar
{
public:
    using wxStatusBar::wxStatusBar;

protected:
    // The base class stores the text before it calls this, so only the drawing is held back. With
    // texts at 0, 40 and 120 ms, the first and third are drawn at once and the second just marks
    // its field for repainting.
    void DoUpdateStatusText(int number) override
    {
        const wxLongLong now = wxGetLocalTimeMillis();
        if (now - m_drawn >= kDrawnEveryMs)
        {
            // Shown before whatever work follows it.
            wxStatusBar::DoUpdateStatusText(number);
            // The clock is read again, so that the 100 ms count from the end of the drawing; a
            // slow drawing would otherwise use up part of the pause.
            m_drawn = wxGetLocalTimeMillis();
            return;
        }
        // Refresh only marks the area, and the event loop paints it later with the text stored by
        // then. A field number the bar does not have leaves nothing to mark.
        wxRect field;
        if (GetFieldRect(number, field))
            Refresh(true, &field);
    }

private:
    static constexpr long kDrawnEveryMs = 100;
    // Zero lies far in the past, so the first text is drawn at once.
    wxLongLong m_drawn = 0;
};
}

// Run-time type information without a factory: the class has no default constructor that could
// create it by name.
wxIMPLEMENT_CLASS(frmMain, wxFrame);

// clang-format off
wxBEGIN_EVENT_TABLE(frmMain, wxFrame)
    EVT_SIZE(frmMain::OnSize)
    EVT_KEY_DOWN(frmMain::OnKeyDown)
    EVT_MENU(ID_MENUITEM_SHOW_HTML, frmMain::OnMenuitemShowHtmlClick)
    EVT_MENU(ID_MENUITEM_COMMON_SETTING, frmMain::OnMenuitemCommonSettingClick)
    EVT_MENU(ID_MENUITEM_INITIALIZE_SETTING, frmMain::OnMenuitemInitializeSettingClick)
    EVT_MENU(ID_MENUITEM_EXIT, frmMain::OnMenuitemExitClick)
    EVT_MENU(ID_MENUITEM_CREATE_THUMBNAIL, frmMain::OnMenuitemCreateThumbnailClick)
    EVT_MENU(ID_MENUITEM_EDIT_WATCH_FOLDER, frmMain::OnMenuitemEditWatchFolderClick)
    EVT_MENU(ID_MENUITEM_OPEN_FOLDER, frmMain::OnMenuitemOpenFolderClick)
    EVT_MENU(ID_MENUITEM_PLAY_MOVIE, frmMain::OnMenuitemPlayMovieClick)
    EVT_MENU(ID_MENUITEM_OPEN_MOVIE_FOLDER, frmMain::OnMenuitemOpenMovieFolderClick)
    EVT_MENU(ID_MENUITEM_RECREATE_THUMBNAIL, frmMain::OnMenuitemRecreateThumbnailClick)
    EVT_MENU(ID_MENUITEM_RECREATE_THUMBNAIL2, frmMain::OnMenuitemRecreateThumbnail2Click)
    EVT_MENU(ID_MENUITEM_RECREATE_THUMBNAIL3, frmMain::OnMenuitemRecreateThumbnail3Click)
    EVT_MENU(ID_MENUITEM_REMOVE_MOVIE_FILE, frmMain::OnMenuitemRemoveMovieFileClick)
    EVT_MENU(ID_MENUITEM_MANUAL, frmMain::OnMenuitemManualClick)
    EVT_MENU(ID_MENUITEM_SUPPORT, frmMain::OnMenuitemSupportClick)
    EVT_MENU(ID_MENUITEM_UPDATE, frmMain::OnMenuitemUpdateClick)
    EVT_MENU(wxID_ABOUT, frmMain::OnAboutClick)
    EVT_CHOICE(ID_CHOICE_SUBFOLDER, frmMain::OnChoiceSubfolderSelected)
    EVT_CHOICE(ID_CHOICE_SORT_MOVIE, frmMain::OnChoiceSortMovieSelected)
    EVT_COMBOBOX(ID_COMBOBOX_SEARCH, frmMain::OnComboboxSearchSelected)
    EVT_BUTTON(ID_BUTTON_SEARCH, frmMain::OnButtonSearchClick)
    EVT_TREE_SEL_CHANGED(ID_TREECTRL_IN_DIRCTRL, frmMain::OnGenericdirctrlSelChanged)
    EVT_BUTTON(ID_BUTTON_DESKTOP, frmMain::OnButtonDesktopClick)
    EVT_BUTTON(ID_BUTTON_MYDOCUMENTS, frmMain::OnButtonMydocumentsClick)
    EVT_SPLITTER_SASH_POS_CHANGED(ID_SPLITTERWINDOW2, frmMain::OnSplitterwindow2SashPosChanged)
    EVT_AUINOTEBOOK_PAGE_CLOSE(ID_AUINOTEBOOK_BROWSER, frmMain::OnAuinotebookBrowserPageClose)
    EVT_AUINOTEBOOK_PAGE_CHANGED(ID_AUINOTEBOOK_BROWSER, frmMain::OnAuinotebookBrowserPageChanged)
    EVT_SPIN_UP(ID_SPINBUTTON_SCORE, frmMain::OnSpinbuttonScoreUp)
    EVT_SPIN_DOWN(ID_SPINBUTTON_SCORE, frmMain::OnSpinbuttonScoreDown)
    EVT_BUTTON(ID_BUTTON_COMMENT_COMMIT, frmMain::OnButtonCommentCommitClick)
    EVT_BUTTON(ID_BUTTON_CREATE_FOLDER_ALBUM, frmMain::OnButtonCreateFolderAlbumClick)
    EVT_BUTTON(ID_BUTTON_CREATE_THUMBNAIL, frmMain::OnButtonCreateThumbnailClick)
    EVT_BUTTON(ID_BUTTON_STOP, frmMain::OnButtonStopClick)
    EVT_MENU(ID_FRMWATCHFOLDERS_UPDATE_CHECK, frmMain::OnFrmWatchFoldersUpdateCheck)
    EVT_MENU(ID_CREATE_THUMB, frmMain::OnCreateThumb)
    EVT_IDLE(frmMain::OnIdle)
    EVT_TIMER(wxID_ANY, frmMain::OnTimer)
    EVT_END_PROCESS(wxID_ANY, frmMain::OnProcessTerm)
    EVT_LISTBOX(wxID_ANY, frmMain::OnLboxSelect)
wxEND_EVENT_TABLE()
// clang-format on

frmMain::frmMain(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                 const wxSize& size, long style)
    : m_timer(this)
{
    (void)caption;
    // The window gets its own translated title here; the caption passed in is not used. The
    // control pointers are valid from this line on, and the lines below depend on that.
    Create(parent, id, _("Reel Shelf"), pos, size, style);

    // Data folder: documents folder + "Reelshelf", with its temporary folder.
    DataFolder::Init();

    SetBackgroundColour(m_searchButton->GetBackgroundColour());
    // Stop is usable only while work runs; DisableGUIforProcessRunning turns it on and off after
    // this.
    m_stopButton->Disable();

    // The working directory as it is at this moment; a later change of directory does not alter
    // it.
    m_programDir = wxFileName::GetCwd();
    m_busy = false;
    m_snapshotMethod = 0;

    m_config = SettingsStore::Open();

    InitSettingsCatalogueAndTabs();

    Bind(wxEVT_SYS_COLOUR_CHANGED, &frmMain::OnSysColourChanged, this);
    Bind(wxEVT_CONTEXT_MENU, &frmMain::OnContextMenu, this, ID_GENERICDIRCTRL);
    // A menu asked for on the tree inside carries the tree's own id, which the binding above does
    // not match. The event passes m_dirCtrl on its way up, and this binding takes it there
    // whatever its id.
    m_dirCtrl->Bind(wxEVT_CONTEXT_MENU, &frmMain::OnContextMenu, this);
    m_commentText->Disable();
    TellSelectedFolder();
    FocusListOrTree();
}

frmMain::~frmMain()
{
    // Stopped first, so that no tick can reach OnTimer while the objects below are being released.
    m_timer.Stop();
    if (m_player)
        m_player->Detach(); // a started player goes on after we exit
    ShutdownSettingsCatalogueAndTabs();
    RemoveTempFilesAll();
}

// The second step of wxWidgets' two-step construction. The frame must exist before controls can
// name it as their parent, and the splitters must exist before their sashes can be placed.
bool frmMain::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                     const wxSize& size, long style)
{
    wxFrame::Create(parent, id, caption, pos, size, style);
    CreateControls();
    Centre(wxBOTH);
    m_outerSplitter->SetSashPosition(200);
    m_innerSplitter->SetSashPosition(0);
    SetBackgroundColour(m_searchButton->GetBackgroundColour());
    SetProgramIcon(this);
    return true;
}

// Parents are made before their children, and Tab visits siblings in the order they are made, so
// moving a control's creation also moves its stop. Windows belong to their parents and sizers to
// the window they are set on, so nothing is deleted by hand.
void frmMain::CreateControls()
{
    // Menus
    auto* menuBar = new wxMenuBar;
    m_fileMenu = new wxMenu;
    m_fileMenu->Append(ID_MENUITEM_SHOW_HTML, _("&Show Html View"), wxEmptyString, wxITEM_NORMAL);
    m_fileMenu->Append(ID_MENUITEM_COMMON_SETTING, _("C&ommon setting"), wxEmptyString, wxITEM_NORMAL);
    m_fileMenu->AppendSeparator();
    m_fileMenu->Append(ID_MENUITEM_INITIALIZE_SETTING, _("&Initialize Setting"), wxEmptyString, wxITEM_NORMAL);
    m_fileMenu->AppendSeparator();
    m_fileMenu->Append(ID_MENUITEM_EXIT, _("e&Xit"), wxEmptyString, wxITEM_NORMAL);
    // The bar owns the menu from here on; the member pointer is kept for changing its items later.
    menuBar->Append(m_fileMenu, _("&File"));

    m_folderMenu = new wxMenu;
    m_folderMenu->Append(ID_MENUITEM_CREATE_THUMBNAIL, _("Create &Thumbnail"), wxEmptyString, wxITEM_NORMAL);
    m_folderMenu->Append(ID_MENUITEM_EDIT_WATCH_FOLDER, _("Edit watch &folder"), wxEmptyString, wxITEM_NORMAL);
    m_folderMenu->AppendSeparator();
    m_folderMenu->Append(ID_MENUITEM_OPEN_FOLDER, _("&Open movie folder"), wxEmptyString, wxITEM_NORMAL);
    menuBar->Append(m_folderMenu, _("&WatchDirCtrl"));

    m_movieMenu = new wxMenu;
    m_movieMenu->Append(ID_MENUITEM_PLAY_MOVIE, _("&Play Movie"), wxEmptyString, wxITEM_NORMAL);
    m_movieMenu->Append(ID_MENUITEM_OPEN_MOVIE_FOLDER, _("&Open movie folder"), wxEmptyString, wxITEM_NORMAL);
    m_movieMenu->AppendSeparator();
    m_movieMenu->Append(ID_MENUITEM_RECREATE_THUMBNAIL, _("&ReCreate Thumbnail 1"), wxEmptyString, wxITEM_NORMAL);
    m_movieMenu->Append(ID_MENUITEM_RECREATE_THUMBNAIL2, _("&ReCreate Thumbnail 2"), wxEmptyString, wxITEM_NORMAL);
    m_movieMenu->Append(ID_MENUITEM_RECREATE_THUMBNAIL3, _("&ReCreate Thumbnail 3"), wxEmptyString, wxITEM_NORMAL);
    m_movieMenu->AppendSeparator();
    m_movieMenu->Append(ID_MENUITEM_REMOVE_MOVIE_FILE, _("&Remove movie file"), wxEmptyString, wxITEM_NORMAL);
    menuBar->Append(m_movieMenu, _("&Movie"));

    // Only whether the addresses are empty counts here, so version 0.0.0 serves as a placeholder
    // for the query.
    m_helpMenu = CreateHelpMenu(!SupportUrl().empty(), !UpdateUrl(AppVersion(0, 0, 0)).empty());
    menuBar->Append(m_helpMenu, _("&Help"));
    // Has to come before AddKeyboardShortcuts, which looks its items up through GetMenuBar().
    SetMenuBar(menuBar);

    // Top bar
    m_mainSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(m_mainSizer);

    auto* topBox = new wxStaticBox(this, wxID_ANY, wxEmptyString);
    auto* topSizer = new wxStaticBoxSizer(topBox, wxHORIZONTAL);
    m_mainSizer->Add(topSizer, 0, wxGROW, 5);

    wxArrayString modes;
    modes.Add(_("single folder"));
    modes.Add(_("sub folders"));
    modes.Add(_("all folders"));
    m_folderModeChoice = new wxChoice(this, ID_CHOICE_SUBFOLDER, wxDefaultPosition, wxDefaultSize, modes);
    // Selecting from code sends no choice event, so OnChoiceSubfolderSelected does not run while
    // most controls are still missing.
    m_folderModeChoice->SetSelection(0);
    topSizer->Add(m_folderModeChoice, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT | wxTOP, 5);
    topSizer->Add(5, 5, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxTOP | wxBOTTOM, 5);
    topSizer->Add(new wxStaticText(this, wxID_STATIC, _("SORT:")), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxTOP, 5);
    m_sortChoice = new wxChoice(this, ID_CHOICE_SORT_MOVIE);
    topSizer->Add(m_sortChoice, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT | wxTOP, 5);
    topSizer->Add(5, 5, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxTOP | wxBOTTOM, 5);
    topSizer->Add(new wxStaticText(this, wxID_STATIC, _("Filter:")), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxTOP, 5);
    m_searchCombo = new wxComboBox(this, ID_COMBOBOX_SEARCH, wxEmptyString, wxDefaultPosition, wxSize(130, -1),
                                   wxArrayString(), wxCB_DROPDOWN);
    topSizer->Add(m_searchCombo, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT | wxTOP, 5);
    m_searchButton = new wxBitmapButton(this, ID_BUTTON_SEARCH, GetBitmapResource("search_off.png"));
    m_searchButton->SetBitmapPressed(GetBitmapResource("search_on.png"));
    m_searchButton->SetBitmapDisabled(GetBitmapResource("search_on.png"));
    if (ShowToolTips())
        m_searchButton->SetToolTip(_("Refresh"));
    topSizer->Add(m_searchButton, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT | wxTOP, 5);
    m_countText = new wxStaticText(this, wxID_STATIC, _("0ken"));
    topSizer->Add(m_countText, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxTOP, 5);
    // This spacer has a share of 1 where the rest of the bar has 0: it takes the spare width and
    // pushes the logo to the right edge.
    topSizer->Add(5, 5, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* logo = new wxStaticBitmap(this, ID_LOGO, GetBitmapResource(LogoName()), wxDefaultPosition, wxSize(176, 32));
    topSizer->Add(logo, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT | wxTOP, 5);

    // Body: folder tree | (movie list / detail panel)
    m_bodySizer = new wxBoxSizer(wxVERTICAL);
    m_mainSizer->Add(m_bodySizer, 1, wxGROW, 5);
    m_outerSplitter = new wxSplitterWindow(this, ID_SPLITTERWINDOW, wxDefaultPosition, wxSize(100, 100), 0,
                                           "splitter");
    // A minimum above zero also keeps a pane from being dragged shut, which would undo the split.
    m_outerSplitter->SetMinimumPaneSize(90);

    auto* dirPanel = new wxPanel(m_outerSplitter, ID_PANEL_DIR, wxDefaultPosition, wxDefaultSize,
                                 wxSUNKEN_BORDER | wxTAB_TRAVERSAL);
    auto* dirSizer = new wxBoxSizer(wxVERTICAL);
    dirPanel->SetSizer(dirSizer);
    m_dirCtrl = new wxGenericDirCtrl(dirPanel, ID_GENERICDIRCTRL, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                     wxDIRCTRL_DIR_ONLY, _("All files (*.*)|*.*"), 0);
    dirSizer->Add(m_dirCtrl, 1, wxGROW | wxLEFT | wxRIGHT | wxTOP, 5);
    // Tab goes straight to the tree inside: the frame around it would be a
    // stop of its own where the arrow keys do nothing.
    m_dirCtrl->SetCanFocus(false);
    m_dirCtrl->GetTreeCtrl()->Bind(wxEVT_TREE_ITEM_EXPANDED, &frmMain::OnDirTreeExpanded, this);
    ShowCutFolderNamesInTips();
    auto* desktopButton = new wxButton(dirPanel, ID_BUTTON_DESKTOP, _("Desktop"));
    if (ShowToolTips())
        desktopButton->SetToolTip(_("Desktop"));
    dirSizer->Add(desktopButton, 0, wxGROW | wxLEFT | wxRIGHT, 5);
    m_myDocumentsButton = new wxButton(dirPanel, ID_BUTTON_MYDOCUMENTS, _("My Doucment"));
    if (ShowToolTips())
        m_myDocumentsButton->SetToolTip(_("My Doucment"));
    dirSizer->Add(m_myDocumentsButton, 0, wxGROW | wxLEFT | wxRIGHT, 5);

    m_innerSplitter = new wxSplitterWindow(m_outerSplitter, ID_SPLITTERWINDOW2, wxDefaultPosition,
                                           wxSize(100, 100), 0, "splitter");
    m_innerSplitter->SetMinimumPaneSize(44);
    m_listPanel = new wxPanel(m_innerSplitter, wxID_ANY);
    auto* listSizer = new wxBoxSizer(wxVERTICAL);
    m_listPanel->SetSizer(listSizer);
    m_notebook = new wxAuiNotebook(m_listPanel, ID_AUINOTEBOOK_BROWSER, wxDefaultPosition, wxDefaultSize,
                                   wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS);
    listSizer->Add(m_notebook, 1, wxGROW);
    m_emptyHint = new wxStaticText(m_listPanel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxALIGN_CENTRE_HORIZONTAL);
    listSizer->Add(m_emptyHint, 1, wxGROW | wxALL, 24);
    // A hidden window takes no room in a sizer. The notebook and the hint both have a share of 1,
    // so whichever of them is shown fills the panel.
    m_emptyHint->Hide();

    m_detailPanel = new wxPanel(m_innerSplitter, ID_PANEL_DETAIL, wxDefaultPosition, wxDefaultSize,
                                wxSUNKEN_BORDER | wxTAB_TRAVERSAL);
    auto* detailSizer = new wxBoxSizer(wxVERTICAL);
    m_detailPanel->SetSizer(detailSizer);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    detailSizer->Add(row, 0, wxGROW | wxLEFT | wxRIGHT, 5);
    row->Add(new wxStaticText(m_detailPanel, wxID_STATIC, _("Score:")), 0,
             wxALIGN_CENTER_VERTICAL | wxLEFT | wxTOP | wxBOTTOM, 5);
    m_scoreText = new wxStaticText(m_detailPanel, wxID_STATIC, wxEmptyString, wxDefaultPosition, wxSize(52, -1));
    m_scoreText->SetForegroundColour(wxColour(255, 0, 0));
    row->Add(m_scoreText, 0, wxALIGN_CENTER_VERTICAL, 5);
    m_scoreSpin = new wxSpinButton(m_detailPanel, ID_SPINBUTTON_SCORE, wxDefaultPosition, wxDefaultSize,
                                   wxSP_VERTICAL, "wxSpinButton");
    // The spin button holds the shown movie's score, so that assistive tools
    // read the score itself; the toolkit greys the arrow at either end.
    m_scoreSpin->SetRange(0, Catalogue::kMaxScore);
    m_scoreSpin->SetValue(0);
    if (ShowToolTips())
        m_scoreSpin->SetToolTip(_("change move score"));
    row->Add(m_scoreSpin, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(5, 5, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, 5);
    row->Add(new wxStaticText(m_detailPanel, wxID_STATIC, _("Comment:")), 0,
             wxALIGN_CENTER_VERTICAL | wxLEFT | wxTOP | wxBOTTOM, 5);
    // Without wxTE_PROCESS_ENTER the box sends no wxEVT_TEXT_ENTER, and the Enter key bound in
    // AddKeyboardShortcuts would do nothing.
    m_commentText = new wxTextCtrl(m_detailPanel, ID_TEXTCTRL_COMMENT, wxEmptyString, wxDefaultPosition,
                                   wxDefaultSize, wxTE_PROCESS_ENTER);
    row->Add(m_commentText, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_commitButton = new wxButton(m_detailPanel, ID_BUTTON_COMMENT_COMMIT, _("Commit"));
    if (ShowToolTips())
        m_commitButton->SetToolTip(_("Commit"));
    row->Add(m_commitButton, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxTOP | wxBOTTOM, 5);
    row->Add(5, 5, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxTOP | wxBOTTOM, 5);

    // Adds the button to the row at once, so the order of the calls below is the order from left
    // to right. The flags name the sides that get the 5 pixel border; the "on" picture serves for
    // both pressed and disabled.
    auto makeButton = [this, row](wxWindowID id, const char* off, const char* on, const wxString& tip, int flags) {
        auto* b = new wxBitmapButton(m_detailPanel, id, GetBitmapResource(off));
        b->SetBitmapPressed(GetBitmapResource(on));
        b->SetBitmapDisabled(GetBitmapResource(on));
        if (ShowToolTips())
            b->SetToolTip(tip);
        row->Add(b, 0, wxALIGN_CENTER_VERTICAL | flags, 5);
        return b;
    };
    m_makeAlbumButton = makeButton(ID_BUTTON_CREATE_FOLDER_ALBUM, "makealbum_off.png", "makealbum_on.png",
                                   _("CreateFolderAlbum tooltip"), wxRIGHT | wxTOP | wxBOTTOM);
    m_createThumbButton = makeButton(ID_BUTTON_CREATE_THUMBNAIL, "updatealbum_off.png", "updatealbum_on.png",
                                     _("CreateThumbnail  tooltip"), wxRIGHT | wxTOP | wxBOTTOM);
    m_stopButton = makeButton(ID_BUTTON_STOP, "stop_off.png", "stop_on.png", _("Stop"), wxTOP | wxBOTTOM);

    // Read-only, yet it takes the focus: its text can be read, selected and copied.
    m_propertyText = new wxTextCtrl(m_detailPanel, ID_TEXTCTRL_PROPERTY, wxEmptyString, wxDefaultPosition,
                                    wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY);
    detailSizer->Add(m_propertyText, 1, wxGROW | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    m_detailPanel->Bind(wxEVT_SIZE, [this](wxSizeEvent&) {
        // The event is not skipped, so the panel's default handling does not run and the layout is
        // done by hand.
        m_detailPanel->Layout();
        // Must follow Layout, which stretches the box over all the free height again. Shortening
        // alone could never make the box grow when the panel does.
        FitDetailsToWholeLines();
    });

    // wxSplitterWindow needs both panes to be its own children, which is why the panels above were
    // made with the splitters as parents.
    m_outerSplitter->SplitVertically(dirPanel, m_innerSplitter, 200);
    // A position of 0 leaves the sash where the toolkit puts it by default.
    m_innerSplitter->SplitHorizontally(m_listPanel, m_detailPanel, 0);
    m_bodySizer->Add(m_outerSplitter, 1, wxGROW, 5);

    // A long text gives way in its middle (the whole of it in the tip) rather
    // than running on under the progress bar.
    m_statusBar = new StatusBar(this, ID_STATUSBAR,
                                  wxST_SIZEGRIP | wxNO_BORDER | wxSTB_ELLIPSIZE_MIDDLE | wxSTB_SHOW_TIPS);
    m_statusBar->SetFieldsCount(1);
    SetStatusBar(m_statusBar);
    // Made after the status bar, which it is placed on and reports its progress in.
    m_progressBar = std::make_unique<StatusProgress>(m_statusBar, ID_BUTTON_STATUS_STOP, _("Stop"));
    // This id is not in the event table. Bound here, the button in the status bar runs the same
    // handler as the panel's Stop button.
    Bind(wxEVT_BUTTON, &frmMain::OnButtonStopClick, this, ID_BUTTON_STATUS_STOP);

    // Names for assistive tools (and tooltips) where a control shows only an
    // icon or has no label of its own.
    const struct
    {
        wxWindow* control;
        wxString name;
    } unlabelled[] = {
        {m_searchButton, _("Refresh the list")},          {m_searchCombo, _("Filter movies by keyword")},
        {m_scoreSpin, _("Raise or lower the score")},      {m_commentText, _("Comment on the selected movie")},
        {m_makeAlbumButton, _("Make an HTML album")},      {m_createThumbButton, _("Create thumbnails")},
        {m_stopButton, _("Stop the running work")},
    };
    for (const auto& u : unlabelled)
    {
        // This is the window name wxWidgets keeps for itself; the next call gives the same text to
        // the toolkit.
        u.control->SetName(u.name);
        accessible::SetName(u.control, u.name);
        // A tip set earlier stays: the search button keeps "Refresh" though its spoken name is
        // "Refresh the list", while the filter box, which has no tip yet, gets its name as one.
        if (u.control->GetToolTipText().empty())
            u.control->SetToolTip(u.name);
    }

    // Read out as the box gets the focus (it has no label of its own).
    accessible::SetName(m_propertyText, _("Details of the selected movie"));

    // Finishing steps
    m_searchCombo->Bind(wxEVT_KEY_DOWN, &frmMain::OnKeyDown, this);
    m_myDocumentsButton->Show(true);
    // With a height of 0 the tab strip is out of sight and the page takes the whole notebook.
    m_notebook->SetTabCtrlHeight(0);
    SetMinSize(wxSize(800, 250));
    // Menus count from 0 in the order they were appended, so 3 is Help, after File, WatchDirCtrl
    // and Movie. A menu put in before it changes this number.
    menuBar->SetMenuLabel(3, _("Help_Windows"));
    // Comes last because it needs the attached menu bar, the filter box and the comment box.
    AddKeyboardShortcuts();
}

void frmMain::AddKeyboardShortcuts()
{
    // Not in the Folders menu: the tree's context menu is a copy of that one.
    m_fileMenu->Insert(0, ID_MENUITEM_FOCUS_FILTER, _("&Filter") + "\tCtrl+F");
    m_fileMenu->Insert(1, ID_MENUITEM_REFRESH, _("&Refresh") + "\tF5");
    // The two items inserted at 0 and 1 have pushed the old ones down, so 2 lies just between them
    // and "Show Html View".
    m_fileMenu->InsertSeparator(2);
    // The two new commands have no entry in the event table, so they are bound here.
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
        m_searchCombo->SetFocus();
        // With the old keyword selected, typing replaces it at once.
        m_searchCombo->SelectAll();
    }, ID_MENUITEM_FOCUS_FILTER);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { SearchKeyword(); }, ID_MENUITEM_REFRESH);

    // Shown beside the existing items; the menus carry them to the window.
    const struct
    {
        int id;
        const char* keys;
    } shortcuts[] = {{ID_MENUITEM_COMMON_SETTING, "Ctrl+,"}, {ID_MENUITEM_EXIT, "Ctrl+Q"}, {ID_MENUITEM_MANUAL, "F1"}};
    // Cutting at the first tab drops a shortcut the label already has, so it never ends up with
    // two: "e&Xit" becomes "e&Xit", a tab and "Ctrl+Q", and a second pass would give the same. An
    // id that no menu holds is passed over.
    for (const auto& s : shortcuts)
        if (wxMenuItem* item = GetMenuBar()->FindItem(s.id))
            item->SetItemLabel(item->GetItemLabel().BeforeFirst('\t') + "\t" + s.keys);

    // Enter in the box stores the comment without a click on Commit.
    m_commentText->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { CommentCommit(); });
}

// Loads only pictures named in the list below. A new picture has to be added there too, or its
// button stays blank.
wxBitmap frmMain::GetBitmapResource(const wxString& name)
{
    static const char* const known[] = {"search_off.png",     "search_on.png",       "logo.png",  "logo_dark.png",
                                        "makealbum_off.png",  "makealbum_on.png",    "updatealbum_off.png",
                                        "updatealbum_on.png", "stop_off.png",        "stop_on.png"};
    for (const char* k : known)
    {
        if (name == k)
            return LoadProgramImage(name);
    }
    // An unknown name gives an invalid bitmap and no error message.
    return wxNullBitmap;
}

void frmMain::ShowCutFolderNamesInTips()
{
    // A folder name wider than the pane shows whole in the tip over it.
    wxTreeCtrl* tree = m_dirCtrl->GetTreeCtrl();
    // The lambda keeps the tree's pointer, which is sound because the binding belongs to the tree
    // and ends with it. Skip lets the tree's own mouse handling go on.
    tree->Bind(wxEVT_MOTION, [tree](wxMouseEvent& event) {
        event.Skip();
        int flags = 0;
        const wxTreeItemId item = tree->HitTest(event.GetPosition(), flags);
        wxRect rect;
        wxString tip;
        // The rectangle covers the text alone, without the rest of the row. In a pane 200 pixels
        // wide, a name starting at 60 and 140 wide ends at pixel 199 and gets no tip; one pixel
        // more reaches 200 and does. An item scrolled out of view has no rectangle and gets none
        // either.
        if (item.IsOk() && tree->GetBoundingRect(item, rect, true) && rect.GetRight() >= tree->GetClientSize().x)
            tip = tree->GetItemText(item);
        // Motion events come in quick succession, so the tip is set only when its text changes.
        // Over empty space or a name that fits, it is taken away.
        if (tip.empty())
            tree->UnsetToolTip();
        else if (tree->GetToolTipText() != tip)
            tree->SetToolTip(tip);
    });
    // No motion event comes once the pointer is outside, so the last tip has to be removed here.
    tree->Bind(wxEVT_LEAVE_WINDOW, [tree](wxMouseEvent& event) {
        event.Skip();
        tree->UnsetToolTip();
    });
}

void frmMain::FitDetailsToWholeLines()
{
    // The box is as tall as the whole lines that fit: a line cut in half at
    // its foot reads as a fault, the space below the box does not.
    const wxSize outer = m_propertyText->GetSize();
    const int line = m_propertyText->GetCharHeight();
    // The toolkit counts its frame and padding in the border; the frame
    // drawn around the text is about half of it.
    const int frame = m_propertyText->GetWindowBorderSize().y / 2;
    // Guards the division below against a line height of zero, and leaves a box alone that has no
    // room for more than one line.
    if (line <= 0 || outer.y <= frame + line)
        return;
    // Integer division drops the part line. A box 170 high with a frame of 6 and lines of 16 holds
    // (170 - 6) / 16 = 10 lines, so it becomes 160 + 6 = 166. Applied to 166 this gives 166 again,
    // so repeated calls do not shrink the box further.
    const int height = (outer.y - frame) / line * line + frame;
    if (height != outer.y)
        m_propertyText->SetSize(outer.x, height);
}

// Both names must stay in GetBitmapResource's list, or the header shows no logo.
wxString frmMain::LogoName()
{
    // The strip's dark end is lost on a dark window: that variant has a light edge.
    return wxSystemSettings::GetAppearance().IsUsingDarkBackground() ? "logo_dark.png" : "logo.png";
}

// True means work is running: Stop is enabled and the commands that would start more thumbnail or
// album work are greyed. Each menu item is reached through the menu that holds it, so an item
// moved to another menu needs its line changed too.
void frmMain::DisableGUIforProcessRunning(bool running)
{
    m_stopButton->Enable(running);
    m_createThumbButton->Enable(!running);
    m_makeAlbumButton->Enable(!running);
    m_folderMenu->Enable(ID_MENUITEM_CREATE_THUMBNAIL, !running);
    m_movieMenu->Enable(ID_MENUITEM_RECREATE_THUMBNAIL, !running);
    m_movieMenu->Enable(ID_MENUITEM_RECREATE_THUMBNAIL2, !running);
    m_movieMenu->Enable(ID_MENUITEM_RECREATE_THUMBNAIL3, !running);
    // The title and the empty-list hint are brought up to date only as the work ends, since the
    // list may have changed by then.
    if (!running)
        UpdateListState();
}

void frmMain::RemoveTempFilesAll()
{
    const wxString temp = TempDir();
    // Opening a folder that does not exist would be logged as an error, and there is nothing to
    // empty then.
    if (!wxDirExists(temp))
        return;
    wxArrayString files;
    // The names are gathered in full before anything is deleted, so the walk through the folders
    // is not disturbed. The empty pattern matches every name.
    wxDir::GetAllFiles(temp, &files, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    // A file that cannot be removed does not stop the loop; the next one is still tried.
    for (const wxString& f : files)
        wxRemoveFile(f);
}

void frmMain::OnMenuitemExitClick(wxCommandEvent&)
{
    // False lets a close handler refuse, so leaving by the menu follows the same path as the title
    // bar's close button.
    Close(false);
}
