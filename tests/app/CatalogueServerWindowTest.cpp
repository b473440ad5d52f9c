// The window on a catalogue kept on a PostgreSQL server: chosen in the
// settings window, at start, with the server down, and alongside the command
// line of the same computer.
#include "AppFixture.h"

#include "Catalogue.h"
#include "ComputerId.h"
#include "PgServer.h"
#include "Registration.h"
#include "ServerUri.h"
#include "SettingsStore.h"
#include "frmconfig.h"

#include <wx/fileconf.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

namespace
{
// Fixture in which each test has a database of its own on a PostgreSQL server that the tests
// share. A test may seed the server, the file catalogue or both with different rows, so the list
// in the window tells which catalogue is in use. Expected addresses come from the server member,
// and the stored choice is read back from the settings store.
class CatalogueServerWindow : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The database must exist before its address can be parsed, and both are needed before a
        // test calls SeedServer or ServerUri.
        database = std::make_unique<pgtest::Database>();
        ASSERT_TRUE(database->Ok()) << "no PostgreSQL server for the tests: " << pgtest::Server::Get().Error();
        ASSERT_TRUE(catalogue::ParseServerUri(wxString::FromUTF8(database->Uri()), server));
        // The closing slash matters: movie paths are made by appending a file name directly to
        // films.
        films = testsupport::MakeTempFolder("server films") + "/";
    }
    void TearDown() override
    {
        // The window goes first, while the database it may be using still exists. A test may have
        // closed it already or never opened one.
        if (frame)
            Close();
        // Started before the reset below, so that the database is let go with its server running
        // and the next test finds the server up.
        pgtest::Server::Instance().Start(); // a test that stopped it
        database.reset();
        AppFixture::TearDown();
    }

    // Built anew from the member on each call, so a test that changes server.host also changes the
    // address it expects afterwards.
    wxString ServerUri() const { return catalogue::MakeServerUri(server); }

    // The server's catalogue with the watch folder films and two rows in it.
    void SeedServer()
    {
        std::unique_ptr<Catalogue> db = Catalogue::Open(ServerUri());
        ASSERT_TRUE(db->IsOpen()) << db->Problem();
        ASSERT_EQ(db->InsertIntoWatchRec(Watch(films)), 0);
        // Only rows are added. No such files are created in films, so what the window lists later
        // comes from the catalogue and not from the disk.
        ASSERT_EQ(db->InsertIntoMovieRec(Movie(films + "on the server.mkv")), 0);
        ASSERT_EQ(db->InsertIntoMovieRec(Movie(films + "shared.mp4")), 0);
    }

    // Opens the store afresh instead of asking the window's model, so it shows what another
    // process would read. An empty string means the choice is this computer.
    static wxString StoredChoice()
    {
        std::unique_ptr<wxFileConfig> store = SettingsStore::Open();
        return SettingsModel::ChosenServerUri(store.get());
    }

    // What a person does in the settings window's Catalogue page, then Apply.
    void ApplyInSettings(bool onServer)
    {
        frmConfig* settings = frame->GetSettings();
        auto* choice = wxDynamicCast(
            settings->FindWindow(onServer ? frmConfig::ID_CATALOGUE_SERVER : frmConfig::ID_CATALOGUE_LOCAL),
            wxRadioButton);
        ASSERT_TRUE(choice);
        // SetValue sends no event, so the radio button's event is sent by hand. It has to come
        // before the boxes are filled, because they are expected to be enabled by then.
        choice->SetValue(true);
        wxCommandEvent picked(wxEVT_RADIOBUTTON, choice->GetId());
        picked.SetEventObject(choice);
        choice->GetEventHandler()->ProcessEvent(picked);
        if (onServer)
        {
            const std::pair<int, wxString> boxes[] = {{frmConfig::ID_SERVER_HOST, server.host},
                                                      {frmConfig::ID_SERVER_PORT, server.port},
                                                      {frmConfig::ID_SERVER_DATABASE, server.database},
                                                      {frmConfig::ID_SERVER_USER, server.user}};
            for (const auto& box : boxes)
            {
                auto* text = wxDynamicCast(settings->FindWindow(box.first), wxTextCtrl);
                ASSERT_TRUE(text && text->IsEnabled());
                // ChangeValue sets the text without sending a text event; the values are taken up
                // by the Apply below.
                text->ChangeValue(box.second);
            }
        }
        wxCommandEvent apply(wxEVT_BUTTON, wxID_APPLY);
        apply.SetEventObject(settings->FindWindow(wxID_APPLY));
        settings->GetEventHandler()->ProcessEvent(apply);
        // Lets events that Apply left pending run before the test looks at the list, the status or
        // the messages.
        Yield();
    }

    wxString Status() const { return frame->m_statusBar->GetStatusText(); }

    std::unique_ptr<pgtest::Database> database;
    catalogue::ServerAddress server;
    wxString films;
};

