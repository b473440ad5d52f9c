// A window on a server catalogue while another computer writes to it: what
// the other one changes shows within seconds without a key pressed, a
// comment being typed is left alone, and a server that goes away leaves the
// rows shown and gets the user's comment when it is back.
#include "AppFixture.h"
#include "Catalogue.h"
#include "DataRecordParser.h"
#include "DesktopSupport.h"
#include "LiveChanges.h"
#include "MappedCatalogue.h"
#include "PgServer.h"
#include "ServerUri.h"
#include "frmconfig.h"

#include <wx/ffile.h>

namespace
{
constexpr int kSeenWithinMs = 5000;

class LiveWindow : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ForgetEverything();
        m_database = std::make_unique<pgtest::Database>();
        ASSERT_TRUE(m_database->Ok()) << pgtest::Server::Get().Error();
        m_uri = wxString::FromUTF8(m_database->Uri());
        v = testsupport::MakeTempFolder("lib") + "/";
        for (const char* name : {"a.avi", "b.avi", "c.avi", "d.avi"})
            wxFFile(v + name, "w").Write("not a movie");
        other = Catalogue::Open(m_uri); // the other computer
        ASSERT_TRUE(other->IsOpen()) << other->Problem();
        ASSERT_EQ(other->InsertIntoWatchRec(Watch(v)), 0);
        for (const char* name : {"a.avi", "b.avi", "c.avi"})
            ASSERT_EQ(other->InsertIntoMovieRec(Movie(v + name)), 0);

        // The window starts on the server the settings name.
        catalogue::ServerAddress server;
        ASSERT_TRUE(catalogue::ParseServerUri(m_uri, server));
        ChooseServerInStore(server);
        Open();
        ASSERT_TRUE(Catalogue::IsServerUri(frame->GetDb()->GetPath()));
        // This computer finds the other's watch folder at the same place.
        auto* mapped = dynamic_cast<catalogue::MappedCatalogue*>(frame->GetDb());
        ASSERT_TRUE(mapped);
        ASSERT_EQ(mapped->SetLocalFolder(v, v), 0);
        SelectTree(v);
        frame->RefreshWindow(frame->GetViewType(), wxString(), false);
        ASSERT_EQ(Shown().size(), 3u);
        SelectRow(1);
        ASSERT_EQ(frame->GetSelectedMoviePath(), v + "b.avi");
    }
    void TearDown() override
    {
        pgtest::Server::Get().Start(); // a test that stopped it and failed
        AppFixture::TearDown();
        other.reset();
        m_database.reset();
        ForgetEverything();
    }

    // The row the window shows for path, as the catalogue has it now.
    wxString RowAsStored(const wxString& path)
    {
        MovieRec rec;
        if (!other->GetMovieByPath(path, rec, true))
            return "(no row)";
        return DataRecordParser::HtmlRowOf(rec, frame->GetSettings()->Model().GetThumbDir(), {});
    }
    wxString RowShown(const wxString& path)
    {
        const int row = Shown().Index(path, true);
        return row == wxNOT_FOUND ? wxString("(not listed)") : Page()->GetString(static_cast<unsigned>(row));
    }
    static bool SeenSoon(const std::function<bool()>& done) { return desktop::WaitFor(done, kSeenWithinMs); }
    wxString Status() { return frame->m_statusBar->GetStatusText(); }

    std::unique_ptr<pgtest::Database> m_database;
    wxString m_uri;
    wxString v;
    std::unique_ptr<Catalogue> other;
};

TEST_F(LiveWindow, OtherComputersChangesShowWithoutAKeyPressed)
{
    Page()->ScrollToRow(0);
    struct Case
    {
        const char* what;
        std::function<int()> write;
        std::function<bool()> shown;
    };
    const Case cases[] = {
        {"score of another row", [&] { return other->ScoreUpMovie(v + "a.avi"); },
         [&] { return RowShown(v + "a.avi") == RowAsStored(v + "a.avi"); }},
        {"play of another row", [&] { return other->ViewCountUp(v + "c.avi"); },
         [&] { return RowShown(v + "c.avi") == RowAsStored(v + "c.avi"); }},
        {"score of the selected row", [&] {
             const int rc = other->ScoreUpMovie(v + "b.avi");
             return rc ? rc : other->ScoreUpMovie(v + "b.avi");
         },
         [&] { return frame->m_scoreSpin->GetValue() == 2 && RowShown(v + "b.avi") == RowAsStored(v + "b.avi"); }},
        {"comment of the selected row", [&] { return other->UpdateMovieComment(v + "b.avi", "seen on the sofa"); },
         [&] { return frame->m_commentText->GetValue() == "seen on the sofa"; }},
        {"new movie", [&] { return other->InsertIntoMovieRec(Movie(v + "d.avi")); },
         [&] { return Shown().Index(v + "d.avi", true) != wxNOT_FOUND; }},
        {"removed movie", [&] { return other->DeleteMovieRec(v + "a.avi"); },
         [&] { return Shown().Index(v + "a.avi", true) == wxNOT_FOUND; }},
        {"new watch folder", [&] { return other->InsertIntoWatchRec(Watch(testsupport::Home() + "/")); },
         [&] { return frame->GetWatchFolders().size() == 2; }},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(c.write(), 0) << c.what;
        EXPECT_TRUE(SeenSoon(c.shown)) << c.what;
        // The selection stays on its movie.
        EXPECT_EQ(frame->GetSelectedMoviePath(), v + "b.avi") << c.what;
    }
    EXPECT_EQ(Page()->GetVisibleRowsBegin(), 0u);
    EXPECT_TRUE(messages.IsEmpty()) << messages[0];
}

