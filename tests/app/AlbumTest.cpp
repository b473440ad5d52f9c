/*
 * Tests the album, the HTML page made from the listed movies, at two levels. The first test calls
 * BuildAlbumLines directly and checks its lines by index. The Album fixture seeds settings, a
 * catalogue and thumbnail files on disk; its tests then open the main window, pick a folder and
 * fire the show-HTML menu command. They read back index.html and files-utf8.txt from the settings
 * information folder, while a recording xdg-open on PATH shows whether the desktop opener ran and
 * with which argument.
 */
#include "AppFixture.h"
#include "DataRecordParser.h"
#include "TextFile.h"
#include "album.h"

#include <wx/fileconf.h>
#include <wx/regex.h>
#include <wx/utils.h>

TEST(AlbumPage, HeaderKeywordAndRows)
{
    // Without keyword or rows the page has nine lines: folder text at 4, sort label at 5,
    // separator at 6, link at 7, closing line at 8. The index checks further down build on this
    // count.
    AlbumHeader header;
    header.folderText = "/m/";
    header.sortLabel = "Access D";
    wxArrayString empty = BuildAlbumLines(header, wxArrayString(), "file:///t/80x60x7/", "80x60x7");
    ASSERT_EQ(empty.size(), 9u);
    EXPECT_EQ(empty[0], "<html><head>");
    EXPECT_EQ(empty[4], "/m/");
    EXPECT_EQ(empty[5], "  [Access D]");
    EXPECT_EQ(empty[6], "</font><br/><font size=1><br/></font>");
    EXPECT_EQ(empty[7], "<small><a href=\"files-utf8.txt\" target=_blank>files-utf8.txt</a></small>");
    EXPECT_EQ(empty[8], "</body></html>") << "no rows: header, link, closing line";

    header.folderText = "all folders <b>";
    header.keyword = "  cat";
    wxArrayString rows;
    // A row as the list makes it.
    rows.Add(DataRecordParser::makeHtmlRow("/t", "abc", "m.avi", "", "", "", "", 80, 60, 7, ""));
    wxArrayString page = BuildAlbumLines(header, rows, "file:///t/80x60x7/", "80x60x7");
    // The keyword adds three lines (5 to 7) and the row one, so 9 becomes 13. The sort label moves
    // to 8 and the separator to 9, which puts the row at 10.
    ASSERT_EQ(page.size(), 13u);
    EXPECT_EQ(page[4], "all folders &lt;b&gt;");
    EXPECT_EQ(page[5], "  (");
    EXPECT_EQ(page[6], _("Keyword"));
    EXPECT_EQ(page[7], "=  cat)") << "leading blanks stay";
    // The album keeps the list's row but makes the thumbnail address relative to the page and
    // widens the cell spacing. Replace returns how many replacements it made, so the check on 2
    // also fixes how often the attribute occurs.
    wxString expected = rows[0];
    expected.Replace("file:///t/80x60x7/", "thum/80x60x7/");
    EXPECT_EQ(expected.Replace("CELLSPACING=\"0\"", "CELLSPACING=\"2\""), 2u);
    EXPECT_EQ(page[10], expected);
    EXPECT_NE(page[10].Find("SRC=\"thum/80x60x7/abc_01.jpg\""), wxNOT_FOUND) << page[10];
}

namespace
{
class Album : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The settings information folder's path holds blanks and letters beyond ASCII.
        infoDir = testsupport::Home() + wxString::FromUTF8("/my albums/été #1 100%");
        {
            // The inner block matters: wxFileConfig saves its changes when it is destroyed, so the
            // settings are on disk before a test opens the window.
            wxFileConfig config("Reelshelf", "Quillbrook");
            config.Write("config/SettingInfoDir", infoDir);
            config.Write("config/ThumbNum", "3");
            config.Write("SortMovieKey", 4); // FilePath A
        }
        wxFileName::Mkdir(infoDir, 0777, wxPATH_MKDIR_FULL);
        wxCopyFile(testsupport::ProgramDir() + "/nodata.db", infoDir + "/Reelshelf.db");
        DbAccessor db(infoDir + "/Reelshelf.db");
        folder = testsupport::MakeTempFolder("lib") + wxString::FromUTF8("/Filme ü/");
        wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL);
        db.InsertIntoWatchRec(Watch(folder));
        MovieRec a = Movie(folder + wxString::FromUTF8("日本 <b>&.avi"));
        // Movie() gives each record the same MOVIE_NAME, and thumbnail files are named by it, so
        // the two movies need distinct ones.
        a.MOVIE_NAME = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
        db.InsertIntoMovieRec(a);
        MovieRec b = Movie(folder + "b.avi");
        b.MOVIE_NAME = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
        db.InsertIntoMovieRec(b);
        // The final 3 in 80x60x3 is the ThumbNum stored above, so the two must change together.
        // The files hold no real picture; only their existence is checked.
        for (const char* id : {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"})
            for (int n = 1; n <= 3; ++n)
                testsupport::WriteFile(infoDir + wxString::Format("/thum/80x60x3/%s_%02d.jpg", id, n), "jpg");

        // A desktop opener that only records what it was asked to open.
        const wxString bin = testsupport::MakeTempFolder("bin");
        opened = bin + "/opened.txt";
        WriteRecordingProgram(bin, "xdg-open", opened);
        // This must happen before the menu command runs; the base TearDown puts PATH back.
        PrependToPath(bin);
    }

    wxString infoDir;
    // Ends in a slash, so file names are appended directly.
    wxString folder;
    wxString opened;
};
}

