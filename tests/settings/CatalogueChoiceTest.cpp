// Where the catalogue is: this computer's file or a database on a server,
// kept in the settings store without a password, and the URI built from
// what the user typed reaching the server as typed.
#include "Catalogue.h"
#include "PgServer.h"
#include "ServerUri.h"
#include "SettingsModel.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <wx/fileconf.h>

#include <memory>
#include <ostream>

using catalogue::ServerAddress;

inline void PrintTo(const wxString& s, std::ostream* os)
{
    *os << '"' << s.utf8_string() << '"';
}

namespace
{
std::unique_ptr<wxFileConfig> Store(const wxString& file)
{
    return std::make_unique<wxFileConfig>("Reelshelf", "Quillbrook", file, wxString(), wxCONFIG_USE_LOCAL_FILE);
}

wxString U(const char* utf8)
{
    return wxString::FromUTF8(utf8);
}

std::string Describe(const ServerAddress& a)
{
    return "host[" + a.host.utf8_string() + "] port[" + a.port.utf8_string() + "] db[" + a.database.utf8_string() +
           "] user[" + a.user.utf8_string() + "]";
}

// The first value of sql, asked through libpq's keywords (no URI involved).
std::string AskByKeywords(const ServerAddress& a, const char* sql)
{
    const std::string host = a.host.utf8_string(), db = a.database.utf8_string(), user = a.user.utf8_string();
    const char* keys[] = {"host", "dbname", "user", nullptr};
    const char* values[] = {host.c_str(), db.c_str(), user.c_str(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    std::string out = "NO CONNECTION";
    if (PQstatus(conn) == CONNECTION_OK)
    {
        PGresult* res = PQexec(conn, sql);
        out = PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) > 0 ? PQgetvalue(res, 0, 0)
                                                                            : PQresultErrorMessage(res);
        PQclear(res);
    }
    PQfinish(conn);
    return out;
}

// An SQL identifier in double quotes.
std::string Quoted(const wxString& name)
{
    std::string out = "\"";
    for (char c : name.utf8_string())
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}
}

TEST(CatalogueChoice, EveryTypedPartComesBackFromLibpqAsTyped)
{
    struct Case
    {
        const char* host;
        const char* port;
        const char* database;
        const char* user;
        const char* uri; // the URI expected, when it is worth spelling out
    };
    const Case cases[] = {
        {"db.example.org", "5432", "reelshelf", "anna", "postgresql://anna@db.example.org:5432/reelshelf"},
        {"nas", "", "films & series", "anna@home", "postgresql://anna%40home@nas/films%20%26%20series"},
        {"nas", "", "a/b?c#d", "x/y:z", "postgresql://x%2Fy%3Az@nas/a%2Fb%3Fc%23d"},
        {"nas", "", "  spaced  ", " anna ", nullptr},
        {"nas", "", "100%25 real", "p+q", nullptr}, // an escape-like text and a plus stay what they are
        {"nas", "", "Filmothèque", "Zoë", "postgresql://Zoë@nas/Filmothèque"},
        {"nas", "", "映画", "ユーザー", nullptr},
        {"/run/postgresql", "", "films", "anna", "postgresql://anna@%2Frun%2Fpostgresql/films"},
        {"/tmp/with space/sock", "6543", "films", "", nullptr},
        {"::1", "5433", "films", "anna", nullptr},
        {"192.168.1.20", "", "films", "", "postgresql://192.168.1.20/films"},
        {"", "", "", "", "postgresql:///"},
        {"", "5433", "films", "", nullptr},
        {"nas", "", "it's \"quoted\" \\ here", "o'brien", nullptr},
    };
    for (const Case& c : cases)
    {
        const ServerAddress typed{U(c.host), U(c.port), U(c.database), U(c.user)};
        const wxString uri = catalogue::MakeServerUri(typed);
        EXPECT_TRUE(Catalogue::IsServerUri(uri)) << uri;
        if (c.uri)
            EXPECT_EQ(uri, U(c.uri)) << Describe(typed);
        ServerAddress read;
        wxString password, error;
        ASSERT_TRUE(catalogue::ParseServerUri(uri, read, &password, &error)) << uri << ": " << error;
        EXPECT_EQ(Describe(read), Describe(typed)) << uri;
        EXPECT_TRUE(password.empty()) << uri;
    }
}

TEST(CatalogueChoice, PortTexts)
{
    struct Case
    {
        const char* text;
        bool port;
    };
    const Case cases[] = {
        {"", true},    {"5432", true},   {"1", true},   {"65535", true}, {"0", false},
        {"65536", false}, {"05432", false}, {"-1", false}, {"+5432", false}, {" 5432", false},
        {"54 32", false}, {"abc", false}, {"99999999999", false}, {"5432 ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(catalogue::IsPortText(c.text), c.port) << c.text;
}

TEST(CatalogueChoice, ThisComputerUnlessTheStoreSaysOtherwise)
{
    const wxString file = testsupport::MakeTempFolder("cfg") + "/Reelshelf.conf";
    auto store = Store(file);
    SettingsModel m;
    m.SetCatalogueStore(SettingsModel::CatalogueStore::Server);
    m.SetServer(ServerAddress{"nas", "", "films", "anna"});
    m.ReadConfig(store.get());
    EXPECT_EQ(m.GetCatalogueStore(), SettingsModel::CatalogueStore::ThisComputer);
    EXPECT_EQ(Describe(m.GetServer()), Describe(ServerAddress()));
    EXPECT_EQ(m.GetServerUri(), "");
    EXPECT_EQ(SettingsModel::ChosenServerUri(store.get()), "");
    EXPECT_EQ(SettingsModel::ChosenServerUri(nullptr), "");
}

TEST(CatalogueChoice, ChoiceAndServerRoundTripThroughTheStore)
{
    const wxString file = testsupport::MakeTempFolder("cfg") + "/Reelshelf.conf";
    const ServerAddress server{U("/srv/pg sock"), "5433", U("Filmothèque/2024"), U("anna@home")};
    {
        SettingsModel m;
        m.SetCatalogueStore(SettingsModel::CatalogueStore::Server);
        m.SetServer(server);
        auto store = Store(file);
        m.WriteConfig(store.get());
        store->Flush();
    }
    const std::string text = testsupport::ReadFile(file);
    for (const char* line : {"CatalogueOnServer=1", "CatalogueServerPort=5433"})
        EXPECT_NE(text.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("assword"), std::string::npos) << text;

    auto store = Store(file);
    SettingsModel r;
    r.ReadConfig(store.get());
    EXPECT_EQ(r.GetCatalogueStore(), SettingsModel::CatalogueStore::Server);
    EXPECT_EQ(Describe(r.GetServer()), Describe(server));
    EXPECT_EQ(r.GetServerUri(), catalogue::MakeServerUri(server));
    EXPECT_EQ(SettingsModel::ChosenServerUri(store.get()), r.GetServerUri());

    // Back to this computer: the server's boxes stay for a later switch,
    // but nothing opens it.
    r.SetCatalogueStore(SettingsModel::CatalogueStore::ThisComputer);
    r.WriteConfig(store.get());
    store->Flush();
    EXPECT_EQ(r.GetServerUri(), "");
    EXPECT_EQ(SettingsModel::ChosenServerUri(store.get()), "");
    SettingsModel again;
    again.ReadConfig(Store(file).get());
    EXPECT_EQ(again.GetCatalogueStore(), SettingsModel::CatalogueStore::ThisComputer);
    EXPECT_EQ(Describe(again.GetServer()), Describe(server));
}

TEST(CatalogueChoice, APastedUriLeavesItsPasswordBehind)
{
    struct Case
    {
        const char* uri;
        bool read;
        bool hadPassword;
        ServerAddress parts;
    };
    const Case cases[] = {
        {"postgresql://anna:s3cret@nas:5433/films", true, true, {"nas", "5433", "films", "anna"}},
        {"postgres://anna@nas/films?password=s3cret", true, true, {"nas", "", "films", "anna"}},
        {"postgresql://an%40na:p%40ss@nas/fil%2Fms", true, true, {"nas", "", "fil/ms", "an@na"}},
        {"host=nas dbname='my films' user=anna password='it\\'s'", true, true, {"nas", "", "my films", "anna"}},
        {"postgresql:///films?host=/run/postgresql", true, false, {"/run/postgresql", "", "films", ""}},
        {"postgresql://nas/films", true, false, {"nas", "", "films", ""}},
        {"postgresql://[::1/films", false, false, {"kept", "", "as", "before"}},
        {"host='unterminated", false, false, {"kept", "", "as", "before"}},
        {"postgresql://nas/films?nosuchoption=1", false, false, {"kept", "", "as", "before"}},
    };
    for (const Case& c : cases)
    {
        SettingsModel m;
        m.SetCatalogueStore(SettingsModel::CatalogueStore::Server);
        m.SetServer(ServerAddress{"kept", "", "as", "before"});
        bool dropped = !c.hadPassword;
        wxString error;
        EXPECT_EQ(m.SetServerFromUri(c.uri, &dropped, &error), c.read) << c.uri;
        EXPECT_EQ(error.empty(), c.read) << c.uri << ": " << error;
        if (c.read)
            EXPECT_EQ(dropped, c.hadPassword) << c.uri;
        EXPECT_EQ(Describe(m.GetServer()), Describe(c.parts)) << c.uri;
        EXPECT_EQ(m.GetServerUri().Find("s3cret"), wxNOT_FOUND) << c.uri;

        const wxString file = testsupport::MakeTempFolder("cfg") + "/Reelshelf.conf";
        auto store = Store(file);
        m.WriteConfig(store.get());
        store->Flush();
        const std::string text = testsupport::ReadFile(file);
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
        EXPECT_EQ(text.find("it\\'s"), std::string::npos) << text;
        EXPECT_EQ(text.find("assword"), std::string::npos) << text;
    }
}

// The names a person may give a role and a database, as typed in the
// settings window, reach the real server: the catalogue opens there.
TEST(CatalogueChoice, OddNamesReachTheServerAsTyped)
{
    pgtest::Server& server = pgtest::Server::Get();
    ASSERT_TRUE(server.Running()) << server.Error();
    ServerAddress socket;
    ASSERT_TRUE(catalogue::ParseServerUri(server.Uri("postgres"), socket));
    ASSERT_FALSE(socket.host.empty());

    struct Case
    {
        const char* user;
        const char* database;
        const char* port;
    };
    const Case cases[] = {
        {"anna@home", "films/2024 ?#&", ""},
        {"Zoë 映画", "Filmothèque", "5432"},
        {"o'brien \"x\" %41", "100% real", ""},
    };
    for (const Case& c : cases)
    {
        const ServerAddress typed{socket.host, U(c.port), U(c.database), U(c.user)};
        std::string error;
        ASSERT_TRUE(server.Exec("CREATE ROLE " + Quoted(typed.user) + " LOGIN", &error)) << error;
        ASSERT_TRUE(server.Exec("CREATE DATABASE " + Quoted(typed.database) + " OWNER " + Quoted(typed.user), &error))
            << error;
        SettingsModel m;
        m.SetCatalogueStore(SettingsModel::CatalogueStore::Server);
        m.SetServer(typed);
        {
            std::unique_ptr<Catalogue> db = Catalogue::Open(m.GetServerUri());
            EXPECT_TRUE(db->IsOpen()) << m.GetServerUri() << ": " << db->Problem();
            EXPECT_EQ(db->GetPath(), m.GetServerUri());
            WatchRec w;
            w.DIR = "/films/";
            w.AUTO = w.WATCH = w.SUB = "0";
            EXPECT_EQ(db->InsertIntoWatchRec(w), 0);
        }
        // The schema and the row went into the database named, as the role
        // named: asked by keywords, without any URI.
        EXPECT_EQ(AskByKeywords(typed, "SELECT tableowner || ' ' || (SELECT dir FROM watch) FROM pg_tables "
                                       "WHERE tablename = 'watch'"),
                  typed.user.utf8_string() + " /films/");
        EXPECT_TRUE(server.Exec("DROP DATABASE " + Quoted(typed.database) + " WITH (FORCE)", &error)) << error;
        EXPECT_TRUE(server.Exec("DROP ROLE " + Quoted(typed.user), &error)) << error;
    }
}
