// Settings, catalogue, tab manager and watch list: what the main window owns
// besides its controls, in the order start-up needs them.
#include "CatalogueFile.h"
#include "ComputerId.h"
#include "DataRecordParser.h"
#include "Catalogue.h"
#include "MessageBox.h"
#include "ProgramData.h"
#include "SortMovie.h"
#include "Util.h"
#include "frmconfig.h"
#include "frmmain.h"
#include "startup.h"

#include "LibraryEngine.h"

#include <wx/config.h>
#include <wx/display.h>
#include <wx/settings.h>

#include <algorithm>

namespace
{
// The catalogue is checked before it is used: a damaged one is kept aside
// and replaced only when the user agrees; one that cannot be read or written
// is said so (the status keeps it), never shown as an empty catalogue.
// folderProblem: a folder that could not be made, already to be told in the
// status bar; a catalogue that cannot be made there is told beside it, without
// a box of its own.
// Returns what the user was told, empty when the catalogue is fine.
wxString CheckCatalogueAtStart(wxWindow* parent, wxStatusBar* status, const wxString& path,
                               const wxString& templatePath, const wxString& folderProblem)
{
    CatalogueFile::Status s = CatalogueFile::Prepare(path, templatePath);
    if (s.NeedsReplacing())
    {
        const wxString question =
            CatalogueFile::Describe(s) + "\n\n" +
            _("It will be kept aside under a name ending in \".damaged-\" and the date. Start with a fresh, empty catalogue?");
        if (ShowMessageBox(question, _("Reel Shelf"), wxYES_NO | wxICON_EXCLAMATION, parent) != wxYES)
        {
            status->SetStatusText(CatalogueFile::Describe(s));
            return CatalogueFile::Describe(s);
        }
        wxString kept;
        s = CatalogueFile::ReplaceDamaged(path, templatePath, &kept);
        if (!kept.empty() && s.Usable())
        {
            status->SetStatusText(wxString::Format(_("The damaged catalogue was kept as %s."), kept));
            return wxString();
        }
    }
    if (s.state == CatalogueFile::State::Ready || s.state == CatalogueFile::State::Created)
        return wxString();
    const wxString message = CatalogueFile::Describe(s);
    if (!folderProblem.empty() && s.state == CatalogueFile::State::CannotCreate)
    {
        status->SetStatusText(folderProblem + " " + message);
        return message;
    }
    status->SetStatusText(message);
    ShowMessageBox(message, _("Error"), wxOK | wxICON_ERROR, parent);
    return message;
}

wxString CannotOpenText(const wxString& path)
{
    return wxString::Format(_("The catalogue %s cannot be opened."), path);
}
}

void frmMain::InitSettingsCatalogueAndTabs()
{
    m_version = new AppVersion(1, 1, 2);

    m_settings = new frmConfig(this, ID_FRMCONFIG, _("frmConfig"));
    startup::UseInstalledPlayers(m_config.get(), m_settings->Model());
    m_settings->ReadConfig(m_config.get());
    m_settings->Model().KeepThumbNum(m_config.get());
    Bind(wxEVT_MENU, &frmMain::OnSettingsRemakeThumbnails, this, frmConfig::ID_REMAKE_THUMBNAILS);
    SettingsModel& settings = m_settings->Model();

    settings.GetThumbDir();
    // Once, quietly: the folder is asked for again on every refresh and job.
    const wxString folderProblem = settings.TakeFolderProblem();
    OpenChosenCatalogue(this, folderProblem);

    FillSortChoice();
    ApplyThumbStyle();
    ApplyListColours();
    CreateTabs();

    m_db->SelectFromWatch(m_watchFolders);
    SetSize(DefaultFrameSize()); // the stored geometry, when there is one, follows
    Centre(wxBOTH);
    ReadConfig(m_config.get());

    if (!folderProblem.empty() && !m_statusBar->GetStatusText().StartsWith(folderProblem))
        SetStatus(folderProblem);
    m_settings->SetAppliedCallback([this] { StartFolderWatch(); });
    m_settings->SetCatalogueChangeHandler([this] { return SwitchCatalogue(); });
    StartFolderWatch();
    StartLiveChanges();
    UpdateListState();
    CallAfter(&frmMain::PrepareWorkers);
}