wxArrayString One(const wxString& path)
{
    return wxArrayString(1, &path);
}

// Takes its list by value, so the caller's stays as it was. Used where the order of the rows is
// not what is being tested.
wxArrayString Sorted(wxArrayString list)
{
    list.Sort();
    return list;
}
}

TEST_F(CatalogueServerWindow, ChosenInTheSettingsTheWindowListsTheServersRows)
{
    SeedServer();
    // This computer's own catalogue has the same folder with a row of its own.
    {
        std::unique_ptr<DbAccessor> local = SeedCatalogue();
        ASSERT_EQ(local->InsertIntoWatchRec(Watch(films)), 0);
        ASSERT_EQ(local->InsertIntoMovieRec(Movie(films + "only here.avi")), 0);
    }
    Open();
    SelectTree(films);
    EXPECT_EQ(Shown(), One(films + "only here.avi"));

    // The tree is not selected again after this: the switch itself must refresh the list for the
    // folder already open.
    ApplyInSettings(true);
    EXPECT_TRUE(messages.empty()) << wxJoin(messages, '\n');
    EXPECT_EQ(frame->GetDb()->GetPath(), ServerUri());
    EXPECT_TRUE(frame->GetDb()->IsOpen());
    // Written in sorted order, "on" before "shared", to match Sorted.
    const wxString serverRows[] = {films + "on the server.mkv", films + "shared.mp4"};
    EXPECT_EQ(Sorted(Shown()), wxArrayString(2, serverRows));
    // Kept at once, so that the command line uses the same catalogue.
    EXPECT_EQ(StoredChoice(), ServerUri());

    // A command-line update on this computer while the window is open on
    // the server: no lock keeps them apart, and it writes to the server.
    const wxString more = testsupport::MakeTempFolder("more films") + "/";
    wxArrayString out, err;
    // A separate process that is given no catalogue on its command line, so it can find the server
    // only through the choice stored above.
    EXPECT_EQ(testsupport::Run(testsupport::Argv({testsupport::ProgramDir() + "/Reelshelf", "--add-watch", more}),
                               &out, &err),
              0)
        << wxJoin(err, '\n');
    {
        std::unique_ptr<Catalogue> db = Catalogue::Open(ServerUri());
        EXPECT_EQ(db->ExistsWatchFolder(more, false), 1);
    }

    // Back to this computer: its own row again, and the store says so.
    ApplyInSettings(false);
    EXPECT_TRUE(messages.empty()) << wxJoin(messages, '\n');
    EXPECT_EQ(frame->GetDb()->GetPath(), CatalogueFile());
    // The row in the file catalogue has to come through the stay on the server unchanged.
    EXPECT_EQ(Shown(), One(films + "only here.avi"));
    EXPECT_EQ(StoredChoice(), "");
}

TEST_F(CatalogueServerWindow, StartsOnTheServerTheSettingsName)
{
    SeedServer();
    ChooseServerInStore(server);
    Open();
    EXPECT_TRUE(messages.empty()) << wxJoin(messages, '\n');
    EXPECT_EQ(frame->GetDb()->GetPath(), ServerUri());
    // No file catalogue is made for a computer that uses a server.
    EXPECT_FALSE(wxFileExists(CatalogueFile()));
    SelectTree(films);
    EXPECT_EQ(Shown().size(), 2u);
}

