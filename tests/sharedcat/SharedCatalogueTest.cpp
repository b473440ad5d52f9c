// The command line with --catalogue and --copy-catalogue, as a script runs
// it: the real program, a real server of the tests' own.
#include "Catalogue.h"
#include "DataFolder.h"
#include "PgServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <chrono>

namespace
{
class SharedCli : public pgtest::DatabaseTest
{
protected:
    void SetUp() override
    {
        pgtest::DatabaseTest::SetUp();
        wxUnsetEnv("DISPLAY");
        wxUnsetEnv("WAYLAND_DISPLAY");
        root = testsupport::MakeTempFolder("shared") + "/";
        uri = wxString::FromUTF8(Uri());
    }
    void TearDown() override
    {
        testsupport::RemoveTree(root);
        testsupport::RemoveTree(DataFolder::Resolve());
        pgtest::DatabaseTest::TearDown();
    }

    int Reelshelf(std::initializer_list<wxString> args)
    {
        wxArrayString argv;
        argv.Add(testsupport::ProgramDir() + "/Reelshelf");
        for (const wxString& a : args)
            argv.Add(a);
        wxArrayString o, e;
        const int rc = testsupport::Run(argv, &o, &e);
        out = wxJoin(o, '\n');
        err = wxJoin(e, '\n');
        return rc;
    }

    // A catalogue file from the template with rows carrying user data, a
    // watch folder and strip files in this computer's thumbnail folder.
    wxString SeedFile(const wxString& name)
    {
        const wxString path = root + name;
        EXPECT_TRUE(wxCopyFile(testsupport::ProgramDir() + "/nodata.db", path, false));
        std::unique_ptr<Catalogue> db = Catalogue::Open(path);
        const wxString names[] = {wxString::FromUTF8("/films/Ça déjà vu.avi"), "/films/it's.mkv", "/films/s/b.mp4",
                                  "/films/still.jpg"};
        for (int i = 0; i < 4; ++i)
        {
            MovieRec r;
            r.MOVIE_NAME = wxString::Format("%032d", i + 1);
            r.MOVIE_PATH = names[i];
            r.MOVIE_LENGTH = i == 3 ? "0" : "95.5";
            r.MOVIE_SIZE = "123456789012";
            r.LAST_DATE = r.FILE_DATE = "2009-03-01 21:05:09";
            r.REGIST_DATE = "2010-01-01 00:00:00";
            r.CONTAINER = "avi";
            r.VIDEO = "Video: mpeg4";
            r.AUDIO = "Audio: mp3";
            EXPECT_EQ(db->InsertIntoMovieRec(r), 0);
        }
        db->ScoreUpMovie(names[0]);
        db->ScoreUpMovie(names[0]);
        db->ViewCountUp(names[1]);
        db->UpdateViewDate(names[1], "2011-01-02 03:04:05");
        db->UpdateMovieComment(names[0], wxString::FromUTF8("très bien; DROP TABLE MOVIE; --"));
        EXPECT_EQ(db->InsertIntoWatchRec(WatchRec{"/films/", "1", "0", "1"}), 0);
        for (int i = 1; i <= 2; ++i)
            for (int frame = 1; frame <= 3; ++frame)
                EXPECT_TRUE(testsupport::WriteFile(StripFile(wxString::Format("%032d", i), frame),
                                                   std::string("JPEG\0bytes", 10) + char('0' + i) +
                                                       char('0' + frame)));
        return path;
    }
    static wxString StripFile(const wxString& id, int frame)
    {
        return DataFolder::Resolve() + wxString::Format("/thum/160x120x3/%s_%02d.jpg", id, frame);
    }
    static MovieList Rows(const wxString& where)
    {
        MovieList rows;
        std::unique_ptr<Catalogue> db = Catalogue::Open(where);
        EXPECT_TRUE(db->IsOpen()) << where << " " << db->Problem();
        db->SelectFromMovie(rows, "", "", SortMovie::SORT_FILEPATH_A, true, true);
        return rows;
    }

    wxString root, uri;
    wxString out, err;
};

// A file catalogue goes to the server and comes back to a new file with every
// column, watch folder and strip equal.
TEST_F(SharedCli, CopyRoundTripsAFileCatalogueThroughTheServerAndBack)
{
    const wxString first = SeedFile("first.db");
    ASSERT_EQ(Reelshelf({"--catalogue", first, "--copy-catalogue", uri}), 0) << err;
    EXPECT_TRUE(out.Contains("Copied 4 movies, 1 watch folders and 6 thumbnails")) << out;
    EXPECT_TRUE(out.Contains("matches")) << out;

    // The strips now live on the server: gone here, they come back from it.
    testsupport::RemoveTree(DataFolder::Resolve() + "/thum");
    const wxString back = root + "back.db";
    ASSERT_EQ(Reelshelf({"--catalogue", uri, "--copy-catalogue", back}), 0) << err;
    EXPECT_TRUE(out.Contains("Copied 4 movies, 1 watch folders and 6 thumbnails")) << out;

    const MovieList a = Rows(first), b = Rows(back);
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), a.size());
    for (size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < MovieRec::kColumnCount; ++c)
            EXPECT_EQ(b[i].Column(c), a[i].Column(c)) << a[i].MOVIE_PATH << " column " << c;
    EXPECT_EQ(a[3].MOVIE_PATH, wxString::FromUTF8("/films/Ça déjà vu.avi"));
    EXPECT_EQ(a[3].SCORE, "2");
    EXPECT_EQ(a[3].COMMENT1, wxString::FromUTF8("très bien; DROP TABLE MOVIE; --"));
    EXPECT_EQ(a[0].VIEW_DATE, "2011-01-02 03:04:05");
    std::unique_ptr<Catalogue> copy = Catalogue::Open(back);
    WatchList watches;
    copy->SelectFromWatch(watches);
    ASSERT_EQ(watches.size(), 1u);
    EXPECT_EQ(watches[0].DIR + watches[0].AUTO + watches[0].WATCH + watches[0].SUB, "/films/101");
    for (int i = 1; i <= 2; ++i)
        for (int frame = 1; frame <= 3; ++frame)
            EXPECT_EQ(testsupport::ReadFile(StripFile(wxString::Format("%032d", i), frame)),
                      std::string("JPEG\0bytes", 10) + char('0' + i) + char('0' + frame));
}