// Typed for real: the refresh that brings the other computer's score leaves
// the text being typed; once it is written, it is the comment (the later
// write wins), and the other computer's next one shows again.
TEST_F(LiveWindow, CommentBeingTypedIsNotOverwritten)
{
    desktop::WindowManager wm;
    ASSERT_TRUE(desktop::Activate(frame)) << "openbox and xdotool are needed";
    frame->m_commentText->SetFocus();
    desktop::Pump(100);
    desktop::Type("my own words");
    ASSERT_EQ(frame->m_commentText->GetValue(), "my own words");

    ASSERT_EQ(other->UpdateMovieComment(v + "b.avi", "theirs"), 0);
    ASSERT_EQ(other->ScoreUpMovie(v + "b.avi"), 0);
    ASSERT_TRUE(SeenSoon([&] { return frame->m_scoreSpin->GetValue() == 1; }));
    desktop::Pump(2 * 500);
    EXPECT_EQ(frame->m_commentText->GetValue(), "my own words");

    desktop::Key("Return"); // Enter in the comment box writes it
    MovieRec rec;
    ASSERT_TRUE(SeenSoon([&] { return other->GetMovieByPath(v + "b.avi", rec, true) && rec.COMMENT1 == "my own words"; }));
    ASSERT_EQ(other->UpdateMovieComment(v + "b.avi", "theirs again"), 0);
    EXPECT_TRUE(SeenSoon([&] { return frame->m_commentText->GetValue() == "theirs again"; }));
}

// The server stops: the window says so and keeps its rows; a comment and a
// score given meanwhile are kept and stored when the server is back, and
// changes made elsewhere show again.
TEST_F(LiveWindow, ServerGoneKeepsTheRowsCommentAndScoreUntilItIsBack)
{
    const wxArrayString before = Shown();
    pgtest::Server& server = pgtest::Server::Get();
    server.Stop();
    ASSERT_TRUE(SeenSoon([&] { return Status() == frmMain::ServerGoneText(); })) << Status();
    EXPECT_TRUE(frame->IsServerGone());

    // What is shown stays, whatever is asked of the window meanwhile.
    frame->RefreshWindow(frame->GetViewType(), wxString(), false);
    ASSERT_EQ(Shown(), before);
    SelectRow(1);
    EXPECT_EQ(frame->GetSelectedMoviePath(), v + "b.avi");
    EXPECT_TRUE(frame->m_commentText->IsEnabled());

    const wxLongLong start = wxGetLocalTimeMillis();
    frame->m_commentText->ChangeValue("written while away");
    frame->m_commentText->MarkDirty();
    frame->CommentCommit();
    EXPECT_LT(wxGetLocalTimeMillis() - start, 3000);
    EXPECT_TRUE(messages.IsEmpty()) << messages[0]; // no box: the status says it
    EXPECT_EQ(frame->m_commentText->GetValue(), "written while away");
    // Two steps of the score, as the spin button's arrow sends them.
    for (int step = 1; step <= 2; ++step)
    {
        wxSpinEvent up(wxEVT_SPIN_UP, ID_SPINBUTTON_SCORE);
        up.SetEventObject(frame->m_scoreSpin);
        up.SetPosition(step);
        frame->m_scoreSpin->GetEventHandler()->ProcessEvent(up);
        Yield();
    }
    EXPECT_EQ(frame->m_scoreText->GetLabel(), DataRecordParser::ParseScore("2", true));
    EXPECT_TRUE(messages.IsEmpty()) << messages[0];
    desktop::Pump(1000);
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(frame->m_commentText->GetValue(), "written while away");

    ASSERT_TRUE(server.Start()) << server.Error();
    EXPECT_TRUE(desktop::WaitFor([&] { return Status() == frmMain::ServerBackText(3); },
                                 LiveChanges::kRetryMs + kSeenWithinMs))
        << Status();
    other = Catalogue::Open(m_uri);
    MovieRec rec;
    ASSERT_TRUE(other->GetMovieByPath(v + "b.avi", rec, true));
    EXPECT_EQ(rec.COMMENT1, "written while away");
    EXPECT_EQ(rec.SCORE, "2");
    EXPECT_TRUE(SeenSoon([&] { return RowShown(v + "b.avi") == RowAsStored(v + "b.avi"); }));

    ASSERT_EQ(other->ScoreUpMovie(v + "c.avi"), 0);
    EXPECT_TRUE(SeenSoon([&] { return RowShown(v + "c.avi") == RowAsStored(v + "c.avi"); }));
    EXPECT_FALSE(frame->IsServerGone());
}

