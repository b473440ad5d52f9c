#include "DataFolder.h"
#include "DbAccessor.h"
#include "SettingsModel.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/wfstream.h>

#include <algorithm>
#include <clocale>
#include <memory>
#include <thread>

namespace
{
wxArrayString Exts(const char* csv)
{
    wxArrayString list;
    SettingsModel::CsvText2ExtArray(csv, list);
    return list;
}

// A file-backed store, as the program uses.
std::unique_ptr<wxFileConfig> Store(const wxString& file)
{
    return std::make_unique<wxFileConfig>("Reelshelf", "Quillbrook", file, wxString(),
                                          wxCONFIG_USE_LOCAL_FILE);
}
}

TEST(SettingsModel, CsvText2ExtArrayCleansTokens)
{
    struct Case { const char* text; int count; const char* list; };
    const Case cases[] = {
        {"AVI , Mp4,avi,,longext,3gpp2", 3, "avi,mp4,3gpp2"},
        {"", 0, ""},
        {",,, ,", 0, ""},
        {" mkv\t,\nogm\r\n", 2, "mkv,ogm"},
        {".avi,avi", 2, ".avi,avi"}, // a dot stays and matches no file
        {"abcde,abcdef", 1, "abcde"},
        {"JPG,jpg,Jpg", 1, "jpg"},
    };
    for (const Case& c : cases)
    {
        wxArrayString list;
        list.Add("stale");
        EXPECT_EQ(SettingsModel::CsvText2ExtArray(c.text, list), c.count) << c.text;
        EXPECT_EQ(SettingsModel::ExtArray2CsvText(list), c.list) << c.text;
    }
}

TEST(SettingsModel, ExtListsRoundTrip)
{
    const wxArrayString movies = Exts(SettingsModel::kDefaultMovieExtFilter);
    EXPECT_EQ(movies.size(), 33u);
    EXPECT_EQ(SettingsModel::ExtArray2CsvText(movies), SettingsModel::kDefaultMovieExtFilter);
    wxArrayString again;
    EXPECT_EQ(SettingsModel::CsvText2ExtArray(SettingsModel::ExtArray2CsvText(movies), again), 33);
    EXPECT_EQ(again, movies);
    EXPECT_EQ(SettingsModel::ExtArray2CsvText(wxArrayString()), "");
    EXPECT_TRUE(SettingsModel::IsExistInExtArray(movies, "mkv"));
    EXPECT_FALSE(SettingsModel::IsExistInExtArray(movies, "MKV"));
    EXPECT_FALSE(SettingsModel::IsExistInExtArray(movies, "mk"));
}