void frmMain::OpenChosenCatalogue(wxWindow* parent, const wxString& folderProblem)
{
    const wxString server = m_settings->Model().GetServerUri();
    m_catalogueProblem.clear();
    if (server.empty())
    {
        const wxString templatePath = ProgramData::File("nodata.db");
        const wxString dbPath = m_settings->Model().GetDbFilePath(templatePath);
        const wxString problem = CheckCatalogueAtStart(parent, m_statusBar, dbPath, templatePath, folderProblem);
        m_db = Catalogue::Open(dbPath).release();
        if (!m_db->IsOpen())
            m_catalogueProblem = problem.empty() ? CannotOpenText(dbPath) : problem;
    }
    else
    {
        // The store gives up on a server that does not answer within seconds.
        SetStatus(wxString::Format(_("Opening the catalogue on %s..."), server));
        m_statusBar->Update();
        // This computer reads and writes paths as it spells them.
        m_db = Catalogue::Open(server, ComputerId::Get(m_config.get())).release();
        const wxString problem = m_db->Problem();
        if (!m_db->IsOpen())
        {
            m_catalogueProblem = problem.empty() ? CannotOpenText(server) : problem;
            SetStatus(m_catalogueProblem);
            ShowMessageBox(m_catalogueProblem + "\n\n" +
                               _("The settings keep the server. To use a catalogue on this computer instead, "
                                 "choose \"This computer\" in the settings' Catalogue page."),
                           _("Error"), wxOK | wxICON_ERROR, parent);
        }
        else if (!problem.empty())
        {
            // A newer version's catalogue: shown, not written.
            SetStatus(problem);
            ShowMessageBox(problem, _("Reel Shelf"), wxOK | wxICON_EXCLAMATION, parent);
        }
        else
        {
            SetStatus(wxString::Format(_("The catalogue on %s is open."), server));
        }
    }
    // The window keeps no events running during the wait (the connection
    // must not be re-entered): the status bar is painted by hand.
    m_db->SetBusyListener([this](int waitedMs) {
        SetStatus(wxString::Format(_("The catalogue is busy (another program is writing to it): waiting... %d s"),
                                   waitedMs / 1000));
        m_statusBar->Update();
    });
    m_settings->SetDatabase(m_db);
}

bool frmMain::EnsureCatalogue(wxWindow* parent)
{
    if (!m_db)
        return false;
    if (m_db->IsOpen())
        return true;
    if (Catalogue::IsServerUri(m_db->GetPath()))
    {
        if (m_db->Reopen())
        {
            m_catalogueProblem.clear();
            m_db->SelectFromWatch(m_watchFolders);
            SetStatus(wxString::Format(_("The catalogue on %s is open."), m_db->GetPath()));
            StartFolderWatch();
            UpdateListState();
            return true;
        }
        m_catalogueProblem = m_db->Problem().empty() ? CannotOpenText(m_db->GetPath()) : m_db->Problem();
        SetStatus(m_catalogueProblem);
        ShowMessageBox(m_catalogueProblem + "\n\n" + _("Nothing was changed."), _("Error"), wxOK | wxICON_ERROR,
                       parent ? parent : this);
        UpdateListState();
        return false;
    }
    // The folder first (it may be what could not be made), then the file.
    SettingsModel& settings = m_settings->Model();
    settings.GetThumbDir();
    settings.TakeFolderProblem();
    const CatalogueFile::Status s = CatalogueFile::Prepare(m_db->GetPath(), ProgramData::File("nodata.db"));
    if (s.Usable() && m_db->Reopen())
    {
        m_catalogueProblem.clear();
        m_db->SelectFromWatch(m_watchFolders);
        SetStatus(s.state == CatalogueFile::State::Created
                      ? wxString::Format(_("The catalogue %s was created."), m_db->GetPath())
                      : wxString::Format(_("The catalogue %s is open."), m_db->GetPath()));
        StartFolderWatch();
        StartLiveChanges();
        UpdateListState();
        return true;
    }
    m_catalogueProblem = s.Usable() ? CannotOpenText(m_db->GetPath()) : CatalogueFile::Describe(s);
    const wxString message =
        m_catalogueProblem + "\n\n" + _("Nothing was changed. Free some space or fix the folder, then try again.");
    SetStatus(m_catalogueProblem);
    ShowMessageBox(message, _("Error"), wxOK | wxICON_ERROR, parent ? parent : this);
    UpdateListState();
    return false;
}

bool frmMain::CheckWrite(int rc, const wxString& what)
{
    if (Catalogue::FailureOf(rc) == Catalogue::Failure::None)
        return true;
    const wxString message = what + " " + Catalogue::FailureText(rc);
    SetStatus(message);
    ShowMessageBox(message, _("Error"), wxOK | wxICON_ERROR, this);
    return false;
}

wxSize frmMain::DefaultFrameSize() const
{
    const DataRecordParser::Style& style = DataRecordParser::m_style_movie;
    // The strip cell (10 pixels wider than the strip) and the text column,
    // beside the folder tree's pane, with room for the scroll bar, the sash
    // and the borders.
    const int row = style.width * std::max(style.count, 0) + 10 + style.textWidth;
    const int width = kDefaultTreeWidth + row + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this) + 80;
    const wxRect screen = wxGetClientDisplayRect();
    return wxSize(std::max(930, std::min(width, screen.width)), std::min(640, screen.height));
}

void frmMain::ShutdownSettingsCatalogueAndTabs()
{
    StopFolderWatch();
    StopLiveChanges();
    CloseWatchFolderWindows();
    WriteConfig(m_config.get());
    if (m_settings)
        m_settings->WriteConfig(m_config.get());
    m_config.reset(); // flushes the store
    DestroyTabs();
    if (m_settings)
        m_settings->SetDatabase(nullptr);
    m_engine.reset(); // ends its children; it writes through m_db
    delete m_db;
    m_db = nullptr;
    if (m_settings)
        delete m_settings; // a child frame: deleting it detaches it from us
    m_settings = nullptr;
    delete m_version;
    m_version = nullptr;
}

void frmMain::FillSortChoice()
{
    m_sortChoice->Clear();
    m_sortChoice->Append(SortMovie::GetSortLabels(m_settings->Model().GetUseViewCounter()));
    m_sortChoice->SetSelection(0);
}