// Changes kept while the server is away live in the window only: closing it
// then asks first. Kept open, they are written when the server is back;
// closed on purpose, the window goes.
TEST_F(LiveWindow, ClosingWithKeptChangesAsksFirst)
{
    pgtest::Server& server = pgtest::Server::Get();
    for (const int reply : {wxNO, wxYES})
    {
        SCOPED_TRACE(reply == wxNO ? "kept open" : "closed");
        server.Stop();
        ASSERT_TRUE(SeenSoon([&] { return frame->IsServerGone(); }));
        SelectRow(1);
        frame->m_commentText->ChangeValue(reply == wxNO ? "not lost" : "let go");
        frame->m_commentText->MarkDirty();
        frame->CommentCommit();
        messages.Clear();
        answer = reply;
        const bool closed = frame->Close(false);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].Contains("could not be written")) << messages[0];
        ASSERT_TRUE(server.Start()) << server.Error();
        if (closed)
        {
            frame = nullptr; // destroyed by the toolkit
            Yield();
            EXPECT_EQ(reply, wxYES);
            break;
        }
        EXPECT_EQ(reply, wxNO);
        EXPECT_TRUE(desktop::WaitFor([&] { return Status() == frmMain::ServerBackText(1); },
                                     LiveChanges::kRetryMs + kSeenWithinMs))
            << Status();
        other = Catalogue::Open(m_uri); // its session ended with the server
        MovieRec rec;
        ASSERT_TRUE(other->GetMovieByPath(v + "b.avi", rec, true));
        EXPECT_EQ(rec.COMMENT1, "not lost");
    }
}
}

namespace
{
// The server comes back read-only for this version (a newer one upgraded
// it meanwhile): the kept comment is not stored, and the window says so
// instead of counting it as written.
TEST_F(LiveWindow, KeptChangesTheServerRefusesWhenBackAreTold)
{
    pgtest::Server& server = pgtest::Server::Get();
    server.Stop();
    ASSERT_TRUE(SeenSoon([&] { return frame->IsServerGone(); }));
    SelectRow(1);
    frame->m_commentText->ChangeValue("refused later");
    frame->m_commentText->MarkDirty();
    frame->CommentCommit();
    ASSERT_TRUE(messages.IsEmpty()) << messages[0];
    // No tick comes between the two: the window finds the server upgraded.
    ASSERT_TRUE(server.Start()) << server.Error();
    std::string error;
    ASSERT_TRUE(m_database->Exec("UPDATE SCHEMA_VERSION SET version = 99", &error)) << error;

    ASSERT_TRUE(desktop::WaitFor([&] { return !messages.IsEmpty(); }, LiveChanges::kRetryMs + kSeenWithinMs));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].StartsWith("Error: 1 change kept while the catalogue server could not be reached was "
                                       "not saved."))
        << messages[0];
    EXPECT_TRUE(messages[0].Contains("newer version")) << messages[0]; // why, in its own words
    EXPECT_TRUE(messages[0].Contains("read-only")) << messages[0];
    EXPECT_TRUE(messages[0].EndsWith(Status())) << Status();
    EXPECT_FALSE(frame->IsServerGone());
    other = Catalogue::Open(m_uri);
    MovieRec rec;
    ASSERT_TRUE(other->GetMovieByPath(v + "b.avi", rec, true));
    EXPECT_EQ(rec.COMMENT1, "");
    // Nothing is left to ask about at the close.
    messages.Clear();
    Close();
    EXPECT_TRUE(messages.IsEmpty()) << messages[0];
}
}
