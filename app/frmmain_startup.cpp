// Settings, catalogue, tab manager and watch list: what the main window owns
// besides its controls, in the order start-up needs them.
#include "DataRecordParser.h"
#include "DbAccessor.h"
#include "SortMovie.h"
#include "Util.h"
#include "frmconfig.h"
#include "frmmain.h"

#include <wx/config.h>
#include <wx/display.h>
#include <wx/settings.h>

#include <algorithm>

namespace
{
// The folder tree pane's width on a first start (the stored sash position's default).
constexpr int kDefaultTreeWidth = 180;
}

void frmMain::InitSettingsCatalogueAndTabs()
{
    m_version = new AppVersion(1, 1, 2);

    m_settings = new frmConfig(this, ID_FRMCONFIG, _("frmConfig"));
    m_settings->ReadConfig(m_config.get());
    SettingsModel& settings = m_settings->Model();

    settings.GetThumbDir();
    m_db = new DbAccessor(settings.GetDbFilePath("nodata.db"));
    m_settings->SetDatabase(m_db);

    FillSortChoice();
    ApplyThumbStyle();
    ApplyListColours();
    CreateTabs();

    m_db->SelectFromWatch(m_watchFolders);
    SetSize(DefaultFrameSize()); // the stored geometry, when there is one, follows
    Centre(wxBOTH);
    ReadConfig(m_config.get());
    UpdateListState();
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
    CloseWatchFolderWindows();
    WriteConfig(m_config.get());
    if (m_settings)
        m_settings->WriteConfig(m_config.get());
    m_config.reset(); // flushes the store
    DestroyTabs();
    if (m_settings)
        m_settings->SetDatabase(nullptr);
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
