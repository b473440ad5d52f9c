#include "DialogFixture.h"

#include "DataFolder.h"
#include "TestSupport.h"

#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/window.h>

void DialogTest::SetUp()
{
    m_previousDataFolder = DataFolder::Get();
    m_dataFolder = testsupport::Home() + "/Documents/Reelshelf";
    wxFileName::Mkdir(m_dataFolder, 0777, wxPATH_MKDIR_FULL);
    DataFolder::Set(m_dataFolder);

    const wxString folder = testsupport::MakeTempFolder("cat");
    m_catalogueFolder = folder;
    m_dbPath = folder + "/Reelshelf.db";
    ASSERT_TRUE(wxCopyFile(testsupport::ProgramDir() + "/nodata.db", m_dbPath, false));
    m_db = std::make_unique<DbAccessor>(m_dbPath);
    ASSERT_TRUE(m_db->IsOpen());

    m_oldHandler = SetMessageBoxHandler([this](const wxString& message, const wxString& caption, long style) {
        m_boxes.push_back({message, caption, style});
        if (!m_answers.empty())
        {
            const int answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        }
        return (style & wxYES_NO) ? int(wxYES) : int(wxOK);
    });
}

void DialogTest::TearDown()
{
    SetMessageBoxHandler(m_oldHandler);
    m_db.reset();
    // Windows closed by the test go now, with the events queued for them.
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    // The settings store is one file in HOME: the next test would start with
    // this one's settings (derived fixtures release their store first).
    const wxString store = wxFileConfig::GetLocalFileName("Reelshelf");
    if (wxFileName::FileExists(store))
        wxRemoveFile(store);
    testsupport::RemoveTree(m_dataFolder);
    testsupport::RemoveTree(m_catalogueFolder);
    DataFolder::Set(m_previousDataFolder);
}

std::vector<ShownBox> DialogTest::TakeBoxes()
{
    std::vector<ShownBox> out;
    out.swap(m_boxes);
    return out;
}

int DialogTest::InsertMovie(const wxString& path, const wxString& id)
{
    MovieRec r;
    r.MOVIE_NAME = id;
    r.MOVIE_PATH = path;
    r.MOVIE_LENGTH = "95";
    r.MOVIE_SIZE = "1000";
    r.LAST_DATE = "2009-03-01 21:05:09";
    r.FILE_DATE = "2009-03-01 21:05:09";
    r.REGIST_DATE = "2010-01-01 00:00:00";
    return m_db->InsertIntoMovieRec(r);
}

long DialogTest::CountRows(const wxString& folder, bool subFolders)
{
    MovieList list;
    m_db->SelectFromMovie(list, folder, wxString(), -1, subFolders, true);
    return long(list.size());
}

void DialogTest::Press(wxWindow* window, int id)
{
    wxWindow* button = window->FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(button->IsEnabled()) << id;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}
