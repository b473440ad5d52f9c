// A change made on one client of a server catalogue, as another client sees
// it: the time from the write until the other's poll (the window's own
// LiveChanges, at its interval) hands it over. 100 changes, each at a random
// moment of the poll interval.
#include "Catalogue.h"
#include "LiveChanges.h"
#include "PgServer.h"

#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kChanges = 100;

wxString PathOf(int i)
{
    return wxString::Format("/media/films/movie_%03d.avi", i);
}

// MOVIE_PATH is what the later writes and the reader's poll identify a row by, so it must come
// from PathOf. MOVIE_NAME is the index as 32 hex digits: 10 gives thirty-one zeros and an "a".
MovieRec Row(int i)
{
    MovieRec r;
    r.MOVIE_NAME = wxString::Format("%032x", i);
    r.MOVIE_PATH = PathOf(i);
    r.MOVIE_LENGTH = "95";
    r.MOVIE_SIZE = "1000000";
    r.LAST_DATE = r.FILE_DATE = r.REGIST_DATE = "2009-03-01 21:05:09";
    return r;
}

// What the writer changed and when; the reader notes when it saw it.
struct Board
{
    // Guards both maps and done for as long as the reader thread runs. The main thread reads the
    // maps without it only after the join.
    std::mutex lock;
    std::condition_variable seenOne;
    std::map<wxString, Clock::time_point> written;
    std::map<wxString, Clock::time_point> seen;
    bool done = false;
};
}

int main()
{
    wxInitializer wx;
    pgtest::Server& server = pgtest::Server::Get();
    if (!server.Running())
    {
        std::fprintf(stderr, "no PostgreSQL server: %s\n", server.Error().c_str());
        return 1;
    }
    int rc = 0;
    {
        // Inside its own block so that the writer and then the database are destroyed before
        // server.Shutdown() below.
        pgtest::Database database;
        const wxString uri = wxString::FromUTF8(database.Uri());
        std::unique_ptr<Catalogue> writer = Catalogue::Open(uri);
        if (!writer->IsOpen())
        {
            std::fprintf(stderr, "%s\n", static_cast<const char*>(writer->Problem().utf8_str()));
            return 1;
        }
        // The rows go in before the reader thread exists, so the changes timed later are updates
        // of rows already there.
        for (int i = 0; i < kChanges; ++i)
            writer->InsertIntoMovieRec(Row(i));

        Board board;
        std::thread reader([&] {
            std::unique_ptr<Catalogue> db = Catalogue::Open(uri);
            LiveChanges live(*db);
            Catalogue::Changes first;
            live.Poll(first); // listens from here on
            // Wake-ups follow fixed deadlines instead of a sleep after each poll, so the time a
            // poll takes does not stretch the interval.
            Clock::time_point tick = Clock::now();
            for (;;)
            {
                tick += std::chrono::milliseconds(LiveChanges::kPollMs);
                std::this_thread::sleep_until(tick);
                Catalogue::Changes changes;
                live.Poll(changes);
                // Taken before the lock, so that waiting for the writer to release it does not
                // count as delay.
                const Clock::time_point now = Clock::now();
                std::lock_guard<std::mutex> hold(board.lock);
                // emplace keeps the first sighting; a path reported again by a later poll does not
                // move its time.
                for (const wxString& path : changes.paths)
                    board.seen.emplace(path, now);
                board.seenOne.notify_all();
                if (board.done)
                    return;
            }
        });

        // The fixed seed gives the same sequence of pauses on each run.
        std::mt19937 random(27);
        // The range spans one whole poll interval, so a write can fall at any point between two
        // polls.
        std::uniform_int_distribution<int> pause(50, 50 + LiveChanges::kPollMs);
        int missed = 0;
        for (int i = 0; i < kChanges; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            const Clock::time_point start = Clock::now();
            // The three kinds of write take turns by index: 3 scores up, 4 changes the comment, 5
            // counts a view.
            const int w = i % 3 == 0   ? writer->ScoreUpMovie(PathOf(i))
                          : i % 3 == 1 ? writer->UpdateMovieComment(PathOf(i), wxString::Format("change %d", i))
                                       : writer->ViewCountUp(PathOf(i));
            // The reader may have noted the change before this lock is taken. Nothing is lost
            // then, because wait_for tests its condition before it sleeps.
            std::unique_lock<std::mutex> hold(board.lock);
            board.written[PathOf(i)] = start;
            // A non-zero result of the write counts as missed at once, without waiting. Otherwise
            // the wait gives up the lock while it sleeps, which lets the reader record what it
            // polled.
            if (w != 0 || !board.seenOne.wait_for(hold, std::chrono::seconds(10),
                                                  [&] { return board.seen.count(PathOf(i)) > 0; }))
                ++missed;
        }
        {
            std::lock_guard<std::mutex> hold(board.lock);
            // The reader looks at this only after its next poll, so the join can take about one
            // more interval.
            board.done = true;
        }
        reader.join();

        std::vector<double> seconds;
        for (const auto& [path, start] : board.written)
        {
            // A change that was never seen has no time and is left out of the figures; it shows
            // only in missed.
            const auto seen = board.seen.find(path);
            if (seen != board.seen.end())
                seconds.push_back(std::chrono::duration<double>(seen->second - start).count());
        }
        std::sort(seconds.begin(), seconds.end());
        // With all 100 seen this is element 50, the upper of the two middle values.
        const double median = seconds.empty() ? 0 : seconds[seconds.size() / 2];
        const double worst = seconds.empty() ? 0 : seconds.back();
        const double best = seconds.empty() ? 0 : seconds.front();
        std::printf("%d changes (score, comment, play) on one client, seen by another polling every %d ms: "
                    "best %.3f s, median %.3f s, worst %.3f s, not seen within 10 s: %d\n",
                    kChanges, LiveChanges::kPollMs, best, median, worst, missed);
        std::printf("ratios: median_s=%.3f (must be <= 1) worst_s=%.3f (must be <= 5) missed=%d (must be 0)\n",
                    median, worst, missed);
        // With no samples the times are 0 and would pass, but missed is then above 0 and fails the
        // run.
        rc = (median <= 1.0 && worst <= 5.0 && missed == 0) ? 0 : 1;
    }
    server.Shutdown();
    return rc;
}
