/*
 * Shows the program's settings in a tabbed window and moves them between a settings model and the
 * boxes. The constructor builds the four pages and then fills them with LoadControls, which copies
 * from model to boxes; ApplyBoxes copies the other way and runs on Apply and OK. Until then edits,
 * and the buttons that put defaults back, change the boxes alone, and WriteConfig stores just what
 * the model holds. ApplyBoxes checks the catalogue page before it changes the model and switches
 * the catalogue near its end, where a callback can still refuse the switch.
 */
#include "frmconfig.h"

#include <wx/spinctrl.h>

#include "Resources.h"

#include "Catalogue.h"
#include "DataFolder.h"
#include "MessageBox.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/confbase.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/icon.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// clang-format off
wxBEGIN_EVENT_TABLE(frmConfig, wxFrame)
    EVT_BUTTON(ID_PLAYER1_BROWSE, frmConfig::OnButtonPathClick)
    EVT_BUTTON(ID_PLAYER2_BROWSE, frmConfig::OnButtonPathClick)
    EVT_BUTTON(ID_PLAYER3_BROWSE, frmConfig::OnButtonPathClick)
    EVT_BUTTON(ID_PLAYER4_BROWSE, frmConfig::OnButtonPathClick)
    EVT_BUTTON(ID_VIEWER1_BROWSE, frmConfig::OnButtonPathClick)
    EVT_BUTTON(ID_VIEWER2_BROWSE, frmConfig::OnButtonPathClick)
    EVT_BUTTON(ID_VIEWER3_BROWSE, frmConfig::OnButtonPathClick)
    EVT_BUTTON(ID_VIEWER4_BROWSE, frmConfig::OnButtonPathClick)
    EVT_BUTTON(ID_MOVIE_INIT, frmConfig::OnButtonMovieInitClick)
    EVT_BUTTON(ID_MOVIE_INIT2, frmConfig::OnButtonMovieInit2Click)
    EVT_BUTTON(ID_IMAGE_INIT, frmConfig::OnButtonImageInitClick)
    EVT_BUTTON(ID_GUI_INIT, frmConfig::OnButtonGuiSettingInitClick)
    EVT_BUTTON(ID_SETTING_INFO_DIR_BROWSE, frmConfig::OnButtonSettingInfoDirClick)
    EVT_BUTTON(ID_SETTING_INFO_DIR_INIT, frmConfig::OnButtonSettingInitClick)
    EVT_BUTTON(ID_VIEW_COUNT_RESET, frmConfig::OnButtonViewCountResetClick)
    EVT_BUTTON(wxID_APPLY, frmConfig::OnApplyClick)
    EVT_BUTTON(wxID_CANCEL, frmConfig::OnCancelClick)
    EVT_BUTTON(wxID_OK, frmConfig::OnOkClick)
    EVT_CLOSE(frmConfig::OnCloseWindow)
    EVT_RADIOBUTTON(ID_CATALOGUE_LOCAL, frmConfig::OnCatalogueChoice)
    EVT_RADIOBUTTON(ID_CATALOGUE_SERVER, frmConfig::OnCatalogueChoice)
wxEND_EVENT_TABLE()
// clang-format on

