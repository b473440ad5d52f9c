// Changes in the watch folders picked up while the main window runs, with
// real ffmpeg, mplayer and Thumbforge on generated clips and no user action.
#include "AppFixture.h"
#include "DataRecordParser.h"
#include "FilePath.h"
#include "ThumbJobs.h"
#include "frmconfig.h"

#include <wx/file.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include <iostream>

namespace
{
class WatchWindow : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        root = testsupport::MakeTempFolder("lib");
        v = root + "/v/";
        wxFileName::Mkdir(v, 0777, wxPATH_MKDIR_FULL);
        source = testsupport::MakeTempFolder("src") + "/";
        auto db = SeedCatalogue();
        WatchRec w = Watch(v);
        ASSERT_EQ(db->InsertIntoWatchRec(w), 0);
    }
    void TearDown() override
    {
        if (frame && frame->IsThumbRunActive())
        {
            Command(wxEVT_BUTTON, ID_BUTTON_STOP);
            RunUntil([this] { return !frame->IsThumbRunActive(); }, 10000);
        }
        AppFixture::TearDown();
    }

    // Opens the window on v's list and waits until v is watched.
    void OpenOnV()
    {
        Open();
        frame->SetStatusListener([this](const wxString& s) { statuses.Add(s); });
        SelectTree(v);
        ASSERT_TRUE(RunUntil([this] { return frame->GetFolderWatcher().StateOf(v).watching; }, 5000));
    }
    static void Clip(const wxString& path, double seconds = 2.0)
    {
        ASSERT_TRUE(testsupport::MakeClip(path, seconds, 160, 120, true)) << path;
    }
    bool Listed(const wxString& path) { return Shown().Index(path) != wxNOT_FOUND; }
    bool HasThumbs(const wxString& path)
    {
        MovieRec rec;
        if (!frame->GetDb()->GetMovieByPath(path, rec, true) || rec.MOVIE_NAME.empty())
            return false;
        const auto& style = DataRecordParser::m_style_movie;
        const wxString folder = wxString::Format("%s/%dx%dx%d/", frame->GetSettings()->Model().GetThumbDir(),
                                                 style.width, style.height, style.count);
        return ThumbJobs::LastThumbExists(folder, rec.MOVIE_NAME, style.count);
    }
    // Copies a clip in and waits for its row and thumbnails.
    void CopyInAndWait(const wxString& name)
    {
        Clip(source + name);
        ASSERT_TRUE(wxCopyFile(source + name, v + name));
        ASSERT_TRUE(RunUntil([&] { return Listed(v + name) && HasThumbs(v + name) && !frame->IsThumbRunActive(); },
                             30000));
    }
    int Count(const wxString& prefix) const
    {
        int n = 0;
        for (const wxString& s : statuses)
            n += s.StartsWith(prefix) ? 1 : 0;
        return n;
    }

    wxString root;
    wxString v;
    wxString source;
    wxArrayString statuses;
};

TEST_F(WatchWindow, ClipCopiedInIsListedWithThumbnailsWithinFifteenSeconds)
{
    OpenOnV();
    Clip(source + "new.avi");
    const wxLongLong start = wxGetLocalTimeMillis();
    ASSERT_TRUE(wxCopyFile(source + "new.avi", v + "new.avi"));
    EXPECT_TRUE(RunUntil([this] { return Listed(v + "new.avi") && HasThumbs(v + "new.avi"); }, 15000))
        << "after " << (wxGetLocalTimeMillis() - start).ToLong() << " ms";
}

TEST_F(WatchWindow, DeletionRemovesTheRow)
{
    OpenOnV();
    // A folder left with nothing at all would read as an empty mount point.
    CopyInAndWait("stays.avi");
    CopyInAndWait("gone.avi");
    ASSERT_TRUE(wxRemoveFile(v + "gone.avi"));
    EXPECT_TRUE(RunUntil([this] { return !Listed(v + "gone.avi"); }, 15000));
    EXPECT_FALSE(frame->GetDb()->ExistsMoviePath(v + "gone.avi"));
}

