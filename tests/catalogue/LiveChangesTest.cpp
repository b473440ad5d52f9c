// Changes one client of a server catalogue makes, as another client hears
// them: which movies, the watch folders, or everything; never its own; and
// again after the server went away and came back.
#include "CatalogueFixture.h"
#include "LiveChanges.h"
#include "PgCatalogue.h"

#include <chrono>
#include <functional>
#include <set>
#include <thread>

using catalogue::PgCatalogue;

namespace
{
using Clock = std::chrono::steady_clock;

class LiveCatalogue : public CatalogueTest
{
protected:
    void SetUp() override
    {
        OpenStore(Store::Server);
        m_other = std::make_unique<PgCatalogue>(m_dbPath);
        ASSERT_TRUE(m_other->IsOpen()) << m_other->Problem();
        Catalogue::Changes none;
        ASSERT_EQ(m_db->TakeChanges(none), 0); // listens from here on
        EXPECT_FALSE(none.Any());
    }
    void TearDown() override
    {
        m_other.reset();
        CatalogueTest::TearDown();
    }

    // Everything heard until the other client's marker row arrives: what
    // came before it is all that was announced before it.
    Catalogue::Changes HeardUntilMarker()
    {
        const wxString marker = wxString::Format("/marker/%d.avi", ++m_markers);
        EXPECT_EQ(m_other->InsertIntoMovieRec(Movie(marker)), 0);
        Catalogue::Changes heard;
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (!heard.paths.count(marker) && Clock::now() < end)
        {
            EXPECT_EQ(m_db->TakeChanges(heard), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(heard.paths.erase(marker), 1u) << "the marker never came";
        return heard;
    }
    static std::set<wxString> Set(std::initializer_list<const char*> paths)
    {
        std::set<wxString> out;
        for (const char* p : paths)
            out.insert(p);
        return out;
    }

    std::unique_ptr<PgCatalogue> m_other;
    int m_markers = 0;
};

TEST_F(LiveCatalogue, AnotherClientsWritesAreHeardByPath)
{
    for (const char* path : {"/v/a.avi", "/v/b.avi", "/v/c.avi"})
        ASSERT_EQ(m_other->InsertIntoMovieRec(Movie(path)), 0);
    ASSERT_EQ(m_other->ScoreUpMovie("/v/a.avi"), 0);
    HeardUntilMarker();

    struct Case
    {
        const char* what;
        std::function<int(Catalogue&)> write;
        std::set<wxString> heard;
    };
    MovieRec changed = Movie("/v/b.avi", "fedcba9876543210fedcba9876543210", "60", "5000");
    const Case cases[] = {
        {"new movie", [](Catalogue& db) { return db.InsertIntoMovieRec(Movie("/v/new.avi")); }, Set({"/v/new.avi"})},
        {"score up", [](Catalogue& db) { return db.ScoreUpMovie("/v/b.avi"); }, Set({"/v/b.avi"})},
        {"score down", [](Catalogue& db) { return db.ScoreDownMovie("/v/a.avi"); }, Set({"/v/a.avi"})},
        {"comment", [](Catalogue& db) { return db.UpdateMovieComment("/v/c.avi", "seen twice"); },
         Set({"/v/c.avi"})},
        {"play", [](Catalogue& db) { return db.ViewCountUp("/v/a.avi"); }, Set({"/v/a.avi"})},
        {"play date", [](Catalogue& db) { return db.UpdateViewDate("/v/a.avi", "2026-12-15 01:00:00"); },
         Set({"/v/a.avi"})},
        {"probed again", [&](Catalogue& db) { return db.UpdateMovieRec(changed); }, Set({"/v/b.avi"})},
        {"removed", [](Catalogue& db) { return db.DeleteMovieRec("/v/c.avi"); }, Set({"/v/c.avi"})},
        {"moved folder", [](Catalogue& db) { return db.MoveFolderRows("/v/", "/w/"); },
         Set({"/v/a.avi", "/v/b.avi", "/v/new.avi", "/w/a.avi", "/w/b.avi", "/w/new.avi"})},
        // Writes that change no row announce nothing.
        {"score of a missing movie", [](Catalogue& db) { return db.ScoreUpMovie("/v/none.avi"); }, {}},
        {"probed facts unchanged", [&](Catalogue& db) {
             changed.MOVIE_PATH = "/w/b.avi";
             return db.UpdateMovieRec(changed);
         }, {}},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(c.write(*m_other), 0) << c.what;
        const Catalogue::Changes heard = HeardUntilMarker();
        EXPECT_EQ(heard.paths, c.heard) << c.what;
        EXPECT_FALSE(heard.everything) << c.what;
        EXPECT_FALSE(heard.watchFolders) << c.what;
    }
}

TEST_F(LiveCatalogue, OwnWritesAreNotHeard)
{
    ASSERT_EQ(Insert("/v/a.avi"), 0);
    ASSERT_EQ(m_db->ScoreUpMovie("/v/a.avi"), 0);
    ASSERT_EQ(m_db->UpdateMovieComment("/v/a.avi", "mine"), 0);
    ASSERT_EQ(m_db->InsertIntoWatchRec(WatchRec{"/v/", "0", "0", "0"}), 0);
    ASSERT_EQ(m_db->DeleteMovieRec("/v/a.avi"), 0);
    const Catalogue::Changes heard = HeardUntilMarker();
    EXPECT_FALSE(heard.Any()) << heard.paths.size();
}

TEST_F(LiveCatalogue, WatchFoldersAndLargeChangesAreHeardWhole)
{
    ASSERT_EQ(m_other->InsertIntoWatchRec(WatchRec{"/v/", "0", "0", "0"}), 0);
    Catalogue::Changes heard = HeardUntilMarker();
    EXPECT_TRUE(heard.watchFolders);
    EXPECT_TRUE(heard.paths.empty());
    ASSERT_EQ(m_other->DeleteWatchRec("/v/"), 0);
    EXPECT_TRUE(HeardUntilMarker().watchFolders);

    // A statement over more rows than are worth naming, and a path too long
    // for a notification: "read everything".
    MovieList rows;
    for (int i = 0; i < 150; ++i)
    {
        MovieRec r = Movie(wxString::Format("/many/%03d.avi", i));
        r.movie_id = wxString::Format("%d", 1000 + i);
        r.SCORE = r.VIEW_COUNT = "1";
        rows.push_back(r);
    }
    ASSERT_EQ(m_other->CopyIn(rows, {}), 0);
    heard = HeardUntilMarker();
    EXPECT_TRUE(heard.everything);
    EXPECT_TRUE(heard.paths.empty());
    ASSERT_EQ(m_other->ResetViewCounter(), 0);
    EXPECT_TRUE(HeardUntilMarker().everything);

    const wxString longPath = "/long/" + wxString('x', 8000) + ".avi";
    ASSERT_EQ(m_other->InsertIntoMovieRec(Movie(longPath)), 0);
    heard = HeardUntilMarker();
    EXPECT_TRUE(heard.everything);
    EXPECT_TRUE(heard.paths.empty());
}

// The server goes and comes back: the poll says so without waiting, listens
// on the new session, and says to read everything, as what came meanwhile
// was not heard.
TEST_F(LiveCatalogue, ServerGoneAndBackIsToldAndListenedToAgain)
{
    ASSERT_EQ(Insert("/v/a.avi"), 0);
    LiveChanges live(*m_db);
    Catalogue::Changes changes;
    EXPECT_EQ(live.Poll(changes), LiveChanges::Link::Up);

    pgtest::Server& server = pgtest::Server::Get();
    server.Stop();
    const auto start = Clock::now();
    EXPECT_EQ(live.Poll(changes), LiveChanges::Link::Gone);
    EXPECT_TRUE(live.IsGone());
    EXPECT_EQ(live.Poll(changes), LiveChanges::Link::Gone); // no new try before kRetryMs
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    ASSERT_TRUE(server.Start()) << server.Error();

    // Another client writes before this one is back.
    m_other = std::make_unique<PgCatalogue>(m_dbPath);
    ASSERT_EQ(m_other->UpdateMovieComment("/v/a.avi", "while away"), 0);
    LiveChanges::Link link = LiveChanges::Link::Gone;
    const auto end = Clock::now() + std::chrono::milliseconds(LiveChanges::kRetryMs + 5000);
    while (link == LiveChanges::Link::Gone && Clock::now() < end)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(LiveChanges::kPollMs));
        link = live.Poll(changes);
    }
    EXPECT_EQ(link, LiveChanges::Link::Back);
    EXPECT_TRUE(changes.everything);
    EXPECT_FALSE(live.IsGone());