namespace
{
wxStaticText* Label(wxWindow* parent, const wxString& text)
{
    return new wxStaticText(parent, wxID_STATIC, text);
}

// The "..." buttons are 30 x 24: without exact fit GTK's padding hides their label.
wxButton* BrowseButton(wxWindow* parent, int id)
{
    auto* button = new wxButton(parent, id, _("..."), wxDefaultPosition, wxSize(30, 24), wxBU_EXACTFIT);
    // "..." says nothing to assistive tools: a name and tooltip that do.
    button->SetName(_("Choose with a file window"));
    button->SetToolTip(button->GetName());
    return button;
}

// "Path" box with its "..." button, in the two-column grid of a group.
wxTextCtrl* AddPathRow(wxWindow* parent, wxFlexGridSizer* grid, int pathId, int browseId)
{
    // As wide as the "Target Ext" label, so every group lines up.
    wxStaticText* label = Label(parent, _("Path"));
    label->SetMinSize(wxSize(parent->GetTextExtent(_("Target Ext")).x, -1));
    grid->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    // A flex grid takes its children cell by cell, so the box and its button go into one inner
    // sizer and count as a single cell. Added separately, they would push the following captions
    // into the wrong column.
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* box = new wxTextCtrl(parent, pathId, wxEmptyString, wxDefaultPosition, wxSize(300, -1));
    row->Add(box, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
    row->Add(BrowseButton(parent, browseId), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(row, 1, wxGROW | wxALL, 3);
    return box;
}

wxTextCtrl* AddExtRow(wxWindow* parent, wxFlexGridSizer* grid, int extId)
{
    grid->Add(Label(parent, _("Target Ext")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    auto* box = new wxTextCtrl(parent, extId, wxEmptyString);
    grid->Add(box, 1, wxGROW | wxALL, 3);
    return box;
}

// Columns count from zero, so growable column 1 is the second one: the boxes take the extra width
// while the captions keep theirs. The group's sizer owns the grid.
wxFlexGridSizer* GroupGrid(wxStaticBoxSizer* group)
{
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    grid->AddGrowableCol(1);
    group->Add(grid, 0, wxGROW);
    return grid;
}

wxStaticBoxSizer* Group(wxWindow* parent, const wxString& title)
{
    return new wxStaticBoxSizer(new wxStaticBox(parent, wxID_ANY, title), wxVERTICAL);
}

wxTextCtrl* AddFilterBox(wxWindow* parent, wxSizer* page, int id)
{
    auto* labels = new wxBoxSizer(wxHORIZONTAL);
    labels->Add(Label(parent, _("Input Media's Ext filter")), 0, wxALL, 3);
    labels->Add(Label(parent, _("*description")), 0, wxALL, 3);
    page->Add(labels, 0, wxGROW | wxLEFT | wxRIGHT, 5);
    auto* box = new wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxSize(-1, 60), wxTE_MULTILINE);
    page->Add(box, 1, wxGROW | wxALL, 5);
    return box;
}

wxArrayString ExtList(const wxTextCtrl* box)
{
    wxArrayString list;
    SettingsModel::CsvText2ExtArray(box->GetValue(), list);
    return list;
}

wxString CsvText(const wxArrayString& list)
{
    return SettingsModel::ExtArray2CsvText(list);
}

// The box shows the value kept when it differs from what was typed.
wxString ShowSane(wxTextCtrl* box, const wxString& sane)
{
    // ChangeValue sends no text event, unlike SetValue, and the comparison leaves a box that is
    // already right untouched, cursor included.
    if (box->GetValue() != sane)
        box->ChangeValue(sane);
    return sane;
}
}

// The model gets the width of the screen before any control is made. LoadControls has to come
// after CreateControls, since it writes through box pointers that are null until then.
frmConfig::frmConfig(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                     const wxSize& size, long style)
    : wxFrame(parent, id, caption, pos, size, style), m_model(wxGetDisplaySize().GetWidth())
{
    CreateControls();
    SetProgramIcon(this);
    CloseOnEscape(this);
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    CentreOnParent();
    LoadControls();
}

void frmConfig::CreateControls()
{
    auto* panel = new wxPanel(this);
    auto* outer = new wxBoxSizer(wxVERTICAL);

    m_notebook = new wxNotebook(panel, ID_NOTEBOOK);
    m_notebook->AddPage(CreateMoviePage(m_notebook), _("Movie"));
    m_notebook->AddPage(CreateImagePage(m_notebook), _("Image"));
    m_notebook->AddPage(CreateSettingsPage(m_notebook), _("Settings"));
    m_notebook->AddPage(CreateCataloguePage(m_notebook), _("Catalogue"));
    outer->Add(m_notebook, 1, wxGROW | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(panel, wxID_APPLY, _("Apply")), 0, wxALL, 5);
    buttons->Add(new wxButton(panel, wxID_CANCEL, _("Cancel")), 0, wxALL, 5);
    m_okButton = new wxButton(panel, wxID_OK, _("OK"));
    buttons->Add(m_okButton, 0, wxALL, 5);
    outer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);
    panel->SetSizer(outer);

    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(panel, 1, wxGROW);
    SetSizer(frameSizer);
    SetBackgroundColour(m_okButton->GetBackgroundColour());
}

wxWindow* frmConfig::CreateMoviePage(wxWindow* book)
{
    // The ids do not run in order (the paths are 10086, 10104, 10079 and 10081), so tables map
    // player n to its ids instead of arithmetic. A browse id used here must also be in the event
    // table and in OnButtonPathClick, or its button does nothing.
    static const int pathIds[4] = {ID_PLAYER1_PATH, ID_PLAYER2_PATH, ID_PLAYER3_PATH, ID_PLAYER4_PATH};
    static const int browseIds[4] = {ID_PLAYER1_BROWSE, ID_PLAYER2_BROWSE, ID_PLAYER3_BROWSE, ID_PLAYER4_BROWSE};
    static const int extIds[3] = {ID_PLAYER2_EXT, ID_PLAYER3_EXT, ID_PLAYER4_EXT};
    // Not static like the ids: _() looks up the translation when it runs, so a newly built page
    // gets the titles of the current language.
    const wxString titles[4] = {_("Player1"), _("Player2"), _("Player3"), _("Player4")};

    auto* page = new wxPanel(book, ID_PANEL_MOVIE);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    for (int n = 1; n <= 4; ++n)
    {
        // Player n uses path slot n - 1 and extension slot n - 2, because player 1 has no
        // extension box. For n = 3 that is m_playerPath[2] and m_playerExt[1], whose id is
        // extIds[1], ID_PLAYER3_EXT.
        auto* group = Group(page, titles[n - 1]);
        wxFlexGridSizer* grid = GroupGrid(group);
        m_playerPath[n - 1] = AddPathRow(page, grid, pathIds[n - 1], browseIds[n - 1]);
        if (n > 1)
            m_playerExt[n - 2] = AddExtRow(page, grid, extIds[n - 2]);
        sizer->Add(group, 0, wxGROW | wxALL, 5);
    }
    m_movieFilter = AddFilterBox(page, sizer, ID_MOVIE_FILTER);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(page, ID_MOVIE_INIT, _("Initialize")), 0, wxALL, 5);
    buttons->Add(new wxButton(page, ID_MOVIE_INIT2, _("Initialize 2")), 0, wxALL, 5);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);
    page->SetSizer(sizer);
    return page;
}

