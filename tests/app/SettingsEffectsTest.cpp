// What stored and applied settings do to the main window: a geometry from
// another screen, a settings folder that cannot be made, and a new
// thumbnail style made at once.
#include "AppFixture.h"
#include "SettingsStore.h"
#include "DataRecordParser.h"
#include "frmconfig.h"

#include <wx/dir.h>
#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <memory>

namespace
{
// Counts the warnings and errors logged: in the program each is a modal box.
class CountingLog : public wxLog
{
public:
    int errors = 0;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        // wxLog levels rise as severity falls: a fatal error is 0, an error 1, a warning 2, a
        // message 3. The test therefore lets the first three through and drops plain messages and
        // status texts.
        if (level <= wxLOG_Warning)
        {
            ++errors;
            fprintf(stderr, "logged: %s\n", static_cast<const char*>(msg.utf8_str()));
        }
    }
};

class SettingsEffects : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        log = new CountingLog;
        // SetActiveTarget hands back the old target without deleting it, so the fixture holds both
        // pointers until TearDown.
        previousLog = wxLog::SetActiveTarget(log);
    }
    void TearDown() override
    {
        // A test can fail before Open, so frame may be null here. The result of the wait is
        // ignored: the rest of the clean-up goes on even if the run has not ended after ten
        // seconds.
        if (frame && frame->IsThumbRunActive())
        {
            Command(wxEVT_BUTTON, ID_BUTTON_STOP);
            RunUntil([this] { return !frame->IsThumbRunActive(); }, 10000);
        }
        AppFixture::TearDown();
        // The old target returns after the base TearDown, so that whatever closing logs still
        // reaches the counter, and before the delete, or wxLog would keep a pointer to freed
        // memory.
        wxLog::SetActiveTarget(previousLog);
        delete log;
        // The store is one file in HOME: the next test starts without it.
        wxRemoveFile(SettingsStore::Path());
    }

    // Writes keys into the store the next start reads.
    static void Store(const std::vector<std::pair<const char*, wxString>>& keys)
    {
        // wxFileConfig writes its file when it is destroyed, so the keys are on disk once Store
        // returns. Call it before Open.
        wxFileConfig config("Reelshelf", "Quillbrook");
        for (const auto& [key, value] : keys)
            config.Write(key, value);
    }
    bool WaitIdle(int timeoutMs = 120000)
    {
        return RunUntil([this] { return !frame->IsThumbRunActive(); }, timeoutMs);
    }
    static wxString StyleFolder(const wxString& thumbRoot, int w, int h, int n)
    {
        return wxString::Format("%s/%dx%dx%d", thumbRoot, w, h, n);
    }
    static size_t FilesIn(const wxString& folder)
    {
        wxArrayString files;
        // A folder not made yet counts as 0 files. wxDir would log an error for it, and the new
        // style's folder is polled before its first thumbnail exists.
        if (wxDirExists(folder))
            wxDir::GetAllFiles(folder, &files);
        return files.size();
    }

    CountingLog* log = nullptr;
    wxLog* previousLog = nullptr;
};
}

TEST_F(SettingsEffects, StoredWindowGeometryIsKeptOnTheDisplay)
{
    // 100000 pixels wide left the close box off the screen, and was saved again.
    struct Case { long x, y, width, height; };
    // One window is too large, one lies past the right and bottom edges, and one lies wholly to
    // the left: 800 wide from -3000, it ends at -2200.
    for (const Case c : {Case{40, 50, 100000, 100000}, Case{100000, 100000, 800, 600}, Case{-3000, 40, 800, 600}})
    {
        Store({{"/x", wxString::Format("%ld", c.x)}, {"/y", wxString::Format("%ld", c.y)},
               {"/width", wxString::Format("%ld", c.width)}, {"/height", wxString::Format("%ld", c.height)}});
        Open();
        const wxRect area = wxDisplay(0u).GetClientArea();
        const wxRect r = frame->GetRect();
        EXPECT_TRUE(area.Contains(r)) << c.x << "," << c.y << " " << c.width << "x" << c.height << " -> " << r.x
                                      << "," << r.y << " " << r.width << "x" << r.height;
        // Closing saves the geometry, so it must come before the next Store, or it would overwrite
        // the next case's values.
        Close();
    }
}