TEST_F(CatalogueServerWindow, AServerThatIsDownAtStartIsToldAndTheWindowOpens)
{
    SeedServer();
    ChooseServerInStore(server);
    // Stopped after seeding, which needs the server, and before Open, so that the very first
    // connection fails.
    pgtest::Server::Instance().Stop();
    answer = wxOK;
    Open();
    ASSERT_TRUE(frame->IsShown());
    // Exactly one message: the failure is told once, not again by each part of the window that
    // asks for rows.
    ASSERT_EQ(messages.size(), 1u) << wxJoin(messages, '\n');
    EXPECT_TRUE(messages[0].StartsWith("Error: ")) << messages[0];
    EXPECT_NE(messages[0].Find("cannot be reached"), wxNOT_FOUND) << messages[0];
    EXPECT_NE(Status().Find("cannot be reached"), wxNOT_FOUND) << Status();
    EXPECT_FALSE(frame->GetDb()->IsOpen());
    // The settings keep the server: nothing was switched behind the user's back.
    EXPECT_EQ(frame->GetSettings()->Model().GetServerUri(), ServerUri());
    EXPECT_FALSE(wxFileExists(CatalogueFile()));

    // The server is back: the next try opens it and lists its rows.
    ASSERT_TRUE(pgtest::Server::Instance().Start());
    messages.clear();
    // The same window tries again, without a restart and without a new choice in the settings.
    EXPECT_TRUE(frame->EnsureCatalogue());
    EXPECT_TRUE(messages.empty()) << wxJoin(messages, '\n');
    SelectTree(films);
    EXPECT_EQ(Shown().size(), 2u);
    Close();
    // Read after Close, so that it also catches a choice lost when the window saves its settings
    // on closing.
    EXPECT_EQ(StoredChoice(), ServerUri());
}

TEST_F(CatalogueServerWindow, AServerThatCannotBeReachedWhenChosenKeepsTheChoice)
{
    Open();
    // PostgreSQL clients take a host that begins with a slash as the folder of a Unix socket. This
    // one is new and empty, so connecting fails without any name lookup or network wait.
    server.host = testsupport::MakeTempFolder("no server here");
    ApplyInSettings(true);
    ASSERT_EQ(messages.size(), 1u) << wxJoin(messages, '\n');
    EXPECT_NE(messages[0].Find("cannot be reached"), wxNOT_FOUND) << messages[0];
    // ServerUri now has the changed host: the window stays on the address that failed and does not
    // fall back to the file.
    EXPECT_EQ(frame->GetDb()->GetPath(), ServerUri());
    EXPECT_FALSE(frame->GetDb()->IsOpen());
    EXPECT_NE(Status().Find("cannot be reached"), wxNOT_FOUND) << Status();
    EXPECT_EQ(StoredChoice(), ServerUri());
    EXPECT_TRUE(Shown().empty());
}

TEST_F(CatalogueServerWindow, NoMoveDuringARun)
{
    SeedServer();
    const wxString clips = testsupport::MakeTempFolder("clips") + "/";
    ASSERT_TRUE(testsupport::MakeClip(clips + "a.avi", 3.0, 160, 120, true));
    {
        std::unique_ptr<DbAccessor> local = SeedCatalogue();
        ASSERT_EQ(local->InsertIntoWatchRec(Watch(clips)), 0);
    }
    Open();
    StartRunNow();
    ASSERT_TRUE(frame->IsThumbRunActive());
    answer = wxOK;
    ApplyInSettings(true);
    ASSERT_EQ(messages.size(), 1u) << wxJoin(messages, '\n');
    EXPECT_NE(messages[0].Find("cannot be changed while"), wxNOT_FOUND) << messages[0];
    EXPECT_EQ(frame->GetDb()->GetPath(), CatalogueFile());
    EXPECT_EQ(frame->GetSettings()->Model().GetCatalogueStore(), SettingsModel::CatalogueStore::ThisComputer);
    EXPECT_TRUE(wxDynamicCast(frame->GetSettings()->FindWindow(frmConfig::ID_CATALOGUE_LOCAL), wxRadioButton)
                    ->GetValue());
    EXPECT_EQ(StoredChoice(), "");

    // Once the run is over the same choice goes through.
    ASSERT_TRUE(RunUntil([this] { return !frame->IsThumbRunActive(); }, 120000));
    messages.clear();
    ApplyInSettings(true);
    EXPECT_TRUE(messages.empty()) << wxJoin(messages, '\n');
    EXPECT_EQ(frame->GetDb()->GetPath(), ServerUri());
    SelectTree(films);
    EXPECT_EQ(Shown().size(), 2u);
}