    // Listening again: the next change is heard by path.
    ASSERT_EQ(m_other->ScoreUpMovie("/v/a.avi"), 0);
    const Catalogue::Changes heard = HeardUntilMarker();
    EXPECT_EQ(heard.paths, Set({"/v/a.avi"}));
    EXPECT_FALSE(heard.everything);
}

// A call that reconnects on its own (any write after the server came back)
// starts a new session too: the next poll listens on it and says everything.
TEST_F(LiveCatalogue, SessionRenewedByAWriteIsListenedToAgain)
{
    ASSERT_EQ(Insert("/v/a.avi"), 0);
    pgtest::Server& server = pgtest::Server::Get();
    server.Stop();
    ASSERT_TRUE(server.Start()) << server.Error();
    m_other = std::make_unique<PgCatalogue>(m_dbPath);
    // Tried until the store reconnects (it may wait between tries).
    int rc = -1;
    const auto end = Clock::now() + std::chrono::seconds(10);
    while ((rc = m_db->ScoreUpMovie("/v/a.avi")) != 0 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(rc, 0);
    Catalogue::Changes changes;
    EXPECT_EQ(m_db->TakeChanges(changes), 0);
    EXPECT_TRUE(changes.everything);
    ASSERT_EQ(m_other->UpdateMovieComment("/v/a.avi", "heard"), 0);
    EXPECT_EQ(HeardUntilMarker().paths, Set({"/v/a.avi"}));
}

// A file only this program writes: nothing to tell, never gone.
using LiveFile = CatalogueTest;

TEST_F(LiveFile, FileCatalogueHasNothingToTell)
{
    ASSERT_EQ(Insert("/v/a.avi"), 0);
    LiveChanges live(*m_db);
    Catalogue::Changes changes;
    EXPECT_EQ(live.Poll(changes), LiveChanges::Link::Up);
    EXPECT_FALSE(changes.Any());
}
}

namespace
{
// A client that opened a newer schema read-only still hears the others.
TEST_F(LiveCatalogue, ReadOnlyClientHearsChangesToo)
{
    RawExec("UPDATE SCHEMA_VERSION SET version = 99");
    m_db = std::make_unique<PgCatalogue>(m_dbPath);
    ASSERT_TRUE(m_db->IsOpen());
    ASSERT_NE(m_db->Problem().Find("newer"), wxNOT_FOUND) << m_db->Problem();
    Catalogue::Changes none;
    ASSERT_EQ(m_db->TakeChanges(none), 0);
    RawExec("INSERT INTO MOVIE (movie_id, MOVIE_PATH, SCORE, VIEW_COUNT) VALUES (5, '/v/x.avi', 0, 0)");
    EXPECT_EQ(HeardUntilMarker().paths, Set({"/v/x.avi"}));
}
}

#include "MappedCatalogue.h"

namespace
{
// A computer that finds the shared watch folder elsewhere hears the other
// computers' changes in its own spelling.
TEST_F(LiveCatalogue, ChangesComeInThisComputersSpelling)
{
    ASSERT_EQ(m_other->InsertIntoWatchRec(WatchRec{"/mnt/nas/films/", "0", "0", "0"}), 0);
    catalogue::MappedCatalogue here(std::make_unique<PgCatalogue>(m_dbPath), "c0ffee");
    ASSERT_TRUE(here.IsOpen()) << here.Problem();
    ASSERT_EQ(here.SetLocalFolder("/mnt/nas/films/", "/media/films/"), 0);
    Catalogue::Changes heard;
    ASSERT_EQ(here.TakeChanges(heard), 0);
    ASSERT_EQ(m_other->InsertIntoMovieRec(Movie("/mnt/nas/films/a.avi")), 0);
    ASSERT_EQ(m_other->InsertIntoMovieRec(Movie("/elsewhere/b.avi")), 0);
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (heard.paths.size() < 2 && Clock::now() < end)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(here.TakeChanges(heard), 0);
    }
    EXPECT_EQ(heard.paths, Set({"/media/films/a.avi", "/elsewhere/b.avi"}));
}
}