TEST_F(SettingsEffects, SettingsFolderThatCannotBeMadeIsToldOnceInTheStatusBar)
{
    // Error boxes came at start and again on every refresh and job.
    const wxString folder = "/proc/reelshelf-cannot/info";
    // The kernel's /proc takes no new folders, even from root, so making this one fails whoever
    // runs the test.
    Store({{"/config/SettingInfoDir", folder}});
    Open();
    EXPECT_EQ(log->errors, 0);
    EXPECT_TRUE(frame->m_statusBar->GetStatusText().StartsWith("Cannot create the folder " + folder + "."))
        << frame->m_statusBar->GetStatusText();

    wxArrayString statuses;
    // The listener is set after the start, so the notice expected above is not among these texts
    // and one found here is a repeat.
    frame->SetStatusListener([&](const wxString& s) { statuses.Add(s); });
    frame->RefreshWindow(frame->GetViewType(), wxString(), false);
    Command(wxEVT_BUTTON, ID_BUTTON_CREATE_THUMBNAIL);
    ASSERT_TRUE(WaitIdle());
    frame->RefreshWindow(frame->GetViewType(), wxString(), false);
    EXPECT_EQ(log->errors, 0);
    for (const wxString& s : statuses)
        EXPECT_FALSE(s.StartsWith("Cannot create the folder")) << s;
    EXPECT_TRUE(messages.IsEmpty()) << wxJoin(messages, '|');
}

TEST_F(SettingsEffects, NewThumbnailStyleIsMadeAtOnceOnYes)
{
    const wxString v = testsupport::MakeTempFolder("lib") + "/";
    ASSERT_TRUE(testsupport::MakeClip(v + "a.avi", 2.0, 160, 120, true));
    {
        auto db = SeedCatalogue();
        ASSERT_EQ(db->InsertIntoWatchRec(Watch(v)), 0);
    }
    Store({{"/config/ThumbNum", "3"}});
    Open();
    const wxString thumbRoot = frame->GetSettings()->Model().GetThumbDir();
    Command(wxEVT_BUTTON, ID_BUTTON_CREATE_THUMBNAIL);
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(FilesIn(StyleFolder(thumbRoot, 80, 60, 3)), 3u);

    struct Case { const char* count; bool duringRun; size_t movies; };
    for (const Case c : {Case{"4", false, 1}, Case{"2", true, 2}})
    {
        frmConfig* settings = frame->GetSettings();
        settings->Show();
        wxDynamicCast(settings->FindWindow(frmConfig::ID_THUMB_NUM), wxTextCtrl)->ChangeValue(c.count);
        if (c.duringRun)
        {
            // Another run is on: the new style waits for its end.
            ASSERT_TRUE(testsupport::MakeClip(v + "b.avi", 3.0, 160, 120, true));
            StartRunNow();
            ASSERT_TRUE(frame->IsThumbRunActive());
        }
        messages.Clear();
        answer = wxYES;
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(settings->FindWindow(wxID_OK));
        settings->GetEventHandler()->ProcessEvent(ok);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Message: The thumbnail size or count has changed. Make the thumbnails of the new "
                               "size now?");
        const int count = wxAtoi(c.count);
        const size_t want = count * c.movies;
        ASSERT_TRUE(RunUntil([&] { return FilesIn(StyleFolder(thumbRoot, 80, 60, count)) == want; }, 120000))
            << c.count;
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(DataRecordParser::m_style_movie.count, count);
        EXPECT_EQ(FilesIn(StyleFolder(thumbRoot, 80, 60, 3)), 3u) << "the old style is left alone";
    }
}
