// What real disks hold, taken through the whole program: awkward names,
// broken and unreadable files, a folder that vanishes mid-scan and a
// symbolic-link loop go through the scan, the thumbnails, the list, playback
// and the album without a crash, a hang, a wrong file or a lost score.
#include "AppFixture.h"
#include "BrowserTabDataManager.h"
#include "DataRecordParser.h"
#include "TextFile.h"
#include "VideoInfoProcess.h"
#include "frmconfig.h"

#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/htmllbox.h>
#include <wx/image.h>
#include <wx/regex.h>
#include <wx/timer.h>

#include <cstdio>
#include <fcntl.h>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class BadInput : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        db = SeedCatalogue();
        root = testsupport::MakeTempFolder("lib");
        v = root + "/v/";
        wxFileName::Mkdir(v, 0777, wxPATH_MKDIR_FULL);

        // A player that records how it was started, and a desktop opener.
        bin = testsupport::MakeTempFolder("bin") + "/";
        played = bin + "played.txt";
        Stub("mpv", played);
        Stub("xdg-open", bin + "opened.txt");
        wxString path;
        wxGetEnv("PATH", &path);
        wxSetEnv("PATH", bin + ":" + path);
        wxFileConfig config("Reelshelf", "Quillbrook");
        config.Write("config/Player1Path", bin + "mpv");
        config.Write("config/ThumbNum", "3");
    }
    void TearDown() override
    {
        if (frame && frame->IsThumbRunActive())
        {
            Command(wxEVT_BUTTON, ID_BUTTON_STOP);
            RunUntil([this] { return !frame->IsThumbRunActive(); }, 10000);
        }
        db.reset();
        AppFixture::TearDown();
    }
    void Stub(const wxString& name, const wxString& record)
    {
        // The record appears whole (a waiting test may read it at once).
        const std::string rec = std::string(record.utf8_str());
        testsupport::WriteFile(bin + name, "#!/bin/sh\n{ cat '" + rec + "' 2>/dev/null; printf '%s\\n' \"$@\"; } > '" +
                                               rec + ".$$' && mv '" + rec + ".$$' '" + rec + "'\n");
        chmod((bin + name).fn_str(), 0755);
    }

    void OpenWatching()
    {
        db.reset(); // the window opens its own
        Open();
        frame->SetStatusListener([this](const wxString& s) { statuses.Add(s); });
    }
    // Presses "Create Thumbnail" and waits, bounded, for the run to end.
    void ScanAndWait(int timeoutMs = 180000)
    {
        Command(wxEVT_BUTTON, ID_BUTTON_CREATE_THUMBNAIL);
        ASSERT_TRUE(RunUntil([this] { return !frame->IsThumbRunActive(); }, timeoutMs)) << StatusText();
        EXPECT_TRUE(StatusText().StartsWith(_("Completed"))) << StatusText();
        EXPECT_FALSE(frame->m_stopButton->IsEnabled());
        if (getenv("BAD_DUMP"))
            for (const wxString& st : statuses)
                std::cerr << "STATUS " << st << "\n";
    }

    void AddWatch(const wxString& dir, const wxString& sub = "0")
    {
        DbAccessor d(CatalogueFile());
        WatchRec w = Watch(dir);
        w.SUB = sub;
        ASSERT_EQ(d.InsertIntoWatchRec(w), 0);
    }
    // Clips of different lengths differ in content, so their ids differ too.
    static void Clip(const wxString& path, double seconds)
    {
        ASSERT_TRUE(testsupport::MakeClip(path, seconds, 160, 120, false)) << path;
    }
    // A row with a score, a comment and a play count stored before any scan.
    void SeedKept(const wxString& path, const wxString& id, const wxString& comment)
    {
        MovieRec m = Movie(path, "2024-01-01 10:00:00", "2");
        m.MOVIE_NAME = id;
        ASSERT_EQ(db->InsertIntoMovieRec(m), 0);
        db->ScoreUpMovie(path);
        db->ScoreUpMovie(path);
        db->ScoreUpMovie(path);
        db->ViewCountUp(path);
        db->UpdateMovieComment(path, comment);
    }
    void ExpectKept(const wxString& path, const wxString& comment, const wxString& views = "1")
    {
        MovieRec rec;
        ASSERT_TRUE(frame->GetDb()->GetMovieByPath(path, rec, true)) << path;
        EXPECT_EQ(rec.SCORE, "3") << path;
        EXPECT_EQ(rec.COMMENT1, comment) << path;
        EXPECT_EQ(rec.VIEW_COUNT, views) << path;
    }

    wxString StatusText() const { return frame->m_statusBar->GetStatusText(); }
    bool Row(const wxString& path, MovieRec& rec) { return frame->GetDb()->GetMovieByPath(path, rec, true); }
    wxString StyleFolder() const
    {
        const DataRecordParser::Style& s = DataRecordParser::m_style_movie;
        return wxString::Format("%s/%dx%dx%d/", frame->GetSettings()->Model().GetThumbDir(), s.width, s.height,
                                s.count);
    }
    wxString Thumb(const wxString& id, int n) const { return StyleFolder() + wxString::Format("%s_%02d.jpg", id, n); }
    int Said(const wxString& text) const
    {
        int n = 0;
        for (const wxString& s : statuses)
            n += s.Contains(text) ? 1 : 0;
        return n;
    }
    static wxString CannotProbe(const wxString& path)
    {
        return wxString::Format(_("Cannot get media information. %s\n"), path).Trim(true);
    }
    wxString Failed(const wxString& path) const
    {
        return wxString::Format(_("%s's thumbnail image create failed."), path);
    }

    wxSimpleHtmlListBox* Page()
    {
        return frame->GetTabs()->GetBrowserTabPage(frame->GetTabs()->GetActiveBrowserTabId());
    }
    wxArrayString Shown()
    {
        BrowserTabDataItem* item = frame->GetTabs()->GetBrowserTabDataItem(frame->GetTabs()->GetActiveBrowserTabId());
        return item ? item->GetMoviePathStrings() : wxArrayString();
    }
    void OpenFolder(const wxString& dir)
    {
        frame->m_dirCtrl->SetPath(dir);
        Yield();
    }
    int RowOf(const wxString& path)
    {
        const wxArrayString shown = Shown();
        return shown.Index(path);
    }
    void SelectRow(int row)
    {
        wxSimpleHtmlListBox* page = Page();
        page->SetSelection(row);
        wxCommandEvent e(wxEVT_LISTBOX, page->GetId());
        e.SetEventObject(page);
        e.SetInt(row);
        page->GetEventHandler()->ProcessEvent(e);
        Yield();
    }
    // Every picture a row's strip links to is a real file.
    void ExpectStripResolves(int row)
    {
        wxString html = Page()->GetString(row);
        wxRegEx src("SRC=\"([^\"]*)\"");
        int images = 0;
        while (src.Matches(html))
        {
            const wxString link = src.GetMatch(html, 1);
            const wxString file = wxFileName::URLToFileName(link).GetFullPath();
            EXPECT_TRUE(wxFileExists(file)) << link;
            size_t start, len;
            src.GetMatch(&start, &len, 0);
            html = html.Mid(start + len);
            ++images;
        }
        EXPECT_GT(images, 0) << "row " << row;
    }

    std::unique_ptr<DbAccessor> db;
    wxString root;
    wxString v;
    wxString bin;
    wxString played;
    wxArrayString statuses;
};