TEST_F(WatchWindow, RenameKeepsTheScoreAndComment)
{
    OpenOnV();
    CopyInAndWait("old.avi");
    Catalogue* db = frame->GetDb();
    ASSERT_EQ(db->ScoreUpMovie(v + "old.avi"), 0);
    ASSERT_EQ(db->UpdateMovieComment(v + "old.avi", "keep me"), 0);
    ASSERT_TRUE(wxRenameFile(v + "old.avi", v + "new name.avi"));
    ASSERT_TRUE(RunUntil([this] { return Listed(v + "new name.avi") && !Listed(v + "old.avi") &&
                                         !frame->IsThumbRunActive(); },
                         15000));
    MovieRec rec;
    ASSERT_TRUE(db->GetMovieByPath(v + "new name.avi", rec, true));
    EXPECT_EQ(rec.SCORE, "1");
    EXPECT_EQ(rec.COMMENT1, "keep me");
    EXPECT_FALSE(db->ExistsMoviePath(v + "old.avi"));
}

TEST_F(WatchWindow, SlowCopyIsTakenOnceAndComplete)
{
    OpenOnV();
    Clip(source + "slow.avi", 4.0);
    const std::string bytes = testsupport::ReadFile(source + "slow.avi");
    ASSERT_GT(bytes.size(), 16u);
    {
        // The file grows for about four seconds, as a copy over a slow link does.
        wxFile out(v + "slow.avi", wxFile::write);
        const size_t pieces = 16;
        const size_t piece = bytes.size() / pieces + 1;
        for (size_t at = 0; at < bytes.size(); at += piece)
        {
            out.Write(bytes.data() + at, std::min(piece, bytes.size() - at));
            out.Flush();
            const wxLongLong until = wxGetLocalTimeMillis() + 250;
            RunUntil([&] { return wxGetLocalTimeMillis() >= until; }, 1000);
            EXPECT_FALSE(frame->GetDb()->ExistsMoviePath(v + "slow.avi")) << "taken while still growing";
        }
    }
    ASSERT_TRUE(RunUntil([this] { return Listed(v + "slow.avi") && HasThumbs(v + "slow.avi"); }, 20000));
    MovieRec rec;
    ASSERT_TRUE(frame->GetDb()->GetMovieByPath(v + "slow.avi", rec, true));
    EXPECT_EQ(rec.MOVIE_SIZE, wxString::Format("%zu", bytes.size()));
    EXPECT_NEAR(wxAtof(rec.MOVIE_LENGTH), 4.0, 1.0);
    // Nothing more happens for it: its strip cut once (by the media worker
    // with its probe, or by one snapper run), one row.
    const auto& style = DataRecordParser::m_style_movie;
    const wxString first = wxString::Format("%s/%dx%dx%d/%s_01.jpg", frame->GetSettings()->Model().GetThumbDir(),
                                            style.width, style.height, style.count, rec.MOVIE_NAME);
    const wxDateTime cut = wxFileName(first).GetModificationTime();
    RunUntil([] { return false; }, 4000);
    EXPECT_LE(Count(wxString(_("Create a %s's thumbnail image.")).BeforeFirst('%') + v + "slow.avi"), 1);
    EXPECT_EQ(wxFileName(first).GetModificationTime(), cut);
    EXPECT_EQ(Shown().size(), 1u);
}

TEST_F(WatchWindow, FiveHundredFilesEndInFiveHundredRows)
{
    // How long the event loop pauses meanwhile is measured by bench/watch.
    OpenOnV();
    Clip(source + "one.avi", 1.0);
    const std::string bytes = testsupport::ReadFile(source + "one.avi");
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(testsupport::WriteFile(v + wxString::Format("clip%03d.avi", i), bytes));
    EXPECT_TRUE(RunUntil([this] { return Shown().size() == 500 && !frame->IsThumbRunActive(); }, 800000))
        << Shown().size() << " rows";
    EXPECT_EQ(Shown().size(), 500u);
}