// Whatever a target holds stays as it is, and nothing is added to it.
TEST_F(SharedCli, CopyNeverWritesIntoATargetThatHoldsAnything)
{
    const wxString first = SeedFile("first.db");
    {
        std::unique_ptr<Catalogue> server = Catalogue::Open(uri);
        ASSERT_TRUE(server->IsOpen()) << server->Problem();
        ASSERT_EQ(server->InsertIntoWatchRec(WatchRec{"/other/", "0", "0", "0"}), 0);
    }
    EXPECT_EQ(Reelshelf({"--catalogue", first, "--copy-catalogue", uri}), 1);
    EXPECT_TRUE(err.Contains("not empty")) << err;
    EXPECT_TRUE(Rows(uri).empty());

    // A file with rows, copied onto: the same.
    const wxString second = SeedFile("second.db");
    const MovieList before = Rows(second);
    EXPECT_EQ(Reelshelf({"--catalogue", first, "--copy-catalogue", second}), 1);
    EXPECT_TRUE(err.Contains("not empty")) << err;
    EXPECT_EQ(Rows(second).size(), before.size());

    // A file that is not a catalogue is left untouched.
    const wxString notes = root + "notes.txt";
    ASSERT_TRUE(testsupport::WriteFile(notes, "my notes\n"));
    EXPECT_EQ(Reelshelf({"--catalogue", first, "--copy-catalogue", notes}), 1);
    EXPECT_EQ(testsupport::ReadFile(notes), "my notes\n");
}

// --catalogue points a run at the server: watch folders go there, the file
// catalogue of this computer stays as it was.
TEST_F(SharedCli, CatalogueOptionRegistersOnTheServer)
{
    const wxString films = testsupport::MakeTempFolder("films");
    ASSERT_EQ(Reelshelf({"--catalogue", uri, "--add-watch", films}), 0) << err;
    std::unique_ptr<Catalogue> server = Catalogue::Open(uri);
    WatchList watches;
    server->SelectFromWatch(watches);
    ASSERT_EQ(watches.size(), 1u);
    EXPECT_EQ(watches[0].DIR, films + "/");
    // The same folder again is known there.
    EXPECT_EQ(Reelshelf({"--catalogue", uri, "--add-watch", films}), 1);
    const wxString local = DataFolder::Resolve() + "/Reelshelf.db";
    if (wxFileExists(local))
    {
        std::unique_ptr<Catalogue> file = Catalogue::Open(local);
        file->SelectFromWatch(watches);
        EXPECT_TRUE(watches.empty());
    }
}

TEST_F(SharedCli, UnreachableServerOrNewerSchemaExitsOneWithAMessage)
{
    const wxString gone = "postgresql://reelshelf@/none?host=" + testsupport::MakeTempFolder("nosrv");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Reelshelf({"--catalogue", gone, "--update"}), 1);
    EXPECT_TRUE(err.Contains("cannot be reached")) << err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    {
        std::unique_ptr<Catalogue> server = Catalogue::Open(uri);
        ASSERT_EQ(server->InsertIntoWatchRec(WatchRec{"/films/", "0", "0", "0"}), 0);
    }
    // A later version's schema.
    std::string why;
    ASSERT_TRUE(m_database->Exec("UPDATE SCHEMA_VERSION SET version = 99", &why)) << why;
    EXPECT_EQ(Reelshelf({"--catalogue", uri, "--add-watch", testsupport::MakeTempFolder("f")}), 1);
    EXPECT_TRUE(err.Contains("newer")) << err;
    std::unique_ptr<Catalogue> server = Catalogue::Open(uri);
    WatchList watches;
    server->SelectFromWatch(watches);
    EXPECT_EQ(watches.size(), 1u);
}

TEST_F(SharedCli, WrongUseOfTheCatalogueOptions)
{
    const struct
    {
        std::initializer_list<wxString> args;
    } wrong[] = {{{"--copy-catalogue", uri, "--update"}},
                 {{"--copy-catalogue", ""}},
                 {{"--catalogue", ""}},
                 {{"--catalogue", uri}},
                 {{"--copy-catalogue", uri, "/tmp"}}};
    for (const auto& c : wrong)
    {
        SCOPED_TRACE(wxJoin(wxArrayString(c.args.begin(), c.args.end()), ' '));
        EXPECT_EQ(Reelshelf(c.args), 2);
    }
    EXPECT_EQ(Reelshelf({"--help"}), 0);
    EXPECT_TRUE(out.Contains("--copy-catalogue")) << out;
    EXPECT_TRUE(out.Contains("--catalogue")) << out;
}
}
