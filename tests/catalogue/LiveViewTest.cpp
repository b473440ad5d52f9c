// What a window on a shared catalogue does with what other computers
// changed, decided without a window: rows redrawn in place or the folder
// listed again (not too often, not during a scan), the selected movie's
// details, the watch folders; and the writes kept while the server was gone.
#include "CatalogueFixture.h"
#include "LiveView.h"

#include <functional>
#include <set>

namespace
{
using ms = std::chrono::milliseconds;

Catalogue::Changes Paths(std::initializer_list<const char*> paths)
{
    Catalogue::Changes c;
    for (const char* p : paths)
        c.paths.insert(p);
    return c;
}
Catalogue::Changes Everything()
{
    Catalogue::Changes c;
    c.everything = true;
    return c;
}
Catalogue::Changes WatchFolders(Catalogue::Changes c = {})
{
    c.watchFolders = true;
    return c;
}

// A window on /v/ listing a, b and c (and a row whose movie is gone since),
// b selected.
class LivePlan : public CatalogueTest
{
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        for (const char* path : {"/v/a.avi", "/v/b.avi", "/v/c.avi", "/v/sub/d.avi", "/w/e.avi"})
            ASSERT_EQ(Insert(path), 0);
        for (const char* path : {"/v/a.avi", "/v/b.avi", "/v/c.avi", "/v/gone.avi"})
            listed.Add(path);
        window.listed = &listed;
        window.folder = "/v/";
        window.selected = "/v/b.avi";
    }
    // The rows a plan redraws, as "row:path".
    static std::vector<wxString> Rows(const LiveView::Plan& plan)
    {
        std::vector<wxString> rows;
        for (const auto& [row, rec] : plan.rows)
            rows.push_back(wxString::Format("%d:%s", row, rec.MOVIE_PATH));
        return rows;
    }

    wxArrayString listed;
    LiveView::Window window;
    const LiveView::Clock::time_point t0 = LiveView::Clock::now();
};

