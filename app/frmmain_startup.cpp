// Settings, catalogue, tab manager and watch list: what the main window owns
// besides its controls, in the order start-up needs them.
#include "DbAccessor.h"
#include "SortMovie.h"
#include "Util.h"
#include "frmconfig.h"
#include "frmmain.h"

#include "LibraryEngine.h"

#include <wx/config.h>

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
    CreateTabs();

    m_db->SelectFromWatch(m_watchFolders);
    ReadConfig(m_config.get());

    m_settings->SetAppliedCallback([this] { StartFolderWatch(); });
    StartFolderWatch();
}

void frmMain::ShutdownSettingsCatalogueAndTabs()
{
    StopFolderWatch();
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