TEST_F(WatchWindow, FolderThatCannotBeWatchedIsToldOnceAndUpdatedAtStart)
{
    // An offline folder: told in the status bar, shown in the watch-folder window.
    const wxString away = root + "/away/";
    {
        auto db = SeedCatalogue();
        ASSERT_EQ(db->InsertIntoWatchRec(Watch(away)), 0);
    }
    Open();
    frame->SetStatusListener([this](const wxString& s) { statuses.Add(s); });
    ASSERT_TRUE(RunUntil([&] { return !frame->GetFolderWatcher().StateOf(away).reason.empty(); }, 5000));
    EXPECT_TRUE(frame->WatchStateText(away).StartsWith(_("no: "))) << frame->WatchStateText(away);
    EXPECT_EQ(frame->WatchStateText(v), _("yes"));
    EXPECT_TRUE(RunUntil([&] { return frame->QueuedWatchUpdates() == 0 && !frame->IsThumbRunActive(); }, 15000));
    // The update it queued has closed, and the notice is still there to be read.
    Yield();
    const wxString status = frame->GetStatusBar()->GetStatusText();
    EXPECT_TRUE(status.Contains(wxString::Format(_("Changes in %s are not picked up"), away))) << status;

    // Switched off in the settings: nothing is watched.
    frame->GetSettings()->Model().SetWatchFolders(false);
    frame->StartFolderWatch();
    EXPECT_FALSE(frame->GetFolderWatcher().StateOf(v).watching);
    EXPECT_EQ(frame->WatchStateText(v), _("no: switched off in the settings"));
}

// Score, comment and plays follow a movie however it moves between the
// watched folders: renamed, moved to another watch folder, and moved as the
// last file of its folder.
TEST_F(WatchWindow, MovesAndRenamesKeepTheUserData)
{
    const wxString a = root + "/a/", b = root + "/b/", c = root + "/c/";
    for (const wxString& dir : {a, b, c})
        wxFileName::Mkdir(dir, 0777, wxPATH_MKDIR_FULL);
    Clip(a + "stays here.avi", 1.2);
    Clip(a + "one.avi", 1.4);
    Clip(a + "two.avi", 1.6);
    Clip(b + "stays there.avi", 1.8);
    Clip(c + "last.avi", 2.2);
    {
        DbAccessor db(CatalogueFile());
        for (const wxString& dir : {a, b, c})
            ASSERT_EQ(db.InsertIntoWatchRec(Watch(dir)), 0);
    }
    OpenOnV();
    Command(wxEVT_BUTTON, ID_BUTTON_CREATE_THUMBNAIL);
    ASSERT_TRUE(RunUntil([this] { return !frame->IsThumbRunActive(); }, 60000));
    for (const wxString& dir : {a, b, c})
        ASSERT_TRUE(RunUntil([&] { return frame->GetFolderWatcher().StateOf(dir).watching; }, 5000)) << dir;
    Catalogue* db = frame->GetDb();

    struct Case
    {
        const char* what;
        wxString from;
        wxString to;
    };
    const std::vector<Case> cases = {
        {"rename", a + "one.avi", a + "one renamed.avi"},
        {"move to another watch folder", a + "two.avi", b + "two.avi"},
        {"move of the last file of a folder", c + "last.avi", b + "last.avi"},
    };
    for (const Case& m : cases)
    {
        SCOPED_TRACE(m.what);
        ASSERT_TRUE(db->ExistsMoviePath(m.from));
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(db->ScoreUpMovie(m.from), 0);
        ASSERT_EQ(db->UpdateMovieComment(m.from, "keep me"), 0);
        ASSERT_EQ(db->ViewCountUp(m.from), 0);
        ASSERT_EQ(db->ViewCountUp(m.from), 0);
        ASSERT_TRUE(wxRenameFile(m.from, m.to));
        ASSERT_TRUE(RunUntil([&] { return db->ExistsMoviePath(m.to) && !db->ExistsMoviePath(m.from) &&
                                          frame->QueuedWatchUpdates() == 0 && !frame->IsThumbRunActive(); },
                             30000));
        MovieRec rec;
        ASSERT_TRUE(db->GetMovieByPath(m.to, rec, true));
        EXPECT_EQ(rec.SCORE, "3");
        EXPECT_EQ(rec.COMMENT1, "keep me");
        EXPECT_EQ(rec.VIEW_COUNT, "2");
    }
    for (const wxString& stays : {a + "stays here.avi", b + "stays there.avi"})
        EXPECT_TRUE(db->ExistsMoviePath(stays)) << stays;
}