std::string Bytes(const wxString& s)
{
    return std::string(s.utf8_str());
}

// Writes a file under a name given as raw bytes (not necessarily UTF-8).
bool WriteRaw(const std::string& path, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && ok;
}

// An avi whose container ffmpeg reads (length, codec) but whose every frame
// is garbage: neither mplayer nor ffmpeg decodes a picture from it.
std::string GarbleAviFrames(std::string avi)
{
    const size_t movi = avi.find("movi");
    const size_t idx = avi.find("idx1");
    if (movi == std::string::npos || idx == std::string::npos)
        return std::string();
    size_t k = movi + 4;
    while (k + 8 <= idx)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(avi.data() + k + 4);
        const size_t size = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<size_t>(p[3]) << 24);
        for (size_t x = k + 8; x < k + 8 + size && x < idx; ++x)
            avi[x] = static_cast<char>(0xAB);
        k += 8 + size + (size & 1);
    }
    return avi;
}
}

TEST_F(BadInput, AwkwardNamesGoThroughScanListPlayAndAlbum)
{
    const wxString names[] = {
        "with space.avi",
        "single ' quote.avi",
        "double \" quote.avi",
        "-leading dash.avi",
        "100% pure %d %s.avi",
        "under_score.avi",
        "hash #1.avi",
        "tom & jerry.avi",
        "<b>bold.avi",
        wxString::FromUTF8("Ünïcødé 日本.mkv"),
    };
    double seconds = 1.0;
    for (const wxString& name : names)
    {
        Clip(v + name, seconds);
        seconds += 0.2;
    }
    // A name whose bytes are no UTF-8 at all, holding a real clip.
    Clip(root + "/raw-source.avi", seconds);
    const std::string rawName = std::string(v.fn_str()) + "raw-\xff\xfe name.avi";
    ASSERT_TRUE(WriteRaw(rawName, testsupport::ReadFile(root + "/raw-source.avi")));

    // Stored before the scan: a score, a comment with markup, a play count.
    const wxString kept = v + "tom & jerry.avi";
    const wxString comment = "keep <me> & 'this' \"too\"";
    SeedKept(kept, "0123456789abcdef0123456789abcdef", comment);
    AddWatch(v);

    OpenWatching();
    ScanAndWait();

    // Every awkward name is catalogued under its own path with real frames.
    const std::string placeholder = testsupport::ReadFile(testsupport::ProgramDir() + "/error.jpg");
    std::set<wxString> ids;
    for (const wxString& name : names)
    {
        SCOPED_TRACE(Bytes(name));
        MovieRec rec;
        ASSERT_TRUE(Row(v + name, rec));
        EXPECT_TRUE(ids.insert(rec.MOVIE_NAME).second) << "ids differ";
        for (int n = 1; n <= 3; ++n)
        {
            const wxString thumb = Thumb(rec.MOVIE_NAME, n);
            EXPECT_TRUE(wxImage(thumb, wxBITMAP_TYPE_JPEG).IsOk()) << thumb;
            EXPECT_NE(testsupport::ReadFile(thumb), placeholder) << thumb << " is a placeholder";
        }
    }
    ExpectKept(kept, comment);

    // The name that is not UTF-8 is either catalogued under a path that
    // leads back to the very file, or skipped with its own status line.
    MovieList rows;
    frame->GetDb()->SelectFromMovie(rows, v, wxString(), -1, false, true);
    const size_t namedRows = WXSIZEOF(names);
    ASSERT_GE(rows.size(), namedRows);
    ASSERT_LE(rows.size(), namedRows + 1);
    for (const MovieRec& r : rows)
    {
        EXPECT_TRUE(wxFileExists(r.MOVIE_PATH)) << Bytes(r.MOVIE_PATH);
        EXPECT_FALSE(r.MOVIE_PATH.empty());
    }
    if (rows.size() == namedRows)
    {
        EXPECT_EQ(Said("raw-"), 1) << "a skipped file gets a status line";
    }
    wxString rawPath;
    for (const MovieRec& r : rows)
        if (r.MOVIE_PATH.Contains("raw-"))
            rawPath = r.MOVIE_PATH;
    if (!rawPath.empty())
    {
        // Catalogued: probed, cut and played as the very file, not a look-alike.
        MovieRec rec;
        ASSERT_TRUE(Row(rawPath, rec));
        EXPECT_EQ(std::string(rawPath.fn_str()), rawName);
        EXPECT_NE(rec.MOVIE_LENGTH, "-1") << "ffmpeg read the file";
        EXPECT_NE(testsupport::ReadFile(Thumb(rec.MOVIE_NAME, 3)), placeholder) << "the snapper read the file";
        EXPECT_EQ(Said(Failed(rawPath)), 0);
    }

    // The list shows the same rows, names escaped, every strip resolving.
    OpenFolder(v);
    const wxArrayString shown = Shown();
    ASSERT_EQ(shown.size(), rows.size());
    for (unsigned row = 0; row < Page()->GetItemCount(); ++row)
    {
        const wxString html = Page()->GetString(row);
        EXPECT_FALSE(html.Contains("<b>bold")) << html;
        ExpectStripResolves(static_cast<int>(row));
    }
    const int bold = RowOf(v + "<b>bold.avi");
    ASSERT_NE(bold, wxNOT_FOUND);
    EXPECT_TRUE(Page()->GetString(bold).Contains("&lt;b&gt;bold.avi")) << Page()->GetString(bold);
    const int tom = RowOf(kept);
    ASSERT_NE(tom, wxNOT_FOUND);
    EXPECT_TRUE(Page()->GetString(tom).Contains("tom &amp; jerry.avi"));
    EXPECT_FALSE(Page()->GetString(tom).Contains("<me>")) << "the comment is escaped";

    // The list file holds exactly the shown paths, one a line.
    wxArrayString listed;
    ASSERT_TRUE(ReadTextFileLines(DataRecordParser::ListFilePath(frame->GetSettings()->Model().GetThumbDir()), listed));
    for (const wxString& p : shown)
        EXPECT_NE(listed.Index(p), wxNOT_FOUND) << Bytes(p);

    // Playing hands the player exactly the selected file.
    for (const wxString& name : {wxString("-leading dash.avi"), wxString("double \" quote.avi"),
                                 wxString("single ' quote.avi"), wxString("100% pure %d %s.avi")})
    {
        SCOPED_TRACE(Bytes(name));
        wxRemoveFile(played);
        const int row = RowOf(v + name);
        ASSERT_NE(row, wxNOT_FOUND);
        SelectRow(row);
        Command(wxEVT_MENU, ID_MENUITEM_PLAY_MOVIE);
        ASSERT_TRUE(RunUntil([&] { return wxFileExists(played); }, 5000));
        wxArrayString args;
        ReadTextFileLines(played, args);
        ASSERT_FALSE(args.empty());
        EXPECT_EQ(args.Last(), v + name);
    }
    if (!rawPath.empty())
    {
        wxRemoveFile(played);
        SelectRow(RowOf(rawPath));
        Command(wxEVT_MENU, ID_MENUITEM_PLAY_MOVIE);
        ASSERT_TRUE(RunUntil([&] { return wxFileExists(played); }, 5000));
        const std::string got = testsupport::ReadFile(played);
        EXPECT_NE(got.find(rawName + "\n"), std::string::npos) << "the player got the file's own bytes: " << got;
    }
    EXPECT_TRUE(messages.empty()) << messages[0];

    // The album names every movie, escaped.
    Command(wxEVT_MENU, ID_MENUITEM_SHOW_HTML);
    const wxString album = wxString::FromUTF8(testsupport::ReadFile(frame->AlbumPath()).c_str());
    ASSERT_FALSE(album.empty());
    EXPECT_TRUE(album.Contains("&lt;b&gt;bold.avi"));
    EXPECT_FALSE(album.Contains("<b>bold"));
    EXPECT_TRUE(album.Contains("tom &amp; jerry.avi"));
    EXPECT_FALSE(album.Contains("<me>"));
    EXPECT_TRUE(album.Contains(wxString::FromUTF8("Ünïcødé 日本.mkv")));

    // Nothing stored before is lost by a restart either.
    Close();
    OpenWatching();
    ExpectKept(kept, comment);
}