TEST_F(Album, ShowHtmlViewWritesPageWithResolvableThumbnails)
{
    Open();
    frame->m_dirCtrl->SetPath(folder);
    Yield();
    ASSERT_EQ(frame->m_notebook->GetPageCount(), 1u);
    frame->m_searchCombo->SetValue(".avi ");
    Command(wxEVT_MENU, ID_MENUITEM_SHOW_HTML);

    const wxString page = infoDir + "/index.html";
    const std::string bytes = testsupport::ReadFile(page);
    ASSERT_FALSE(bytes.empty());
    EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF") << "no byte-order mark";
    wxArrayString lines;
    ASSERT_TRUE(ReadTextFileLines(page, lines));
    // Checks the first line end only. Without any CR LF, npos + 1 wraps to 0, which could match
    // only a page that begins with LF.
    EXPECT_EQ(bytes.find("\n") , bytes.find("\r\n") + 1) << "CR LF line ends";
    EXPECT_EQ(lines[4], DataRecordParser::EscapeHtml(frame->m_dirCtrl->GetPath()));
    EXPECT_EQ(lines[7], "=.avi)");
    EXPECT_EQ(lines[8], "  [" + frame->m_sortChoice->GetStringSelection() + "]");
    EXPECT_EQ(lines.size(), 14u) << "two rows";

    const wxString text = wxString::FromUTF8(bytes.c_str());
    EXPECT_TRUE(text.Contains(wxString::FromUTF8("日本 &lt;b&gt;&amp;.avi"))) << "names show as text";
    EXPECT_FALSE(text.Contains("<b>&"));
    wxRegEx src("SRC=\"([^\"]*)\"");
    int images = 0;
    // Each pass searches what is left after the previous match; start and len are offsets into
    // rest, so they are read before it is cut.
    for (wxString rest = text; src.Matches(rest); ++images)
    {
        const wxString link = src.GetMatch(rest, 1);
        EXPECT_TRUE(link.StartsWith("thum/80x60x3/")) << link;
        EXPECT_TRUE(wxFileExists(infoDir + "/" + link)) << link;
        size_t start, len;
        src.GetMatch(&start, &len, 0);
        rest = rest.Mid(start + len);
    }
    EXPECT_EQ(images, 6);

    wxArrayString list;
    ASSERT_TRUE(ReadTextFileLines(infoDir + "/files-utf8.txt", list));
    ASSERT_EQ(list.size(), 2u);
    // Sorted by path as SortMovieKey asks: "b" comes before the Japanese name, although that movie
    // was inserted first.
    EXPECT_EQ(list[0], folder + "b.avi");
    EXPECT_EQ(list[1], folder + wxString::FromUTF8("日本 <b>&.avi"));

    wxArrayString openedArgs;
    ASSERT_TRUE(RunUntil([&] { return wxFileExists(opened); }, 5000));
    ASSERT_TRUE(ReadTextFileLines(opened, openedArgs));
    // The path holds blanks, so a single argument shows that it was not split on the way.
    ASSERT_EQ(openedArgs.size(), 1u);
    EXPECT_EQ(openedArgs[0], page);
    // Where the page is, also for whoever has no browser to show it.
    EXPECT_EQ(frame->m_statusBar->GetStatusText(), "The album is " + page);
}

// Nothing listed: no page is made, and no older one is opened in its place.
TEST_F(Album, NothingListedMakesNoAlbumAndSaysSo)
{
    Open();
    frame->m_dirCtrl->SetPath(testsupport::Home());
    Yield();
    ASSERT_EQ(frame->m_notebook->GetPageCount(), 0u);
    Command(wxEVT_MENU, ID_MENUITEM_SHOW_HTML);
    EXPECT_FALSE(wxFileExists(infoDir + "/index.html"));
    EXPECT_TRUE(frame->m_statusBar->GetStatusText().StartsWith("No album was made"))
        << frame->m_statusBar->GetStatusText();
    // The opener is a separate process that would write its record a little later, so its absence
    // means something only after a wait.
    wxMilliSleep(200);
    Yield();
    EXPECT_FALSE(wxFileExists(opened));
}

TEST_F(Album, EmptyListAndAllFolders)
{
    Open();
    frame->m_dirCtrl->SetPath(folder);
    Yield();
    // A folder tab is open here, unlike in the test above, so the page is written even though the
    // keyword matches no movie.
    frame->m_folderModeChoice->SetSelection(2);
    frame->m_searchCombo->SetValue("no such movie");
    Command(wxEVT_MENU, ID_MENUITEM_SHOW_HTML);
    wxArrayString lines;
    ASSERT_TRUE(ReadTextFileLines(infoDir + "/index.html", lines));
    EXPECT_EQ(lines[4], _("all folders"));
    EXPECT_EQ(lines.size(), 12u) << "header, keyword lines, sort, separator, link, closing";
    EXPECT_EQ(lines[10], "<small><a href=\"files-utf8.txt\" target=_blank>files-utf8.txt</a></small>");
    EXPECT_EQ(testsupport::ReadFile(infoDir + "/files-utf8.txt"), "");
}