TEST_F(CatalogueServerWindow, TheCommandLineUsesTheSettingsChoiceUnlessToldOtherwise)
{
    SeedServer();
    // The returned connection is dropped at once; only the file it leaves is wanted.
    SeedCatalogue(); // this computer's file, for --catalogue
    ChooseServerInStore(server);
    const wxString program = testsupport::ProgramDir() + "/Reelshelf";
    const wxString toServer = testsupport::MakeTempFolder("to server") + "/";
    const wxString toFile = testsupport::MakeTempFolder("to file") + "/";
    struct Case
    {
        wxArrayString args;
        int rc;
        // onServer also picks which folder the case looks for: true means toServer, false means
        // toFile.
        bool onServer;
        bool inFile;
    };
    const Case cases[] = {
        {testsupport::Argv({program, "--add-watch", toServer}), 0, true, false},
        {testsupport::Argv({program, "--catalogue", CatalogueFile(), "--add-watch", toFile}), 0, false, true},
    };
    for (const Case& c : cases)
    {
        wxArrayString out, err;
        EXPECT_EQ(testsupport::Run(c.args, &out, &err), c.rc) << wxJoin(c.args, ' ') << "\n" << wxJoin(err, '\n');
        const wxString added = c.onServer ? toServer : toFile;
        // This local hides the fixture's address of the same name inside the loop; ServerUri()
        // still reads the member.
        std::unique_ptr<Catalogue> server = Catalogue::Open(ServerUri());
        std::unique_ptr<Catalogue> file = Catalogue::Open(CatalogueFile());
        // Both catalogues are asked in each case, so a folder written to the wrong one, or to
        // both, fails the test.
        EXPECT_EQ(server->ExistsWatchFolder(added, false) == 1, c.onServer) << wxJoin(c.args, ' ');
        EXPECT_EQ(file->ExistsWatchFolder(added, false) == 1, c.inFile) << wxJoin(c.args, ' ');
    }

    // The server the settings name is down: exit status 1 with the reason.
    pgtest::Server::Instance().Stop();
    wxArrayString out, err;
    EXPECT_EQ(testsupport::Run(testsupport::Argv({program, "--update"}), &out, &err), 1);
    EXPECT_NE(wxJoin(err, '\n').Find("cannot be reached"), wxNOT_FOUND) << wxJoin(err, '\n');
}

TEST_F(CatalogueServerWindow, TheWindowShowsTheServersRowsAsThisComputerSpellsThem)
{
    // Another computer registered the share as /srv/nas/films/; here it is films.
    const wxString shared = "/srv/nas/films/";
    {
        // Opened without a computer id, to store the path just as the other computer spells it.
        std::unique_ptr<Catalogue> db = Catalogue::Open(ServerUri());
        ASSERT_EQ(db->InsertIntoWatchRec(Watch(shared)), 0);
        ASSERT_EQ(db->InsertIntoMovieRec(Movie(shared + "seen everywhere.mkv")), 0);
    }
    ChooseServerInStore(server);
    {
        std::unique_ptr<wxFileConfig> store = SettingsStore::Open();
        // With this computer's id the mapping is recorded for it, so the window, started later
        // from the same store, can apply it.
        std::unique_ptr<Catalogue> db = Catalogue::Open(ServerUri(), ComputerId::Get(store.get()));
        const registration::MapResult mapped = registration::MapFolder(*db, films, shared);
        ASSERT_EQ(mapped.outcome, registration::MapOutcome::Mapped) << registration::Message(mapped);
    }
    Open();
    EXPECT_TRUE(messages.empty()) << wxJoin(messages, '\n');
    SelectTree(films);
    // The stored row is /srv/nas/films/seen everywhere.mkv; its shared prefix is exchanged for
    // films and the file name stays.
    EXPECT_EQ(Shown(), One(films + "seen everywhere.mkv"));
}