// Follows CreateMoviePage with the viewers' ids, so a change to the slot numbering has to be made
// in both, and in LoadControls and ApplyBoxes as well.
wxWindow* frmConfig::CreateImagePage(wxWindow* book)
{
    static const int pathIds[4] = {ID_VIEWER1_PATH, ID_VIEWER2_PATH, ID_VIEWER3_PATH, ID_VIEWER4_PATH};
    static const int browseIds[4] = {ID_VIEWER1_BROWSE, ID_VIEWER2_BROWSE, ID_VIEWER3_BROWSE, ID_VIEWER4_BROWSE};
    static const int extIds[3] = {ID_VIEWER2_EXT, ID_VIEWER3_EXT, ID_VIEWER4_EXT};
    const wxString titles[4] = {_("Viewer1"), _("Viewer2"), _("Viewer3"), _("Viewer4")};

    auto* page = new wxPanel(book, ID_PANEL_IMAGE);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_manageImage = new wxCheckBox(page, ID_MANAGE_IMAGE, _("Do you manage images in Reelshelf?"));
    sizer->Add(m_manageImage, 0, wxALL, 5);
    for (int n = 1; n <= 4; ++n)
    {
        auto* group = Group(page, titles[n - 1]);
        wxFlexGridSizer* grid = GroupGrid(group);
        m_viewerPath[n - 1] = AddPathRow(page, grid, pathIds[n - 1], browseIds[n - 1]);
        if (n > 1)
            m_viewerExt[n - 2] = AddExtRow(page, grid, extIds[n - 2]);
        sizer->Add(group, 0, wxGROW | wxALL, 5);
    }
    m_imageFilter = AddFilterBox(page, sizer, ID_IMAGE_FILTER);
    sizer->Add(new wxButton(page, ID_IMAGE_INIT, _("Initialize")), 0, wxALIGN_RIGHT | wxALL, 5);
    page->SetSizer(sizer);
    return page;
}