// Stop (or closing) during a watch update removes no row; the next update
// does what the stopped one left.
TEST_F(WatchWindow, StoppedUpdateRemovesNoRow)
{
    OpenOnV();
    CopyInAndWait("stays.avi");
    CopyInAndWait("gone.avi");
    bool stopped = false;
    frame->SetStatusListener([&](const wxString& s) {
        statuses.Add(s);
        if (!stopped && frame->IsThumbRunActive() && s.StartsWith(wxString(_("Checking... %d")).BeforeFirst('%')))
        {
            stopped = true;
            wxQueueEvent(frame, new wxCommandEvent(wxEVT_BUTTON, ID_BUTTON_STOP));
        }
    });
    Clip(source + "new.avi", 2.4);
    ASSERT_TRUE(wxRemoveFile(v + "gone.avi"));
    ASSERT_TRUE(wxCopyFile(source + "new.avi", v + "new.avi"));
    ASSERT_TRUE(RunUntil([&] { return stopped && !frame->IsThumbRunActive(); }, 30000));
    EXPECT_TRUE(frame->GetDb()->ExistsMoviePath(v + "gone.avi")) << "removed by a stopped update";

    Clip(source + "later.avi", 2.6);
    ASSERT_TRUE(wxCopyFile(source + "later.avi", v + "later.avi"));
    EXPECT_TRUE(RunUntil([&] { return !frame->GetDb()->ExistsMoviePath(v + "gone.avi") && Listed(v + "later.avi") &&
                                      !frame->IsThumbRunActive(); },
                         30000));
}

// Folders made while the window runs show in the tree: below a watch
// folder as soon as the watcher sees them, elsewhere when the list opens on
// one.
TEST_F(WatchWindow, FoldersMadeAfterTheStartShowInTheTree)
{
    OpenOnV();
    wxTreeCtrl* tree = frame->m_dirCtrl->GetTreeCtrl();
    // As a user opens v's item in the tree.
    auto listed = [&](const wxString& path) {
        frame->m_dirCtrl->ExpandPath(v);
        const wxTreeItemId at = tree->GetSelection();
        bool found = false;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(at, cookie); child.IsOk(); child = tree->GetNextChild(at, cookie))
            found = found || tree->GetItemText(child) == wxFileName(path).GetFullName();
        return found;
    };
    // A first sub folder, then a second once v's item is open.
    ASSERT_TRUE(wxFileName::Mkdir(v + "made later", 0777));
    EXPECT_TRUE(RunUntil([&] { return listed(v + "made later"); }, 10000));
    ASSERT_TRUE(wxFileName::Mkdir(v + "and another", 0777));
    EXPECT_TRUE(RunUntil([&] { return listed(v + "and another"); }, 10000));
    EXPECT_TRUE(FilePath::IsSameDir(frame->m_dirCtrl->GetPath(), v)) << "the selection stays";

    // Outside every watch folder, registered in the watch-folder window: the
    // list opens on it, not on its parent.
    const wxString elsewhere = root + "/elsewhere/";
    ASSERT_TRUE(wxFileName::Mkdir(elsewhere, 0777));
    SelectTree(elsewhere);
    const wxString made = elsewhere + "new/";
    ASSERT_TRUE(wxFileName::Mkdir(made, 0777));
    Clip(made + "clip.avi", 1.2);
    const WatchRec w = Watch(made);
    ASSERT_EQ(frame->GetDb()->InsertIntoWatchRec(w), 0);
    frame->GetWatchFolders().push_back(w);
    auto* event = new wxCommandEvent(wxEVT_MENU, ID_FRMWATCHFOLDERS_UPDATE_CHECK);
    event->SetString(made);
    wxQueueEvent(frame, event);
    ASSERT_TRUE(RunUntil([&] { return frame->GetDb()->ExistsMoviePath(made + "clip.avi") && !frame->IsThumbRunActive(); },
                         30000));
    Yield();
    EXPECT_TRUE(FilePath::IsSameDir(frame->m_dirCtrl->GetPath(), made)) << frame->m_dirCtrl->GetPath();
}
}
