#pragma once

#include "DataFolder.h"
#include "DbAccessor.h"
#include "MessageBox.h"
#include "TestSupport.h"
#include "frmmain.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filename.h>

// Opens and closes the real main window the way a start and an exit do, with
// message boxes answered by the test instead of a person.
class AppFixture : public testing::Test
{
protected:
    void SetUp() override
    {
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
    }
    static void Yield()
    {
        for (int i = 0; i < 3; ++i)
            wxTheApp->Yield(true);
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

    frmMain* frame = nullptr;
    wxArrayString messages;
    int answer = wxYES;
};