TEST_F(LivePlan, WhatWasHeardIsShownAsTheWindowNeedsIt)
{
    struct Case
    {
        const char* what;
        Catalogue::Changes heard;
        std::function<void(LiveView::Window&)> window; // from the window on /v/
        std::vector<wxString> rows;
        bool whole, selected, watchFolders;
        bool kept; // still waiting afterwards
    };
    const auto folderAndSub = [](LiveView::Window& w) { w.mode = 1; };
    const auto allFolders = [](LiveView::Window& w) { w.mode = 2; };
    const auto scanning = [](LiveView::Window& w) { w.scanning = true; };
    const Case cases[] = {
        {"a row shown changed", Paths({"/v/a.avi", "/v/c.avi"}), {}, {"0:/v/a.avi", "2:/v/c.avi"}, false, false,
         false, false},
        {"the selected row changed", Paths({"/v/b.avi"}), {}, {"1:/v/b.avi"}, false, true, false, false},
        {"a row shown went", Paths({"/v/a.avi", "/v/gone.avi"}), {}, {}, true, false, false, false},
        {"a row came to the folder shown", Paths({"/v/a.avi", "/v/new.avi"}), {}, {}, true, false, false, false},
        {"a row of another folder", Paths({"/w/e.avi", "/w/new.avi"}), {}, {}, false, false, false, false},
        {"a row of a subfolder, the folder alone shown", Paths({"/v/sub/d.avi"}), {}, {}, false, false, false, false},
        {"a row of a subfolder, subfolders shown", Paths({"/v/sub/d.avi"}), folderAndSub, {}, true, false, false,
         false},
        {"a row of the parent, subfolders shown", Paths({"/new.avi"}), folderAndSub, {}, false, false, false, false},
        {"a row of another folder, every folder shown", Paths({"/w/e.avi"}), allFolders, {}, true, false, false,
         false},
        {"everything", Everything(), {}, {}, true, false, false, false},
        {"the watch folders", WatchFolders(), {}, {}, false, false, true, false},
        {"the watch folders and a row shown", WatchFolders(Paths({"/v/a.avi"})), {}, {"0:/v/a.avi"}, false, false,
         true, false},
        {"a row shown during a scan", Paths({"/v/b.avi"}), scanning, {"1:/v/b.avi"}, false, true, false, false},
        {"a row came during a scan", Paths({"/v/a.avi", "/v/new.avi"}), scanning, {"0:/v/a.avi"}, false, false,
         false, true},
        {"the selected row changed and a row went during a scan", Paths({"/v/b.avi", "/v/gone.avi"}), scanning,
         {"1:/v/b.avi"}, false, true, false, true},
        {"everything during a scan", WatchFolders(Everything()), scanning, {}, false, false, true, true},
        {"the window cannot show it now", WatchFolders(Paths({"/v/a.avi"})),
         [](LiveView::Window& w) { w.waiting = true; }, {}, false, false, false, true},
        {"no list open", WatchFolders(Paths({"/v/a.avi", "/v/new.avi"})),
         [](LiveView::Window& w) { w.listed = nullptr; }, {}, false, false, true, false},
        {"nothing selected", Paths({"/v/b.avi"}), [](LiveView::Window& w) { w.selected.clear(); }, {"1:/v/b.avi"},
         false, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LiveView view;
        LiveView::Window w = window;
        if (c.window)
            c.window(w);
        view.Heard(c.heard);
        const LiveView::Plan plan = view.Next(*m_db, w, t0);
        EXPECT_EQ(Rows(plan), c.rows);
        EXPECT_EQ(plan.whole, c.whole);
        EXPECT_EQ(plan.selected, c.selected);
        EXPECT_EQ(plan.watchFolders, c.watchFolders);
        EXPECT_EQ(view.Pending(), c.kept);
        // What waited comes once the window can show it, all of it, once.
        if (c.kept)
        {
            const LiveView::Plan later = view.Next(*m_db, window, t0);
            EXPECT_EQ(later.watchFolders, c.watchFolders ? false : c.heard.watchFolders);
            EXPECT_TRUE(later.whole || !later.rows.empty());
            EXPECT_FALSE(view.Pending());
        }
        EXPECT_FALSE(view.Next(*m_db, window, t0).Any());
    }
}

// Whole listings come at most every kWholeRefreshMs and never during a scan;
// what waits for one is shown by it. Rows shown change where they are
// meanwhile.
TEST_F(LivePlan, WholeListingsWaitTheirTurn)
{
    struct Step
    {
        long at; // ms after the first
        Catalogue::Changes heard;
        bool scanning;
        bool whole;
        size_t rows;
        bool kept;
    };
    const long limit = LiveView::kWholeRefreshMs;
    const Step steps[] = {
        {0, Paths({"/v/new1.avi"}), false, true, 0, false},          // the first listing comes at once
        {200, Paths({"/v/a.avi"}), false, false, 1, false},          // a row in place meanwhile
        {500, Paths({"/v/new2.avi"}), false, false, 0, true},        // too soon: waits
        {limit - 1, Paths({"/v/a.avi"}), false, false, 1, true},     // a row shown changes meanwhile
        {limit, {}, true, false, 0, true},                           // time enough, but a scan runs
        {limit + 100, {}, false, true, 0, false},                    // the scan is over
        {limit + 200, Everything(), false, false, 0, true},          // too soon after that one
        {2 * limit + 100, {}, false, true, 0, false},
        {3 * limit + 100, {}, false, false, 0, false},               // nothing heard: nothing to do
    };
    LiveView view;
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.at);
        LiveView::Window w = window;
        w.scanning = s.scanning;
        view.Heard(s.heard);
        const LiveView::Plan plan = view.Next(*m_db, w, t0 + ms(s.at));
        EXPECT_EQ(plan.whole, s.whole);
        EXPECT_EQ(plan.rows.size(), s.rows);
        EXPECT_EQ(view.Pending(), s.kept);
    }
}

