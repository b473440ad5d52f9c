#pragma once

#include "BrowserTabDataManager.h"
#include "DataFolder.h"
#include "DbAccessor.h"
#include "FilePath.h"
#include "MessageBox.h"
#include "ServerUri.h"
#include "SettingsModel.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "frmmain.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dir.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/htmllbox.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <functional>

#include <sys/stat.h>

// Opens and closes the real main window the way a start and an exit do, with
// message boxes answered by the test instead of a person. A whole test program
// shares one HOME and one process: each test leaves the home folder empty and
// PATH and the working folder as it found them.
class AppFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        wxGetEnv("PATH", &savedPath);
        savedCwd = wxFileName::GetCwd();
        SetMessageBoxHandler([this](const wxString& message, const wxString& caption, long) {
            messages.Add(caption + ": " + message);
            return answer;
        });
    }
    void TearDown() override
    {
        if (frame)
            Close();
        SetMessageBoxHandler(nullptr);
        wxSetEnv("PATH", savedPath);
        wxFileName::SetCwd(savedCwd);
        EmptyHome();
    }
    // Settings, catalogue, data folder and every folder a test made.
    static void EmptyHome()
    {
        wxDir home(testsupport::Home());
        if (!home.IsOpened())
            return;
        wxArrayString entries;
        wxString name;
        for (bool more = home.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN); more;
             more = home.GetNext(&name))
            entries.Add(FilePath::Combine(testsupport::Home(), name));
        for (const wxString& entry : entries)
        {
            struct stat st;
            if (lstat(entry.fn_str(), &st) == 0 && S_ISDIR(st.st_mode)) // a link is removed, not followed
            {
                testsupport::RemoveTree(entry);
                if (wxDirExists(entry)) // a folder a test made unreadable or read-only
                {
                    wxArrayString chmod;
                    for (const wxString& word : {wxString("chmod"), wxString("-R"), wxString("u+rwX"), entry})
                        chmod.Add(word);
                    testsupport::Run(chmod);
                    testsupport::RemoveTree(entry);
                }
            }
            else
            {
                wxRemoveFile(entry);
            }
        }
    }

    void Open(const wxString& programDir = testsupport::ProgramDir())
    {
        wxFileName::SetCwd(programDir);
        frame = new frmMain(nullptr);
        frame->Show();
        Yield();
    }
    void Close()
    {
        delete frame;
        frame = nullptr;
        Yield(); // windows it left for deletion go now
    }
    static void Yield()
    {
        for (int i = 0; i < 3; ++i)
            wxTheApp->Yield(true);
    }

    // A first start's home: no catalogue, data folder or settings from tests
    // that ran before in this process.
    static void ForgetEverything()
    {
        testsupport::RemoveTree(testsupport::Home() + "/Reelshelf");
        testsupport::RemoveTree(testsupport::Home() + "/Documents/Reelshelf");
        testsupport::RemoveTree(testsupport::Home() + "/.config/Reelshelf");
        if (wxFileExists(testsupport::Home() + "/.Reelshelf"))
            wxRemoveFile(testsupport::Home() + "/.Reelshelf");
    }

    // The settings store as the settings window leaves it with the catalogue
    // on server, chosen before a start.
    static void ChooseServerInStore(const catalogue::ServerAddress& server)
    {
        std::unique_ptr<wxFileConfig> store = SettingsStore::Open();
        SettingsModel m;
        m.ReadConfig(store.get());
        m.SetCatalogueStore(SettingsModel::CatalogueStore::Server);
        m.SetServer(server);
        m.WriteConfig(store.get());
        store->Flush();
    }

    // The catalogue a first start would make, opened before the window exists.
    static wxString CatalogueFile() { return testsupport::Home() + "/Reelshelf/Reelshelf.db"; }
    static std::unique_ptr<DbAccessor> SeedCatalogue()
    {
        wxFileName::Mkdir(testsupport::Home() + "/Reelshelf", 0777, wxPATH_MKDIR_FULL);
        if (!wxFileExists(CatalogueFile()))
            wxCopyFile(testsupport::ProgramDir() + "/nodata.db", CatalogueFile());
        return std::make_unique<DbAccessor>(CatalogueFile());
    }
    static MovieRec Movie(const wxString& path, const wxString& date = "2024-01-01 10:00:00",
                          const wxString& length = "120", const wxString& size = "1000000")
    {
        MovieRec m;
        m.MOVIE_NAME = "0123456789abcdef0123456789abcdef";
        m.MOVIE_PATH = path;
        m.MOVIE_LENGTH = length;
        m.MOVIE_SIZE = size;
        m.LAST_DATE = m.FILE_DATE = m.REGIST_DATE = date;
        m.VIDEO = "h264";
        m.AUDIO = "aac";
        return m;
    }
    static WatchRec Watch(const wxString& dir)
    {
        WatchRec w;
        w.DIR = dir;
        w.AUTO = w.WATCH = "0";
        w.SUB = "0";
        return w;
    }

    // Fires a control's command event as the control itself would.
    void Command(wxEventType type, int id, int selection = -1, const wxString& text = wxString())
    {
        wxCommandEvent e(type, id);
        e.SetEventObject(frame->FindWindow(id));
        e.SetInt(selection);
        e.SetString(text);
        frame->GetEventHandler()->ProcessEvent(e);
        Yield();
    }

    // Presses Create Thumbnail and returns with the run still on: no yield
    // after it, as warm workers may end a run of a file or two within a few
    // turns of the loop.
    void StartRunNow()
    {
        wxCommandEvent e(wxEVT_BUTTON, ID_BUTTON_CREATE_THUMBNAIL);
        e.SetEventObject(frame->FindWindow(ID_BUTTON_CREATE_THUMBNAIL));
        frame->GetEventHandler()->ProcessEvent(e);
    }

    // The open tab's list page and the movie paths behind its rows.
    wxSimpleHtmlListBox* Page()
    {
        BrowserTabDataManager* tabs = frame->GetTabs();
        return tabs->GetBrowserTabPage(tabs->GetActiveBrowserTabId());
    }
    wxArrayString Shown()
    {
        BrowserTabDataManager* tabs = frame->GetTabs();
        BrowserTabDataItem* item = tabs->GetBrowserTabDataItem(tabs->GetActiveBrowserTabId());
        return item ? item->GetMoviePathStrings() : wxArrayString();
    }
    void SelectTree(const wxString& folder)
    {
        frame->m_dirCtrl->SetPath(folder);
        Yield();
    }
    // Selects a row the way the list box reports a click on it.
    void SelectRow(int row)
    {
        wxSimpleHtmlListBox* page = Page();
        page->SetSelection(row);
        wxCommandEvent e(wxEVT_LISTBOX, page->GetId());
        e.SetEventObject(page);
        e.SetInt(row);
        page->GetEventHandler()->ProcessEvent(e);
        Yield();
    }

    // Runs the event loop until done holds or the time is up.
    static bool RunUntil(const std::function<bool()>& done, int timeoutMs)
    {
        if (done())
            return true;
        wxGUIEventLoop loop;
        wxTimer timer;
        const wxLongLong deadline = wxGetLocalTimeMillis() + timeoutMs;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (done() || wxGetLocalTimeMillis() > deadline)
                loop.ScheduleExit();
        });
        timer.Start(10);
        loop.Run();
        timer.Stop();
        return done();
    }

    // A stand-in program that appends each of its arguments, one per line, to record.
    static wxString WriteRecordingProgram(const wxString& folder, const wxString& name, const wxString& record)
    {
        const wxString path = FilePath::Combine(folder, name);
        testsupport::WriteFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + std::string(record.utf8_str()) + "'\n");
        wxFileName(path).SetPermissions(wxPOSIX_USER_READ | wxPOSIX_USER_WRITE | wxPOSIX_USER_EXECUTE);
        return path;
    }
    static void PrependToPath(const wxString& folder)
    {
        wxString path;
        wxGetEnv("PATH", &path);
        wxSetEnv("PATH", folder + ":" + path);
    }

    frmMain* frame = nullptr;
    wxArrayString messages;
    int answer = wxYES;
    wxString savedPath;
    wxString savedCwd;
};