TEST_F(BadInput, BrokenAndUnreadableFilesAreSkippedOrPatchedWithAClearStatus)
{
    Clip(v + "good.avi", 2.0);
    Clip(root + "/whole.mkv", 3.0);
    Clip(root + "/whole.avi", 2.4);
    const std::string whole = testsupport::ReadFile(root + "/whole.mkv");
    std::mt19937 random(7);
    std::string noise(64 * 1024, '\0');
    for (char& c : noise)
        c = static_cast<char>(random() & 0xFF);

    testsupport::WriteFile(v + "zero.avi", std::string());
    testsupport::WriteFile(v + "k1023.mp4", whole.substr(0, 1023));
    testsupport::WriteFile(v + "truncated.mkv", whole.substr(0, whole.size() * 2 / 5));
    testsupport::WriteFile(v + "random.avi", noise);
    const std::string garbled = GarbleAviFrames(testsupport::ReadFile(root + "/whole.avi"));
    ASSERT_FALSE(garbled.empty());
    testsupport::WriteFile(v + "broken.avi", garbled);
    Clip(v + "unreadable.avi", 2.6);
    chmod((v + "unreadable.avi").fn_str(), 0);
    const bool unreadable = !wxFileName::IsFileReadable(v + "unreadable.avi");

    // Rows with a score and a comment whose identity is still unknown (the
    // catalogue's marker): the scan probes them again, and what fails must
    // not take the score or comment with it.
    SeedKept(v + "broken.avi", "0000000000000000", "broken but kept");
    SeedKept(v + "zero.avi", "0000000000000000", "empty but kept");
    AddWatch(v);

    OpenWatching();
    ScanAndWait();

    // Too short to be a movie: not catalogued, said so.
    MovieRec rec;
    for (const char* name : {"zero.avi", "k1023.mp4"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(Said(CannotProbe(v + name)), 1);
    }
    EXPECT_FALSE(Row(v + "k1023.mp4", rec));
    ExpectKept(v + "zero.avi", "empty but kept");

    // Noise that ffmpeg reads nothing from: an unknown length, placeholder
    // frames, and the failure said.
    const std::string placeholder = testsupport::ReadFile(testsupport::ProgramDir() + "/error.jpg");
    ASSERT_TRUE(Row(v + "random.avi", rec));
    EXPECT_EQ(rec.MOVIE_LENGTH, "-1");
    EXPECT_EQ(rec.MOVIE_NAME.length(), 32u);
    EXPECT_EQ(testsupport::ReadFile(Thumb(rec.MOVIE_NAME, 3)), placeholder);
    EXPECT_EQ(Said(Failed(v + "random.avi")), 1);

    // Probed but not decodable: catalogued, placeholder frames, said so.
    ASSERT_TRUE(Row(v + "broken.avi", rec));
    EXPECT_EQ(rec.MOVIE_NAME.length(), 32u);
    EXPECT_EQ(testsupport::ReadFile(Thumb(rec.MOVIE_NAME, 3)), placeholder);
    EXPECT_EQ(Said(Failed(v + "broken.avi")), 1);
    ExpectKept(v + "broken.avi", "broken but kept");

    // A truncated movie either gives frames or placeholders, never nothing.
    if (Row(v + "truncated.mkv", rec))
        EXPECT_TRUE(wxFileExists(Thumb(rec.MOVIE_NAME, 3)));
    else
        EXPECT_EQ(Said(CannotProbe(v + "truncated.mkv")), 1);

    ASSERT_TRUE(Row(v + "good.avi", rec));
    EXPECT_TRUE(wxImage(Thumb(rec.MOVIE_NAME, 3), wxBITMAP_TYPE_JPEG).IsOk());

    if (unreadable)
    {
        EXPECT_FALSE(Row(v + "unreadable.avi", rec));
        EXPECT_EQ(Said(CannotProbe(v + "unreadable.avi")), 1);
    }
    else
    {
        std::cout << "[ SKIPPED  ] unreadable file: this user reads a mode-000 file (root), so that case "
                     "cannot be made here\n";
    }

    // The list shows the catalogued rows and nothing else.
    OpenFolder(v);
    MovieList rows;
    frame->GetDb()->SelectFromMovie(rows, v, wxString(), -1, false, true);
    EXPECT_EQ(Shown().size(), rows.size());
    for (const MovieRec& r : rows)
        EXPECT_NE(RowOf(r.MOVIE_PATH), wxNOT_FOUND) << r.MOVIE_PATH;

    // A second scan has nothing new to do and loses nothing.
    statuses.clear();
    ScanAndWait();
    ExpectKept(v + "broken.avi", "broken but kept");
    ExpectKept(v + "zero.avi", "empty but kept");
    EXPECT_EQ(Said(Failed(v + "broken.avi")), 0) << "a patched set counts as made";
    EXPECT_EQ(Said(Failed(v + "random.avi")), 0) << "a patched set counts as made";
}

TEST_F(BadInput, VanishingFolderAndLinkLoopUnderSubFolders)
{
    wxFileName::Mkdir(v + "sub", 0777, 0);
    wxFileName::Mkdir(v + "gone", 0777, 0);
    Clip(v + "a.avi", 1.0);
    Clip(v + "sub/b.avi", 1.2);
    ASSERT_EQ(symlink("..", (v + "sub/loop").fn_str()), 0);
    ASSERT_EQ(symlink(v.fn_str(), (v + "sub/back").fn_str()), 0);
    for (int i = 0; i < 3; ++i)
        Clip(v + wxString::Format("gone/c%d.avi", i), 1.4 + 0.2 * i);
    AddWatch(v, "1");

    OpenWatching();
    // The folder is taken away once the scan is past its first file.
    bool removed = false;
    frame->SetStatusListener([&](const wxString& s) {
        statuses.Add(s);
        if (!removed && s.StartsWith(wxString::Format(_("Checking... %d/%d"), 0, 0).BeforeFirst('0')) &&
            s.Contains("/"))
        {
            testsupport::RemoveTree(v + "gone");
            removed = !wxDirExists(v + "gone");
        }
    });
    ScanAndWait(60000);
    ASSERT_TRUE(removed);

    MovieList rows;
    frame->GetDb()->SelectFromMovie(rows, v, wxString(), -1, true, true);
    std::set<wxString> paths;
    for (const MovieRec& r : rows)
    {
        EXPECT_TRUE(paths.insert(r.MOVIE_PATH).second) << "listed once: " << r.MOVIE_PATH;
        EXPECT_FALSE(r.MOVIE_PATH.Contains("/loop/")) << r.MOVIE_PATH;
        EXPECT_FALSE(r.MOVIE_PATH.Contains("/back/")) << r.MOVIE_PATH;
    }
    MovieRec rec;
    EXPECT_TRUE(Row(v + "a.avi", rec));
    EXPECT_TRUE(Row(v + "sub/b.avi", rec));
    // A file of the vanished folder is either skipped with a status, or was
    // done before the folder went; no row points at a file that was never probed.
    for (int i = 0; i < 3; ++i)
    {
        const wxString gone = v + wxString::Format("gone/c%d.avi", i);
        if (!Row(gone, rec))
            EXPECT_EQ(Said(CannotProbe(gone)), 1) << gone;
        else
            EXPECT_EQ(rec.MOVIE_NAME.length(), 32u);
    }

    // The next Create Thumbnail clears the rows of the vanished files.
    statuses.clear();
    ScanAndWait(60000);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Row(v + wxString::Format("gone/c%d.avi", i), rec)) << i;
}