TEST(LiveViewFolders, WhichFoldersAListHolds)
{
    const struct
    {
        const char* folder;
        int mode;
        const char* dir;
        bool listed;
    } cases[] = {
        {"/v/", 0, "/v/", true},          {"/v/", 0, "/v", true},          {"/v/", 0, "/v/sub/", false},
        {"/v/", 0, "/V/", false},         {"/v/", 0, "/vw/", false},       {"/v/", 1, "/v/sub/deep/", true},
        {"/v/", 1, "/", false},           {"/v/", 1, "/vw/", false},       {"/v/", 2, "/elsewhere/", true},
        {"", 2, "/v/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LiveView::ListsFolder(c.folder, c.mode, c.dir), c.listed)
            << c.folder << " mode " << c.mode << " " << c.dir;
}

using KeptWriting = CatalogueTest;

// Kept writes are written oldest first (the later comment wins) and each is
// counted once.
TEST_F(KeptWriting, WrittenInTheOrderTheyWereMade)
{
    ASSERT_EQ(Insert("/v/a.avi"), 0);
    KeptWrites kept;
    std::vector<wxString> order;
    const auto comment = [&](const char* text) {
        return [&order, text](Catalogue& db) {
            order.push_back(text);
            return db.UpdateMovieComment("/v/a.avi", text);
        };
    };
    kept.Keep(comment("first"));
    kept.Keep([](Catalogue& db) { return db.ScoreUpMovie("/v/a.avi"); });
    kept.Keep(comment("second"));
    kept.Keep([](Catalogue& db) { return db.ViewCountUp("/v/a.avi"); });
    EXPECT_EQ(kept.Size(), 4u);
    EXPECT_EQ(kept.WriteAll(*m_db).written, 4u);
    EXPECT_TRUE(kept.Empty());
    EXPECT_EQ(order, (std::vector<wxString>{"first", "second"}));
    MovieRec rec;
    ASSERT_TRUE(m_db->GetMovieByPath("/v/a.avi", rec, false));
    EXPECT_EQ(rec.COMMENT1, "second");
    EXPECT_EQ(rec.SCORE, "1");
    EXPECT_EQ(rec.VIEW_COUNT, "1");
    EXPECT_EQ(kept.WriteAll(*m_db).written, 0u); // nothing twice
}

// The server goes away again while the kept writes are written: those
// before stay written, the one that found it gone and the rest are kept, in
// order, and written once it is back.
TEST_F(KeptWriting, StopWhereTheServerWentAgainAndGoOnWhenItIsBack)
{
    OpenStore(Store::Server);
    ASSERT_EQ(Insert("/v/a.avi"), 0);
    pgtest::Server& server = pgtest::Server::Get();
    KeptWrites kept;
    bool stopped = false;
    kept.Keep([](Catalogue& db) { return db.UpdateMovieComment("/v/a.avi", "before"); });
    kept.Keep([&](Catalogue& db) {
        if (!stopped)
            server.Stop();
        stopped = true;
        return db.ScoreUpMovie("/v/a.avi");
    });
    kept.Keep([](Catalogue& db) { return db.UpdateMovieComment("/v/a.avi", "after"); });

    EXPECT_EQ(kept.WriteAll(*m_db).written, 1u);
    EXPECT_EQ(kept.Size(), 2u);
    EXPECT_EQ(kept.WriteAll(*m_db).written, 0u); // still gone
    EXPECT_EQ(kept.Size(), 2u);

    ASSERT_TRUE(server.Start()) << server.Error();
    ASSERT_TRUE(m_db->Reopen());
    const KeptWrites::Replay replay = kept.WriteAll(*m_db);
    EXPECT_EQ(replay.written, 2u);
    EXPECT_EQ(replay.refused, 0u);
    EXPECT_TRUE(kept.Empty());
    MovieRec rec;
    ASSERT_TRUE(m_db->GetMovieByPath("/v/a.avi", rec, false));
    EXPECT_EQ(rec.COMMENT1, "after");
    EXPECT_EQ(rec.SCORE, "1");
}

// The server is back, but made read-only for this version meanwhile (a newer
// one upgraded it): the writes are refused, not counted as written, and
// forgotten with the reason given, as trying again would not help.
TEST_F(KeptWriting, RefusedWhenBackAreCountedApart)
{
    OpenStore(Store::Server);
    ASSERT_EQ(Insert("/v/a.avi"), 0);
    ASSERT_EQ(Insert("/v/b.avi"), 0);
    KeptWrites kept;
    kept.Keep([](Catalogue& db) { return db.UpdateMovieComment("/v/a.avi", "mine"); });
    kept.Keep([](Catalogue& db) { return db.ScoreUpMovie("/v/b.avi"); });
    RawExec("UPDATE SCHEMA_VERSION SET version = 99");
    std::unique_ptr<Catalogue> back = Catalogue::Open(m_dbPath);
    ASSERT_TRUE(back->IsOpen()) << back->Problem();

    const KeptWrites::Replay replay = kept.WriteAll(*back);
    EXPECT_EQ(replay.written, 0u);
    EXPECT_EQ(replay.refused, 2u);
    EXPECT_EQ(Catalogue::FailureOf(replay.firstRefusal), Catalogue::Failure::ReadOnly) << replay.firstRefusal;
    EXPECT_TRUE(kept.Empty());
    EXPECT_EQ(RawQuery("SELECT COALESCE(COMMENT1, '') || ' ' || SCORE FROM MOVIE WHERE MOVIE_PATH = '/v/a.avi'"),
              " 0");
}
}