// The text boxes start empty and get their values from LoadControls. Thumbnail size, number and
// text width are free text, which ApplyBoxes corrects through the model; the spin controls limit
// their numbers themselves.
wxWindow* frmConfig::CreateSettingsPage(wxWindow* book)
{
    auto* page = new wxPanel(book, ID_PANEL_SETTINGS);
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* ui = Group(page, _("User Interface"));
    ui->Add(Label(page, _("Note) need to recreate all thumbnails")), 0, wxALL, 5);
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    grid->Add(Label(page, _("Size of Thumbnail")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* size = new wxBoxSizer(wxHORIZONTAL);
    m_thumbWidth = new wxTextCtrl(page, ID_THUMB_WIDTH, wxEmptyString, wxDefaultPosition, wxSize(60, -1));
    size->Add(m_thumbWidth, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    size->Add(Label(page, wxString::FromUTF8("\xC3\x97")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    m_thumbHeight = new wxTextCtrl(page, ID_THUMB_HEIGHT, wxEmptyString, wxDefaultPosition, wxSize(60, -1));
    size->Add(m_thumbHeight, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    grid->Add(size, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(Label(page, _("Number of Thumbnails")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_thumbNum = new wxTextCtrl(page, ID_THUMB_NUM, wxEmptyString, wxDefaultPosition, wxSize(60, -1));
    grid->Add(m_thumbNum, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    grid->Add(Label(page, _("text width")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_textWidth = new wxTextCtrl(page, ID_TEXT_WIDTH, wxEmptyString, wxDefaultPosition, wxSize(60, -1));
    grid->Add(m_textWidth, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    ui->Add(grid, 0, wxGROW);
    ui->Add(new wxButton(page, ID_GUI_INIT, _("Initialize")), 0, wxALIGN_RIGHT | wxALL, 5);
    sizer->Add(ui, 0, wxGROW | wxALL, 5);

    auto* dir = new wxStaticBoxSizer(new wxStaticBox(page, wxID_ANY, _("Setting Information Directory")),
                                     wxHORIZONTAL);
    m_settingInfoDir = new wxTextCtrl(page, ID_SETTING_INFO_DIR, wxEmptyString, wxDefaultPosition, wxSize(300, -1));
    dir->Add(m_settingInfoDir, 1, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    dir->Add(BrowseButton(page, ID_SETTING_INFO_DIR_BROWSE), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    dir->Add(new wxButton(page, ID_SETTING_INFO_DIR_INIT, _("Initialize")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    sizer->Add(dir, 0, wxGROW | wxALL, 5);

    auto* views = new wxStaticBoxSizer(new wxStaticBox(page, wxID_ANY, _("Reset View Count Data")), wxHORIZONTAL);
    m_useViewCounter = new wxCheckBox(page, ID_USE_VIEW_COUNTER, _("Use view counter"));
    m_useViewCounter->SetToolTip(_("Use view counter"));
    views->Add(m_useViewCounter, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* reset = new wxButton(page, ID_VIEW_COUNT_RESET, _("Reset view count"));
    reset->SetToolTip(_("Reset all view count"));
    views->Add(reset, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    sizer->Add(views, 0, wxGROW | wxALL, 5);

    auto* watch = new wxStaticBoxSizer(new wxStaticBox(page, wxID_ANY, _("Watch folders")), wxHORIZONTAL);
    m_watchFolders = new wxCheckBox(page, ID_WATCH_FOLDERS, _("Pick up changes in the watch folders"));
    m_watchFolders->SetToolTip(_("New, renamed and deleted movies are taken in while Reelshelf runs"));
    watch->Add(m_watchFolders, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    watch->Add(Label(page, _("Folders that cannot be watched: update every")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // GTK's own width: a narrower one cuts off the "+" button.
    m_watchUpdateMinutes = new wxSpinCtrl(page, ID_WATCH_UPDATE_MINUTES, wxEmptyString, wxDefaultPosition,
                                          wxDefaultSize, wxSP_ARROW_KEYS, 1, 1440,
                                          SettingsModel::kDefaultWatchUpdateMinutes);
    // The control holds 1 to 1440, so the longest interval that can be chosen is 1440 / 60 = 24
    // hours.
    watch->Add(m_watchUpdateMinutes, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    watch->Add(Label(page, _("minutes")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    sizer->Add(watch, 0, wxGROW | wxALL, 5);

    // Probes and thumbnail runs side by side during a scan.
    auto* jobs = new wxBoxSizer(wxHORIZONTAL);
    jobs->Add(new wxStaticText(page, wxID_ANY, _("Jobs at once")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_jobsAtOnce = new wxSpinCtrl(page, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                  SettingsModel::kMinJobsAtOnce, SettingsModel::kMaxJobsAtOnce,
                                  SettingsModel::DefaultJobsAtOnce());
    // The control has no fixed id, so this name is what it can be found by. It is left
    // untranslated and is therefore the same in every language.
    m_jobsAtOnce->SetName("JobsAtOnce");
    m_jobsAtOnce->SetToolTip(_("How many movies are probed or thumbnailed at the same time"));
    jobs->Add(m_jobsAtOnce, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    sizer->Add(jobs, 0, wxALL, 5);

    page->SetSizer(sizer);
    return page;
}

wxWindow* frmConfig::CreateCataloguePage(wxWindow* book)
{
    auto* page = new wxPanel(book, ID_PANEL_CATALOGUE);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(Label(page, _("Where the catalogue is kept:")), 0, wxALL, 8);

    // wxRB_GROUP starts a new group, and the server button made next without it joins that group,
    // so choosing one clears the other. Another radio button created in between would join too.
    m_catalogueLocal = new wxRadioButton(page, ID_CATALOGUE_LOCAL, _("This computer"), wxDefaultPosition,
                                         wxDefaultSize, wxRB_GROUP);
    sizer->Add(m_catalogueLocal, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    sizer->Add(Label(page, _("A file in the setting information directory, for this computer alone.")), 0,
               wxLEFT, 32);
    sizer->AddSpacer(12);

    m_catalogueServer = new wxRadioButton(page, ID_CATALOGUE_SERVER, _("A PostgreSQL server"));
    sizer->Add(m_catalogueServer, 0, wxLEFT | wxRIGHT | wxTOP, 8);
    sizer->Add(Label(page, _("One catalogue shared by several computers.")), 0, wxLEFT, 32);

    auto* grid = new wxFlexGridSizer(2, 0, 0);
    grid->AddGrowableCol(1);
    // Makes one caption and box pair and returns the box for its member. It captures page and grid
    // by reference, which holds because it is called only while this method runs.
    auto row = [&](const wxString& label, int id, const wxString& tip) {
        grid->Add(Label(page, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        auto* box = new wxTextCtrl(page, id, wxEmptyString, wxDefaultPosition, wxSize(300, -1));
        box->SetName(label);
        box->SetToolTip(tip);
        grid->Add(box, 1, wxGROW | wxALL, 3);
        return box;
    };
    m_serverHost = row(_("Host"), ID_SERVER_HOST, _("A name, an address, or the folder of the server's socket"));
    m_serverPort = row(_("Port"), ID_SERVER_PORT, _("Empty for the usual port, 5432"));
    m_serverDatabase = row(_("Database"), ID_SERVER_DATABASE, _("The database that holds the catalogue"));
    m_serverUser = row(_("User"), ID_SERVER_USER, _("Empty for your login name"));
    sizer->Add(grid, 0, wxGROW | wxLEFT | wxRIGHT, 24);
    sizer->Add(Label(page, _("Passwords are not kept here: use ~/.pgpass, PGPASSWORD or a service file.")), 0,
               wxALL, 8);
    page->SetSizer(sizer);
    return page;
}

// Goes by the radio button and not by the model, so the boxes follow a choice that has not been
// applied yet. Disabled boxes keep their text, and ApplyBoxes still stores it.
void frmConfig::EnableServerBoxes()
{
    const bool server = m_catalogueServer->GetValue();
    for (wxTextCtrl* box : {m_serverHost, m_serverPort, m_serverDatabase, m_serverUser})
        box->Enable(server);
}

void frmConfig::OnCatalogueChoice(wxCommandEvent&)
{
    EnableServerBoxes();
}

// Shows the catalogue place held in the model. ApplyBoxes also calls it by itself after a refused
// change, where just this page has to be put back.
void frmConfig::LoadCatalogueControls()
{
    const bool server = m_model.GetCatalogueStore() == SettingsModel::CatalogueStore::Server;
    m_catalogueLocal->SetValue(!server);
    m_catalogueServer->SetValue(server);
    const catalogue::ServerAddress& address = m_model.GetServer();
    m_serverHost->ChangeValue(address.host);
    m_serverPort->ChangeValue(address.port);
    m_serverDatabase->ChangeValue(address.database);
    m_serverUser->ChangeValue(address.user);
    // SetValue on a radio button sends no event, so OnCatalogueChoice does not run and the boxes
    // must be enabled or disabled here.
    EnableServerBoxes();
}

// Reads the page into the two output arguments and never writes to m_model, so ApplyBoxes can stop
// on false with every setting unchanged. It does rewrite the server boxes when a whole address was
// pasted.
bool frmConfig::CheckCatalogueBoxes(SettingsModel::CatalogueStore& store, catalogue::ServerAddress& server)
{
    store = m_catalogueServer->GetValue() ? SettingsModel::CatalogueStore::Server
                                          : SettingsModel::CatalogueStore::ThisComputer;
    // The values are matched by position: host, port, database, user. All four are text, so a swap
    // would compile and quietly put one into another's field.
    server = {m_serverHost->GetValue(), m_serverPort->GetValue(), m_serverDatabase->GetValue(),
              m_serverUser->GetValue()};
    // A whole address pasted into the host box fills the boxes; its password goes.
    if (Catalogue::IsServerUri(server.host))
    {
        // The address is parsed on a copy of the model, since SetServerFromUri stores its result
        // in the model it is called on. The real one keeps its server if parsing fails or the port
        // check below refuses the boxes.
        SettingsModel pasted(m_model);
        bool droppedPassword = false;
        wxString error;
        if (!pasted.SetServerFromUri(server.host, &droppedPassword, &error))
        {
            // The boxes are direct children of their page panel, so the parent is what FindPage
            // can look up. The tab is brought forward before the message, so the user sees the box
            // it speaks of.
            m_notebook->SetSelection(m_notebook->FindPage(m_serverHost->GetParent()));
            ShowMessageBox(wxString::Format(_("The address %s cannot be read: %s"), server.host, error), _("ERROR"),
                           wxOK | wxICON_ERROR, this);
            return false;
        }
        server = pasted.GetServer();
        m_serverHost->ChangeValue(server.host);
        m_serverPort->ChangeValue(server.port);
        m_serverDatabase->ChangeValue(server.database);
        m_serverUser->ChangeValue(server.user);
        if (droppedPassword)
            ShowMessageBox(_("The password in the address was not kept: Reelshelf keeps no passwords. Put it in "
                             "~/.pgpass, or give it in PGPASSWORD or a service file."),
                           _("Message"), wxOK | wxICON_INFORMATION, this);
    }
    // Tested after the address was split, so that a port taken from a pasted address passes the
    // same check as a typed one.
    if (!catalogue::IsPortText(server.port))
    {
        m_notebook->SetSelection(m_notebook->FindPage(m_serverPort->GetParent()));
        m_serverPort->SetFocus();
        ShowMessageBox(_("The port must be a number from 1 to 65535, or empty for the usual port (5432)."),
                       _("ERROR"), wxOK | wxICON_ERROR, this);
        return false;
    }
    return true;
}

// The order matters: the boxes are filled from the model, so loading them first would show the
// settings from before the read.
void frmConfig::ReadConfig(wxConfigBase* config)
{
    m_model.ReadConfig(config);
    LoadControls();
}

// Edits still waiting for Apply are not written, as the boxes are not read here.
void frmConfig::WriteConfig(wxConfigBase* config)
{
    m_model.WriteConfig(config);
}

// Fills the same slots that ApplyBoxes reads back, so a setting added to one needs the other; left
// out here, a stale box value would be applied over the model. ChangeValue is used because it
// sends no text events.
void frmConfig::LoadControls()
{
    for (int n = 1; n <= 4; ++n)
    {
        m_playerPath[n - 1]->ChangeValue(m_model.GetPlayerPath(n));
        m_viewerPath[n - 1]->ChangeValue(m_model.GetViewerPath(n));
    }
    for (int n = 2; n <= 4; ++n)
    {
        m_playerExt[n - 2]->ChangeValue(CsvText(m_model.GetPlayerExt(n)));
        m_viewerExt[n - 2]->ChangeValue(CsvText(m_model.GetViewerExt(n)));
    }
    m_movieFilter->ChangeValue(CsvText(m_model.GetMovieExtFilter()));
    m_imageFilter->ChangeValue(CsvText(m_model.GetImageExtFilter()));
    m_manageImage->SetValue(m_model.GetManageImage());
    m_thumbWidth->ChangeValue(m_model.GetThumbWidth());
    m_thumbHeight->ChangeValue(m_model.GetThumbHeight());
    m_thumbNum->ChangeValue(m_model.GetThumbNum());
    m_textWidth->ChangeValue(m_model.GetTextWidth());
    m_settingInfoDir->ChangeValue(m_model.GetSettingInfoDir());
    m_useViewCounter->SetValue(m_model.GetUseViewCounter());
    m_watchFolders->SetValue(m_model.GetWatchFolders());
    m_watchUpdateMinutes->SetValue(static_cast<int>(m_model.GetWatchUpdateMinutes()));
    m_jobsAtOnce->SetValue(m_model.GetJobsAtOnce());
    LoadCatalogueControls();
}

// Trims a copy, as Trim changes the string it works on, and uses it for the blank test alone: the
// folder is looked for and made under the text as given.
bool frmConfig::MakeSettingInfoDir(const wxString& dir)
{
    // A blank box would leave the catalogue, thumbnails and album without a
    // base folder: refuse it like a folder that cannot be made.
    if (wxString(dir).Trim(true).Trim(false).empty())
        return false;
    if (wxFileName::DirExists(dir))
        return true;
    // The object needs a name: it silences wxWidgets log messages until the end of its scope, and
    // an unnamed one would be gone before the calls below.
    wxLogNull quiet; // our own message tells the user
    // The full flag makes missing parent folders too. The second test makes sure that a folder is
    // there before ApplyBoxes puts its path into the model.
    return wxFileName::Mkdir(dir, 0777, wxPATH_MKDIR_FULL) && wxFileName::DirExists(dir);
}

wxString frmConfig::DefaultSettingInfoDir()
{
    const wxString& dir = DataFolder::Get();
    return dir.empty() ? DataFolder::Resolve() : dir;
}

void frmConfig::OnApplyClick(wxCommandEvent&)
{
    ApplyBoxes();
}

// A refused catalogue page ends the method before any setter runs. From then on it goes through to
// the end: a folder that cannot be made, or a catalogue change that is turned down, leaves just
// that setting as it was, the rest is kept and the result is true, so OK still hides the window.
bool frmConfig::ApplyBoxes()
{
    SettingsModel::CatalogueStore store;
    catalogue::ServerAddress server;
    if (!CheckCatalogueBoxes(store, server))
        return false;

    for (int n = 1; n <= 4; ++n)
        m_model.SetPlayerPath(n, m_playerPath[n - 1]->GetValue());
    for (int n = 2; n <= 4; ++n)
        m_model.SetPlayerExt(n, ExtList(m_playerExt[n - 2]));
    m_model.SetMovieExtFilter(ExtList(m_movieFilter));

    for (int n = 1; n <= 4; ++n)
        m_model.SetViewerPath(n, m_viewerPath[n - 1]->GetValue());
    for (int n = 2; n <= 4; ++n)
        m_model.SetViewerExt(n, ExtList(m_viewerExt[n - 2]));
    m_model.SetImageExtFilter(ExtList(m_imageFilter));

    const wxString dir = m_settingInfoDir->GetValue();
    if (MakeSettingInfoDir(dir))
        m_model.SetSettingInfoDir(dir);
    else
        ShowMessageBox(_("Cannot Create Dir"), _("ERROR"), wxOK | wxICON_ERROR, this);

    // Numbers out of range come back to it first; the boxes show what is kept.
    const wxString width = ShowSane(m_thumbWidth, m_model.SaneThumbWidth(m_thumbWidth->GetValue()));
    const wxString height = ShowSane(m_thumbHeight, m_model.SaneThumbHeight(m_thumbHeight->GetValue()));
    const wxString count = ShowSane(m_thumbNum, m_model.SaneThumbNum(m_thumbNum->GetValue()));
    const wxString textWidth = ShowSane(m_textWidth, m_model.SaneTextWidth(m_textWidth->GetValue()));
    // Has to be worked out before the setters below, which would make old and new equal. If the
    // kept count goes from 10 to 12 it is true; a change of text width alone leaves it false, and
    // no question is asked.
    const bool styleChanged = width != m_model.GetThumbWidth() || height != m_model.GetThumbHeight() ||
                              count != m_model.GetThumbNum();

    m_model.SetThumbWidth(width);
    m_model.SetThumbHeight(height);
    m_model.SetThumbNum(count);
    m_model.SetTextWidth(textWidth);
    m_model.SetManageImage(m_manageImage->GetValue());
    m_model.SetUseViewCounter(m_useViewCounter->GetValue());
    m_model.SetWatchFolders(m_watchFolders->GetValue());
    m_model.SetWatchUpdateMinutes(m_watchUpdateMinutes->GetValue());
    m_model.SetJobsAtOnce(m_jobsAtOnce->GetValue());

    // Last, so that a catalogue file is looked for in the folder just applied.
    const SettingsModel::CatalogueStore oldStore = m_model.GetCatalogueStore();
    // A copy and not a reference, because SetServer below overwrites the model's address and a
    // refused change has to put this one back.
    const catalogue::ServerAddress oldServer = m_model.GetServer();
    const wxString oldUri = m_model.GetServerUri();
    // The change handler takes no arguments, so the model must hold the new place before it is
    // called.
    m_model.SetCatalogueStore(store);
    m_model.SetServer(server);
    if (store != oldStore || m_model.GetServerUri() != oldUri)
    {
        if (m_onCatalogueChange && !m_onCatalogueChange())
        {
            m_model.SetCatalogueStore(oldStore);
            m_model.SetServer(oldServer);
            LoadCatalogueControls();
        }
    }
    // Runs after a refused catalogue change too, since the other settings have been taken by then.
    // It comes after the rollback, so the callback finds the model with the catalogue place that
    // stays in use.
    if (m_onApplied)
        m_onApplied();

    // Thumbnails already cut keep their old size and count; the new style
    // has a folder of its own, so a run makes every one of them.
    if (styleChanged && GetParent() &&
        ShowMessageBox(_("The thumbnail size or count has changed. Make the thumbnails of the new size now?"),
                       _("Message"), wxYES_NO | wxICON_QUESTION, this) == wxYES)
        wxQueueEvent(GetParent()->GetEventHandler(), new wxCommandEvent(wxEVT_MENU, ID_REMAKE_THUMBNAILS));
    // A request to remake thumbnails has only been queued: wxQueueEvent takes over the event, and
    // the parent handles it later from the event loop, after this method has returned.
    return true;
}

// On refusal the window stays open with the typed text, so the user can correct it.
void frmConfig::OnOkClick(wxCommandEvent&)
{
    if (ApplyBoxes())
        Hide();
}

// The window is reused, so the boxes go back to the model now, or the dropped edits would show up
// next time. Values already taken by Apply are in the model and stay.
void frmConfig::OnCancelClick(wxCommandEvent&)
{
    LoadControls();
    Hide();
}

// The event is not skipped, so the default handler that would destroy the frame does not run. Veto
// tells the caller of Close that the window stays, and wxWidgets allows it only when CanVeto is
// true.
void frmConfig::OnCloseWindow(wxCloseEvent& event)
{
    // The one settings window lives as long as the main window: never destroyed here.
    if (event.CanVeto())
        event.Veto();
    Hide();
}

wxString frmConfig::ChooseFile()
{
    // Players are any executable file: there is no extension to filter on.
    wxFileDialog dialog(this, _("Choose a file"), wxEmptyString, wxEmptyString, wxFileSelectorDefaultWildcardStr,
                        wxFD_OPEN);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

wxString frmConfig::ChooseFolder(const wxString& start)
{
    wxDirDialog dialog(this, _("Choose a directory"), start);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

// Serves all eight browse buttons and finds the box by the button's id. An id that is not listed
// returns before the file window opens, so box is never null below.
void frmConfig::OnButtonPathClick(wxCommandEvent& event)
{
    wxTextCtrl* box = nullptr;
    switch (event.GetId())
    {
    case ID_PLAYER1_BROWSE: box = m_playerPath[0]; break;
    case ID_PLAYER2_BROWSE: box = m_playerPath[1]; break;
    case ID_PLAYER3_BROWSE: box = m_playerPath[2]; break;
    case ID_PLAYER4_BROWSE: box = m_playerPath[3]; break;
    case ID_VIEWER1_BROWSE: box = m_viewerPath[0]; break;
    case ID_VIEWER2_BROWSE: box = m_viewerPath[1]; break;
    case ID_VIEWER3_BROWSE: box = m_viewerPath[2]; break;
    case ID_VIEWER4_BROWSE: box = m_viewerPath[3]; break;
    default: return;
    }
    const wxString path = ChooseFile();
    if (!path.empty())
        box->ChangeValue(path);
}

void frmConfig::OnButtonSettingInfoDirClick(wxCommandEvent&)
{
    const wxString dir = ChooseFolder(m_model.GetSettingInfoDir());
    if (!dir.empty())
        m_settingInfoDir->ChangeValue(dir);
}

// Puts defaults into the boxes alone, so Cancel can still undo it and Apply is what stores it.
// With swapped true, the first box gets player 2's default path and the second gets player 1's;
// paths 3 and 4 and the extension lists are the same either way.
void frmConfig::ResetMovieBoxes(bool swapped)
{
    // ResetToDefaults works on a copy, so the settings in use stay as they are.
    SettingsModel defaults(m_model);
    defaults.ResetToDefaults();
    const wxString first = defaults.GetPlayerPath(1);
    const wxString second = defaults.GetPlayerPath(2);
    m_playerPath[0]->ChangeValue(swapped ? second : first);
    m_playerPath[1]->ChangeValue(swapped ? first : second);
    m_playerPath[2]->ChangeValue(defaults.GetPlayerPath(3));
    m_playerPath[3]->ChangeValue(defaults.GetPlayerPath(4));
    for (int n = 2; n <= 4; ++n)
        m_playerExt[n - 2]->ChangeValue(CsvText(defaults.GetPlayerExt(n)));
    m_movieFilter->ChangeValue(CsvText(defaults.GetMovieExtFilter()));
}

void frmConfig::OnButtonMovieInitClick(wxCommandEvent&)
{
    ResetMovieBoxes(false);
}

void frmConfig::OnButtonMovieInit2Click(wxCommandEvent&)
{
    ResetMovieBoxes(true);
}

void frmConfig::OnButtonImageInitClick(wxCommandEvent&)
{
    SettingsModel defaults(m_model);
    defaults.ResetToDefaults();
    for (int n = 1; n <= 4; ++n)
        m_viewerPath[n - 1]->ChangeValue(defaults.GetViewerPath(n));
    for (int n = 2; n <= 4; ++n)
        m_viewerExt[n - 2]->ChangeValue(CsvText(defaults.GetViewerExt(n)));
    m_imageFilter->ChangeValue(CsvText(defaults.GetImageExtFilter()));
    m_manageImage->SetValue(defaults.GetManageImage());
}

void frmConfig::OnButtonGuiSettingInitClick(wxCommandEvent&)
{
    SettingsModel defaults(m_model);
    defaults.ResetToDefaults(); // keeps the screen-dependent thumbnail count
    m_thumbWidth->ChangeValue(defaults.GetThumbWidth());
    m_thumbHeight->ChangeValue(defaults.GetThumbHeight());
    m_thumbNum->ChangeValue(defaults.GetThumbNum());
    m_textWidth->ChangeValue(defaults.GetTextWidth());
}

// The folder is not created here; that waits for ApplyBoxes, which calls MakeSettingInfoDir.
void frmConfig::OnButtonSettingInitClick(wxCommandEvent&)
{
    m_settingInfoDir->ChangeValue(DefaultSettingInfoDir());
}

// Acts on the model at once after a Yes, unlike the initialize buttons: it does not wait for
// Apply, and Cancel does not bring the counts back.
void frmConfig::OnButtonViewCountResetClick(wxCommandEvent&)
{
    if (ShowMessageBox(_("View counter will be reset. OK?"), _("Message"), wxYES_NO | wxICON_EXCLAMATION, this) !=
        wxYES)
        return;
    m_model.ResetViewCounts();
}

// False covers a missing store as well as a failed delete, so InitializeSetting has one kind of
// failure to report.
bool frmConfig::EraseStoredSettings(wxConfigBase* config)
{
    if (!config)
        return false;
    // wxFileConfig removes its file here (nothing is left to flush back);
    // other stores drop the application's key.
    return config->DeleteAll();
}

// Static, so it works without a settings window. The question comes before the erasing, and true
// is returned only after a Yes and a successful erase, which is what lets the caller quit.
bool frmConfig::InitializeSetting(wxConfigBase* config, wxWindow* parent)
{
    if (ShowMessageBox(_("Initialize and quit OK?"), _("Message"), wxYES_NO | wxICON_EXCLAMATION, parent) != wxYES)
        return false;
    if (!EraseStoredSettings(config))
    {
        // Quitting now would look like success while the old settings stay.
        ShowMessageBox(_("Cannot initialize the settings."), _("ERROR"), wxOK | wxICON_ERROR, parent);
        return false;
    }
    return true;
}