TEST_F(BadInput, MissingToolsAreNamedAndTheirReturnCompletesTheRows)
{
    Clip(v + "a.avi", 2.0);
    AddWatch(v);
    // A PATH with the ordinary tools but neither ffmpeg nor mplayer.
    const wxString tools = testsupport::MakeTempFolder("tools") + "/";
    for (const char* tool : {"sh", "cp", "mv", "rm", "ls", "cat", "mkdir", "printf"})
        ASSERT_EQ(symlink((wxString("/bin/") + tool).fn_str(), (tools + tool).fn_str()), 0) << tool;
    wxString oldPath;
    wxGetEnv("PATH", &oldPath);
    wxSetEnv("PATH", tools);
    // The media worker needs neither: the tools' road is the one that does.
    wxSetEnv("REELSHELF_MEDIA_WORKER", "off");
    OpenWatching();
    ScanAndWait(60000);
    wxSetEnv("PATH", oldPath);
    wxUnsetEnv("REELSHELF_MEDIA_WORKER");
    EXPECT_TRUE(StatusText().Contains(VideoInfoProcess::FfmpegMissingText())) << StatusText();
    EXPECT_TRUE(StatusText().Contains("mplayer")) << StatusText();
    MovieRec rec;
    ASSERT_TRUE(Row(v + "a.avi", rec));
    EXPECT_FALSE(wxFileExists(Thumb(rec.MOVIE_NAME, 1))) << "no placeholders while a tool is missing";
    Close();

    // With the tools back, the next run reads what it could not read before.
    statuses.clear();
    OpenWatching();
    ScanAndWait(60000);
    EXPECT_EQ(StatusText(), _("Completed"));
    ASSERT_TRUE(Row(v + "a.avi", rec));
    EXPECT_EQ(rec.MOVIE_LENGTH, "2");
    EXPECT_EQ(rec.MOVIE_NAME.length(), 32u);
    EXPECT_TRUE(wxImage(Thumb(rec.MOVIE_NAME, 3), wxBITMAP_TYPE_JPEG).IsOk());
}

TEST_F(BadInput, MoviesWithoutAnIdentityShareNoThumbnails)
{
    // Rows a catalogue may hold for files too short to sample: an empty id.
    // Cut under that id, every such movie would show the same strip.
    Clip(v + "a.avi", 2.0);
    testsupport::WriteFile(v + "short1.avi", std::string(800, 'a'));
    testsupport::WriteFile(v + "short2.avi", std::string(900, 'b'));
    SeedKept(v + "short1.avi", wxString(), "short one");
    SeedKept(v + "short2.avi", wxString(), "short two");
    AddWatch(v);
    OpenWatching();
    ScanAndWait(60000);
    EXPECT_FALSE(wxFileExists(Thumb(wxString(), 1))) << "no strip named by an empty id";
    EXPECT_EQ(Said("short1.avi"), 0);
    EXPECT_EQ(Said("short2.avi"), 0);
    ExpectKept(v + "short1.avi", "short one");
    ExpectKept(v + "short2.avi", "short two");
    MovieRec rec;
    ASSERT_TRUE(Row(v + "a.avi", rec));
    EXPECT_TRUE(wxImage(Thumb(rec.MOVIE_NAME, 3), wxBITMAP_TYPE_JPEG).IsOk());
}