TEST(SettingsModel, MediaTypesAndPlayers)
{
    SettingsModel m;
    struct Case { const char* path; int type; const char* player; };
    const Case cases[] = {
        {"/v/a.MP4", 1, "smplayer"},
        {"/v/a.mkv", 1, "smplayer"},
        {"/v/b.JPG", 2, "xdg-open"},
        {"/v/readme", 0, ""},
        {"/v/notes.txt", 0, ""},
        {"/v.avi/readme", 0, ""},
        {"/v/trailing.", 0, ""},
        {"/v/archive.tar.avi", 1, "smplayer"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(m.GetMediaTypeFromPath(c.path), c.type) << c.path;
        EXPECT_EQ(m.GetMediaPlayerPath(c.path), c.player) << c.path;
    }

    // An extension in both filters is a movie.
    m.SetImageExtFilter(Exts("jpg,avi"));
    EXPECT_EQ(m.GetMediaTypeFromPath("/v/a.avi"), 1);
}

// Under a Turkish locale the C library's lower case of "AVI" is "avı": the
// extensions are compared in ASCII, the same in every locale.
TEST(SettingsModel, ExtensionsReadTheSameInATurkishLocale)
{
    ASSERT_TRUE(testsupport::UseLocale("tr_TR.UTF-8"));
    SettingsModel m;
    wxArrayString typed;
    const int count = SettingsModel::CsvText2ExtArray("AVI, Wmv,MKV", typed);
    const int movie = m.GetMediaTypeFromPath("/v/MOVIE.AVI");
    const int still = m.GetMediaTypeFromPath("/v/PIC.GIF");
    const wxString player = m.GetMediaPlayerPath("/v/MOVIE.AVI");
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(typed, Exts("avi,wmv,mkv"));
    EXPECT_EQ(movie, 1);
    EXPECT_EQ(still, 2);
    EXPECT_EQ(player, "smplayer");
}

TEST(SettingsModel, PlayerCascadePrefersHigherNumbers)
{
    SettingsModel m;
    m.SetPlayerPath(2, "p2");
    m.SetPlayerPath(3, "p3");
    m.SetPlayerPath(4, "p4");
    m.SetPlayerExt(2, Exts("mkv,avi,mp4"));
    m.SetPlayerExt(3, Exts("avi"));
    m.SetPlayerExt(4, Exts("MKV"));
    m.SetViewerPath(1, "v1");
    m.SetViewerPath(2, "v2");
    m.SetViewerPath(3, ""); // chosen for png but empty
    m.SetViewerExt(2, Exts("gif,png"));
    m.SetViewerExt(3, Exts("png"));
    struct Case { const char* path; const char* player; };
    const Case cases[] = {
        {"/v/a.mkv", "p4"}, {"/v/a.avi", "p3"}, {"/v/a.MP4", "p2"}, {"/v/a.mpg", "smplayer"},
        {"/v/a.gif", "v2"}, {"/v/a.png", ""},   {"/v/a.jpg", "v1"},  {"/v/a.txt", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.GetMediaPlayerPath(c.path), c.player) << c.path;
}

TEST(SettingsModel, DefaultThumbCountFollowsDisplayWidth)
{
    struct Case { int width; const char* count; };
    for (const Case& c : {Case{1024, "5"}, Case{1025, "7"}, Case{1280, "7"}, Case{800, "5"}, Case{0, "5"}})
    {
        SettingsModel m(c.width);
        EXPECT_EQ(m.GetDefaultThumbNum(), c.count) << c.width;
        EXPECT_EQ(m.GetThumbNum(), c.count) << c.width;
    }
}

TEST(SettingsModel, AbsentKeysTakeDefaults)
{
    DataFolder::Set(testsupport::Home() + "/Documents/Reelshelf");
    const wxString file = testsupport::MakeTempFolder("cfg") + "/Reelshelf.conf";
    auto store = Store(file);
    SettingsModel m(1280);
    m.ReadConfig(store.get());
    EXPECT_EQ(m.GetPlayerPath(1), "smplayer");
    EXPECT_EQ(m.GetPlayerPath(2), "gmplayer");
    EXPECT_EQ(m.GetPlayerPath(3), "");
    EXPECT_EQ(m.GetViewerPath(1), "xdg-open");
    EXPECT_TRUE(m.GetPlayerExt(2).empty());
    EXPECT_EQ(SettingsModel::ExtArray2CsvText(m.GetImageExtFilter()), "jpg,gif,png,bmp,jpeg");
    EXPECT_EQ(m.GetMovieExtFilter().size(), 33u);
    EXPECT_EQ(m.GetThumbWidth(), "80");
    EXPECT_EQ(m.GetThumbHeight(), "60");
    EXPECT_EQ(m.GetThumbNum(), "7");
    EXPECT_EQ(m.GetTextWidth(), "250");
    EXPECT_FALSE(m.GetManageImage());
    EXPECT_TRUE(m.GetUseViewCounter());
    EXPECT_EQ(m.GetSettingInfoDir(), DataFolder::Get());
    // The settings information folder is made, parents included.
    EXPECT_TRUE(wxFileName::DirExists(DataFolder::Get()));
}

TEST(SettingsModel, WriteReadRoundTripInKeyOrder)
{
    const wxString info = testsupport::MakeTempFolder("info") + wxString::FromUTF8("/it's é/deep");
    const wxString file = testsupport::MakeTempFolder("cfg") + "/Reelshelf.conf";
    {
        SettingsModel m(800);
        m.SetPlayerPath(1, "/opt/it's player/mpv");
        m.SetPlayerPath(4, "vlc");
        m.SetPlayerExt(4, Exts("MKV,ogm"));
        m.SetViewerPath(2, "eog");
        m.SetViewerExt(2, Exts("png"));
        m.SetMovieExtFilter(Exts("avi,mkv,ogm"));
        m.SetImageExtFilter(Exts("png"));
        m.SetSettingInfoDir(info);
        m.SetThumbWidth("160");
        m.SetThumbHeight("abc"); // written as set; reading brings it back to a number
        m.SetThumbNum("9");
        m.SetTextWidth("300");
        m.SetManageImage(true);
        m.SetUseViewCounter(false);
        auto store = Store(file);
        m.WriteConfig(store.get());
        store->Flush();
    }
    // Keys as stored, in the order written.
    const std::string text = testsupport::ReadFile(file);
    const char* keys[] = {"Player1Path=", "Player2Path=", "Player3Path=", "Player4Path=",
                          "Player2Ext=", "Player3Ext=", "Player4Ext=mkv,ogm", "MovieExtFilter=avi,mkv,ogm",
                          "Viewer1Path=", "Viewer2Path=eog", "Viewer3Path=", "Viewer4Path=",
                          "Viewer2Ext=png", "Viewer3Ext=", "Viewer4Ext=", "ImageExtFilter=png",
                          "SettingInfoDir=", "ThumbWidth=160", "ThumbHeight=abc", "ThumbNum=9",
                          "TextWidth=300", "ManageImage=1", "UseViewCounter=0"};
    size_t at = text.find("[config]");
    ASSERT_NE(at, std::string::npos) << text;
    for (const char* k : keys)
    {
        const size_t next = text.find(std::string("\n") + k, at);
        ASSERT_NE(next, std::string::npos) << k << "\n" << text;
        at = next + 1;
    }

    auto store = Store(file);
    SettingsModel r(1280);
    r.ReadConfig(store.get());
    EXPECT_EQ(r.GetPlayerPath(1), "/opt/it's player/mpv");
    EXPECT_EQ(r.GetPlayerPath(2), "gmplayer");
    EXPECT_EQ(r.GetPlayerPath(4), "vlc");
    EXPECT_EQ(SettingsModel::ExtArray2CsvText(r.GetPlayerExt(4)), "mkv,ogm");
    EXPECT_EQ(r.GetViewerPath(1), "xdg-open");
    EXPECT_EQ(r.GetViewerPath(2), "eog");
    EXPECT_EQ(SettingsModel::ExtArray2CsvText(r.GetViewerExt(2)), "png");
    EXPECT_EQ(SettingsModel::ExtArray2CsvText(r.GetMovieExtFilter()), "avi,mkv,ogm");
    EXPECT_EQ(r.GetSettingInfoDir(), info);
    EXPECT_TRUE(wxFileName::DirExists(info));
    EXPECT_EQ(r.GetThumbWidth(), "160");
    EXPECT_EQ(r.GetThumbHeight(), "60");
    EXPECT_EQ(r.GetThumbNum(), "9");
    EXPECT_EQ(r.GetTextWidth(), "300");
    EXPECT_TRUE(r.GetManageImage());
    EXPECT_FALSE(r.GetUseViewCounter());
    EXPECT_EQ(r.GetMediaPlayerPath("/m/x.MKV"), "vlc");
    EXPECT_EQ(r.GetMediaTypeFromPath("/m/x.mp4"), 0);
}

TEST(SettingsModel, StoredNumbersAreBroughtIntoRange)
{
    // A stored 100000 thumbnails froze the start and filled the disk.
    struct Case { const char* key; const char* stored; const char* read; };
    const Case cases[] = {
        {"ThumbNum", "100000", "50"},
        {"ThumbNum", "0", "1"},
        {"ThumbNum", "-3", "1"},
        {"ThumbNum", "50", "50"},
        {"ThumbNum", "seven", "7"}, // the display's default
        {"ThumbNum", "", "7"},
        {"ThumbNum", "99999999999999999999", "7"}, // beyond any integer: not a number
        {"ThumbWidth", "100000", "640"},
        {"ThumbWidth", "080", "080"}, // in range: kept as written
        {"ThumbWidth", "15", "16"},
        {"ThumbWidth", "12px", "80"},
        {"ThumbHeight", "0", "12"},
        {"ThumbHeight", "480", "480"},
        {"ThumbHeight", "481", "480"},
        {"TextWidth", "100000", "2000"},
        {"TextWidth", "-250", "50"},
        {"TextWidth", "1.5", "250"},
    };
    const wxString file = testsupport::MakeTempFolder("cfg") + "/Reelshelf.conf";
    for (const Case& c : cases)
    {
        auto store = Store(file);
        store->DeleteAll();
        store->Write(wxString("/config/") + c.key, wxString(c.stored));
        SettingsModel m(1280);
        m.ReadConfig(store.get());
        const wxString key = c.key;
        const wxString read = key == "ThumbNum"     ? m.GetThumbNum()
                              : key == "ThumbWidth"  ? m.GetThumbWidth()
                              : key == "ThumbHeight" ? m.GetThumbHeight()
                                                     : m.GetTextWidth();
        EXPECT_EQ(read, c.read) << c.key << "=" << c.stored;
    }
}

TEST(SettingsModel, StoredListsAreCleanedOnRead)
{
    const wxString file = testsupport::MakeTempFolder("cfg") + "/Reelshelf.conf";
    auto store = Store(file);
    store->Write("/config/Player2Ext", " AVI , Mp4,avi,,longext,3gpp2");
    store->Write("/config/ManageImage", 1L);
    SettingsModel m;
    m.ReadConfig(store.get());
    EXPECT_EQ(SettingsModel::ExtArray2CsvText(m.GetPlayerExt(2)), "avi,mp4,3gpp2");
    EXPECT_TRUE(m.GetManageImage());
}

TEST(SettingsModel, ThumbDirAndCatalogueCopy)
{
    const wxString info = testsupport::MakeTempFolder("info") + "/a/b";
    SettingsModel m;
    m.SetSettingInfoDir(info);
    EXPECT_EQ(m.GetThumbDir(), info + "/thum");
    EXPECT_TRUE(wxFileName::DirExists(info + "/thum"));

    const wxString tmpl = testsupport::ProgramDir() + "/nodata.db";
    ASSERT_TRUE(wxFileExists(tmpl));
    const wxString db = m.GetDbFilePath(tmpl);
    EXPECT_EQ(db, info + "/Reelshelf.db");
    ASSERT_TRUE(wxFileExists(db));
    EXPECT_EQ(testsupport::ReadFile(db), testsupport::ReadFile(tmpl));

    // A second call leaves the existing catalogue alone.
    ASSERT_TRUE(testsupport::WriteFile(db, "mine"));
    EXPECT_EQ(m.GetDbFilePath(tmpl), db);
    EXPECT_EQ(testsupport::ReadFile(db), "mine");

    // A missing template: the path still comes back, nothing is made.
    SettingsModel other;
    other.SetSettingInfoDir(testsupport::MakeTempFolder("other"));
    const wxString none = other.GetDbFilePath(testsupport::Home() + "/missing.db");
    EXPECT_FALSE(wxFileExists(none));
}

TEST(SettingsModel, FolderThatCannotBeMadeIsToldOnceWithoutErrorBoxes)
{
    // wx error boxes came at start and on every list refresh and job.
    struct RecordingLog : wxLog
    {
        int errors = 0;
        void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override
        {
            if (level <= wxLOG_Warning)
                ++errors;
        }
    };
    auto* log = new RecordingLog;
    wxLog* previous = wxLog::SetActiveTarget(log);

    const wxString file = testsupport::MakeTempFolder("cfg") + "/Reelshelf.conf";
    auto store = Store(file);
    store->Write("/config/SettingInfoDir", wxString("/proc/reelshelf-cannot/info"));
    SettingsModel m;
    m.ReadConfig(store.get());
    EXPECT_EQ(m.GetThumbDir(), "/proc/reelshelf-cannot/info/thum");
    m.GetThumbDir();
    m.GetDbFilePath(testsupport::ProgramDir() + "/nodata.db");
    wxLog::FlushActive();
    EXPECT_EQ(log->errors, 0);
    EXPECT_EQ(m.TakeFolderProblem(), "Cannot create the folder /proc/reelshelf-cannot/info.");
    m.GetThumbDir();
    EXPECT_EQ(m.TakeFolderProblem(), "");

    // A folder that can be made: nothing to tell.
    SettingsModel good;
    good.SetSettingInfoDir(testsupport::MakeTempFolder("info") + "/new");
    good.GetThumbDir();
    EXPECT_EQ(good.TakeFolderProblem(), "");

    wxLog::SetActiveTarget(previous);
    delete log;
}

TEST(SettingsModel, ResetViewCountsUsesTheCatalogue)
{
    SettingsModel m;
    EXPECT_EQ(m.ResetViewCounts(), -1);

    m.SetSettingInfoDir(testsupport::MakeTempFolder("info"));
    DbAccessor db(m.GetDbFilePath(testsupport::ProgramDir() + "/nodata.db"));
    MovieRec rec;
    rec.MOVIE_PATH = "/v/a.avi";
    rec.MOVIE_LENGTH = "95";
    rec.MOVIE_SIZE = "1";
    ASSERT_EQ(db.InsertIntoMovieRec(rec), 0);
    db.ViewCountUp(rec.MOVIE_PATH);
    db.UpdateViewDate(rec.MOVIE_PATH, "2010-03-05 21:07:09");

    m.SetDatabase(&db);
    EXPECT_EQ(m.GetDatabase(), &db);
    EXPECT_EQ(m.ResetViewCounts(), 0);
    ASSERT_TRUE(db.GetMovieByPath(rec.MOVIE_PATH, rec, false));
    EXPECT_EQ(rec.VIEW_COUNT, "0");
    EXPECT_EQ(rec.VIEW_DATE, "");
}

TEST(SettingsModel, FolderWatchingSwitchAndInterval)
{
    const wxString file = testsupport::MakeTempFolder("cfg") + "/Reelshelf.conf";
    SettingsModel m;
    {
        auto store = Store(file);
        m.ReadConfig(store.get());
    }
    EXPECT_TRUE(m.GetWatchFolders());
    EXPECT_EQ(m.GetWatchUpdateMinutes(), 30);

    m.SetWatchFolders(false);
    m.SetWatchUpdateMinutes(5);
    {
        auto store = Store(file);
        m.WriteConfig(store.get());
        store->Flush();
    }
    const std::string text = testsupport::ReadFile(file);
    EXPECT_NE(text.find("\nWatchFolders=0"), std::string::npos) << text;
    EXPECT_NE(text.find("\nWatchUpdateMinutes=5"), std::string::npos) << text;
    SettingsModel r;
    {
        auto store = Store(file);
        r.ReadConfig(store.get());
    }
    EXPECT_FALSE(r.GetWatchFolders());
    EXPECT_EQ(r.GetWatchUpdateMinutes(), 5);

    // An interval out of range is brought back into it, from the store too.
    const struct
    {
        long given, kept;
    } cases[] = {{0, 1}, {-7, 1}, {1, 1}, {1440, 1440}, {100000, 1440}};
    for (const auto& c : cases)
    {
        r.SetWatchUpdateMinutes(c.given);
        EXPECT_EQ(r.GetWatchUpdateMinutes(), c.kept) << c.given;
        auto store = Store(file);
        store->Write("/config/WatchUpdateMinutes", c.given);
        r.ReadConfig(store.get());
        EXPECT_EQ(r.GetWatchUpdateMinutes(), c.kept) << c.given;
    }
}

TEST(SettingsModel, JobsAtOnceDefaultsToTheCoresAndStaysWithinOneToEight)
{
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    EXPECT_EQ(SettingsModel().GetJobsAtOnce(), std::max(1, std::min(cores, 8)));
    const wxString file = testsupport::MakeTempFolder("jobs") + "/store";
    const struct
    {
        const char* stored;
        int read;
    } cases[] = {{"3", 3}, {"0", 1}, {"-4", 1}, {"99", 8}, {"100000000000", 8}, {"8", 8}};
    for (const auto& c : cases)
    {
        auto store = Store(file);
        store->Write("/config/JobsAtOnce", wxString(c.stored));
        SettingsModel model;
        model.ReadConfig(store.get());
        EXPECT_EQ(model.GetJobsAtOnce(), c.read) << c.stored;
        model.WriteConfig(store.get());
        long written = 0;
        store->Read("/config/JobsAtOnce", &written);
        EXPECT_EQ(written, c.read) << c.stored;
    }
}
