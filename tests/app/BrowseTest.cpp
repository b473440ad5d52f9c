/*
 * Drives the main frame through folder, search, sort, score and comment actions against a small
 * movie catalogue, then checks the list, the detail controls and the database rows together. The
 * fixtures write the catalogue first; each browsing test then calls Open(), picks a folder in the
 * tree and sends the frame the events its controls would send. The folder mode, the sort order,
 * the search text and the selected movie carry over from step to step, so the order of calls
 * within a test matters. The closing click test needs no frame: it checks a static calculation
 * with plain numbers.
 */
#include "AppFixture.h"
#include "BrowserTabDataManager.h"
#include "DataRecordParser.h"
#include "FilePath.h"
#include "SortMovie.h"

#include <wx/htmllbox.h>

#include <dlfcn.h>

#include <functional>

namespace
{
// A library on disk: watch folder v with a sub-folder s, and a parent p of v.
class Browse : public AppFixture
{
protected:
    // Only v is registered as a watch folder; root/other holds a movie but is not watched. b.avi
    // is a day newer than a.avi, so date order (b, a) and path order (a, b) differ and a change of
    // sort shows in the rows. Keep that difference when changing the dates.
    void SetUp() override
    {
        AppFixture::SetUp();
        root = testsupport::MakeTempFolder("lib");
        v = root + "/v/";
        wxFileName::Mkdir(v + "s", 0777, wxPATH_MKDIR_FULL);
        wxFileName::Mkdir(root + "/other", 0777, wxPATH_MKDIR_FULL);
        auto db = SeedCatalogue();
        db->InsertIntoWatchRec(Watch(v));
        db->InsertIntoMovieRec(Movie(v + "b.avi", "2024-01-02 10:00:00", "60", "300"));
        db->InsertIntoMovieRec(Movie(v + "a.avi", "2024-01-01 10:00:00", "90", "200"));
        db->InsertIntoMovieRec(Movie(v + "s/c.avi", "2024-01-03 10:00:00", "30", "100"));
        db->InsertIntoMovieRec(Movie(root + "/other/d.avi"));
    }

    // 0 lists the single folder, 1 adds its sub folders and 2 lists all folders.
    // wxChoice::SetSelection sends no event, so this alone re-lists nothing: a test either selects
    // in the tree next or sends ID_CHOICE_SUBFOLDER itself.
    void SetMode(int mode) { frame->m_folderModeChoice->SetSelection(mode); }

    // Has no trailing slash, while v ends in one: join with root + "/other" but v + "a.avi".
    wxString root;
    wxString v;
};
}

TEST_F(Browse, TreeSelectionOpensOnlyWatchFolders)
{
    Open();
    SelectTree(v);
    EXPECT_EQ(frame->m_notebook->GetPageCount(), 1u);
    EXPECT_EQ(Shown().size(), 2u) << "single folder: sub-folder files are not listed";
    EXPECT_EQ(Page()->GetItemCount(), 2u);
    // The expected label goes through the same translation lookup as a plural message, so it
    // follows the running language. Without a translation, %5d pads the count to five columns:
    // four blanks, then "2ken".
    EXPECT_EQ(frame->m_countText->GetLabel(), wxString::Format(wxPLURAL("%5dken", "%5dken", 2), 2));
    EXPECT_EQ(frame->GetTabs()->GetActiveBrowserTabId(), 12049);

    SelectTree(v + "s");
    EXPECT_EQ(frame->m_notebook->GetPageCount(), 0u) << "a folder below a watch folder clears the list";

    SelectTree(root);
    EXPECT_EQ(frame->m_notebook->GetPageCount(), 0u) << "a parent opens only in sub folders mode";

    SetMode(1);
    // root is still the folder chosen last, so the selection moves away first; picking root again
    // is then a real change, made under the new mode.
    SelectTree(root + "/other");
    SelectTree(root);
    ASSERT_EQ(frame->m_notebook->GetPageCount(), 1u);
    // a.avi, b.avi, s/c.avi and also other/d.avi, which lies below root though its own folder is
    // not watched.
    EXPECT_EQ(Shown().size(), 4u) << "sub folders mode lists the whole tree below the parent";
    EXPECT_EQ(frame->GetTabs()->GetActiveBrowserTabId(), 12049) << "the slot is reused";
}

TEST_F(Browse, AllFoldersSwitchesBackOnTreeSelection)
{
    Open();
    SelectTree(v);
    SetMode(2);
    Command(wxEVT_CHOICE, ID_CHOICE_SUBFOLDER, 2);
    EXPECT_EQ(Shown().size(), 4u) << "all folders lists the whole catalogue";

    // Leaving all folders mode falls back to the tab still open on v, hence its two movies and not
    // d.avi from the folder just clicked.
    SelectTree(root + "/other");
    EXPECT_EQ(frame->m_folderModeChoice->GetSelection(), 0);
    EXPECT_EQ(Shown().size(), 2u) << "the open tab is re-listed, the new folder is not opened";
    EXPECT_TRUE(::FilePath::IsSameDir(frame->GetTabs()->GetActiveBrowerTabFolderName(), v));
}

TEST_F(Browse, SortAndSearchRelist)
{
    Open();
    SelectTree(v);
    EXPECT_EQ(Shown()[0], v + "b.avi") << "newest first by default";

    frame->m_sortChoice->SetSelection(SortMovie::SORT_FILEPATH_A);
    Command(wxEVT_CHOICE, ID_CHOICE_SORT_MOVIE, SortMovie::SORT_FILEPATH_A);
    EXPECT_EQ(frame->GetSortKey(), SortMovie::SORT_FILEPATH_A);
    EXPECT_EQ(Shown()[0], v + "a.avi");

    // The keyword is only a part of the file name, so this also covers partial matches.
    frame->m_searchCombo->SetValue("b.av  ");
    Command(wxEVT_BUTTON, ID_BUTTON_SEARCH);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0], v + "b.avi");
    EXPECT_EQ(frame->m_searchCombo->GetString(0), "b.av") << "trailing blanks are dropped";
}

TEST_F(Browse, SearchHistoryKeepsThreeMostRecent)
{
    Open();
    SelectTree(v);
    // Repeating "one" moves it to the front instead of adding it twice: after the third search the
    // order is one, two. "three" gives three, one, two, and "four" pushes out "two", the oldest.
    for (const char* k : {"one", "two", "one", "three", "four"})
    {
        frame->m_searchCombo->SetValue(k);
        frame->SearchKeyword();
    }
    wxArrayString items = frame->m_searchCombo->GetStrings();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], "four");
    EXPECT_EQ(items[1], "three");
    EXPECT_EQ(items[2], "one");
    EXPECT_EQ(items[3], _("(clear history)"));

    // Index 3 is the clear entry, placed after the three keywords. Choosing it acts as a command:
    // its text must not stay in the box as a keyword.
    frame->m_searchCombo->SetSelection(3);
    Command(wxEVT_COMBOBOX, ID_COMBOBOX_SEARCH, 3);
    EXPECT_EQ(frame->m_searchCombo->GetCount(), 1u);
    EXPECT_EQ(frame->m_searchCombo->GetValue(), wxString());
}

TEST_F(Browse, SelectionFillsDetailsAndScoreAndCommentStick)
{
    Open();
    SelectTree(v);
    SelectRow(1); // a.avi
    EXPECT_TRUE(frame->m_commentText->IsEnabled());
    EXPECT_TRUE(frame->m_propertyText->GetValue().Contains(v + "a.avi"));
    EXPECT_EQ(frame->m_scoreText->GetLabel(), DataRecordParser::ParseScore("0", true));
    EXPECT_EQ(frame->GetSelectedMoviePath(), v + "a.avi");

    // The score starts at 0, so four steps reach 4 and the last two must leave it there.
    for (int i = 0; i < 6; ++i) // past the upper bound: still refreshes
    {
        wxSpinEvent e(wxEVT_SPIN_UP, ID_SPINBUTTON_SCORE);
        frame->GetEventHandler()->ProcessEvent(e);
    }
    MovieRec rec;
    ASSERT_TRUE(frame->GetDb()->GetMovieByPath(v + "a.avi", rec, false));
    EXPECT_EQ(rec.SCORE, "4");
    EXPECT_EQ(frame->m_scoreText->GetLabel(), DataRecordParser::ParseScore("4", true));
    EXPECT_EQ(Page()->GetSelection(), 1) << "the refresh keeps the selection";

    // The apostrophe delimits strings in SQL, the angle brackets and ampersand are markup in HTML,
    // and the Japanese text needs UTF-8 all the way. The stored comment must come back unchanged.
    frame->m_commentText->ChangeValue(wxString::FromUTF8("It's <great> & \"fun\" 日本"));
    Command(wxEVT_BUTTON, ID_BUTTON_COMMENT_COMMIT);
    ASSERT_TRUE(frame->GetDb()->GetMovieByPath(v + "a.avi", rec, false));
    EXPECT_EQ(rec.COMMENT1, wxString::FromUTF8("It's <great> & \"fun\" 日本"));

    SelectTree(root + "/other");
    EXPECT_FALSE(frame->m_commentText->IsEnabled());
}

// A score or comment change redraws its own row only; F5 reads every row.
TEST_F(Browse, ScoreAndCommentChangeOnlyTheirOwnRow)
{
    struct Road
    {
        const char* name;
        std::function<void()> change;
    } roads[] = {
        {"score up",
         [&] {
             wxSpinEvent e(wxEVT_SPIN_UP, ID_SPINBUTTON_SCORE);
             frame->GetEventHandler()->ProcessEvent(e);
         }},
        {"score down",
         [&] {
             wxSpinEvent e(wxEVT_SPIN_DOWN, ID_SPINBUTTON_SCORE);
             frame->GetEventHandler()->ProcessEvent(e);
         }},
        {"comment commit",
         [&] {
             frame->m_commentText->ChangeValue("now <seen>");
             Command(wxEVT_BUTTON, ID_BUTTON_COMMENT_COMMIT);
         }},
    };
    Open();
    SelectTree(v);
    // Sorted by score, a full re-listing after "score up" would put a.avi (3) above b.avi (2). The
    // row staying second therefore shows that only that row was redrawn.
    frame->m_sortChoice->SetSelection(SortMovie::SORT_SCORE_D);
    Command(wxEVT_CHOICE, ID_CHOICE_SORT_MOVIE, SortMovie::SORT_SCORE_D);
    for (const Road& road : roads)
    {
        SCOPED_TRACE(road.name);
        // Both at score 2: the newer b.avi first, then a.avi, selected.
        for (const wxString& movie : {v + "a.avi", v + "b.avi"})
        {
            // Four steps down bring any score in 0 to 4 to 0, and two up make it 2. Each road
            // needs this because the one before may have left a.avi at 3 or 1.
            for (int i = 0; i < 4; ++i)
                frame->GetDb()->ScoreDownMovie(movie);
            frame->GetDb()->ScoreUpMovie(movie);
            frame->GetDb()->ScoreUpMovie(movie);
        }
        // The scores were written straight to the database, so the list has to be read again
        // before its order can be relied on.
        frame->SearchKeyword();
        ASSERT_EQ(Shown()[0], v + "b.avi");
        SelectRow(1);
        ASSERT_EQ(frame->GetSelectedMoviePath(), v + "a.avi");
        // Taken before b.avi gets its new comment, so it holds the old text. The road's name goes
        // into that comment to make it differ in each round; with a fixed text, the later check
        // that a full read changes the row would fail from the second round on.
        const wxString other = Page()->GetString(0);
        // Changed behind the list's back: a re-read of the whole list would show it.
        frame->GetDb()->UpdateMovieComment(v + "b.avi", wxString("elsewhere ") + road.name);

        road.change();
        EXPECT_EQ(Page()->GetString(0), other) << "the other rows are not read again";
        EXPECT_EQ(Shown()[1], v + "a.avi") << "the row stays in its place, whatever the order says";
        EXPECT_EQ(Page()->GetSelection(), 1);
        EXPECT_EQ(frame->GetSelectedMoviePath(), v + "a.avi");
        MovieRec rec;
        ASSERT_TRUE(frame->GetDb()->GetMovieByPath(v + "a.avi", rec, false));
        EXPECT_EQ(frame->m_scoreText->GetLabel(), DataRecordParser::ParseScore(rec.SCORE, true));
        const wxString changed = Page()->GetString(1);

        // F5 reads every row again; the changed row was already what a listing gives.
        frame->SearchKeyword();
        // Looked up by path, since the full read sorts again: after "score up" a.avi is in row 0,
        // after "score down" in row 1.
        EXPECT_EQ(Page()->GetString(Shown().Index(v + "a.avi")), changed);
        EXPECT_NE(Page()->GetString(Shown().Index(v + "b.avi")), other);
        EXPECT_EQ(frame->GetSelectedMoviePath(), v + "a.avi") << "the selection follows its movie";
    }
}

TEST_F(Browse, SelectionFollowsMovedMovie)
{
    Open();
    SelectTree(v);
    SelectRow(0); // b.avi, newest
    frame->m_sortChoice->SetSelection(SortMovie::SORT_FILEPATH_A);
    Command(wxEVT_CHOICE, ID_CHOICE_SORT_MOVIE, SortMovie::SORT_FILEPATH_A);
    // b.avi goes from row 0 in date order to row 1 in path order; a selection kept by row number
    // would now be on a.avi.
    EXPECT_EQ(Page()->GetSelection(), 1);
    EXPECT_EQ(frame->GetSelectedMoviePath(), v + "b.avi");
}

namespace
{
// Every road that rebuilds the list, starting from a selected movie with a
// comment; the movie either stays selected or no movie is.
class BrowseRebuild : public Browse
{
protected:
    void SetUp() override
    {
        Browse::SetUp();
        // Relies on SeedCatalogue() keeping the rows that Browse::SetUp() inserted, as the
        // comments are updates to them. GetName() drops folder and extension, so a.avi gets "about
        // a".
        auto db = SeedCatalogue();
        for (const wxString& movie : {v + "a.avi", v + "b.avi", v + "s/c.avi", root + "/other/d.avi"})
            db->UpdateMovieComment(movie, "about " + wxFileName(movie).GetName());
    }

    // The lookup result is not reported; a caller that may ask for a deleted movie checks for an
    // empty MOVIE_PATH.
    MovieRec Rec(const wxString& path)
    {
        MovieRec rec;
        frame->GetDb()->GetMovieByPath(path, rec, false);
        return rec;
    }
    // Expected values come from the database at the time of the call, so the same check serves
    // right after a rebuild and again after a commit and a score step. With no movie selected, all
    // four controls must be blank or disabled.
    void ExpectDetailsOfSelection(const wxString& road)
    {
        const wxString path = frame->GetSelectedMoviePath();
        if (path.empty())
        {
            EXPECT_FALSE(frame->m_commentText->IsEnabled()) << road;
            EXPECT_EQ(frame->m_commentText->GetValue(), wxString()) << road;
            EXPECT_EQ(frame->m_propertyText->GetValue(), wxString()) << road;
            EXPECT_EQ(frame->m_scoreText->GetLabel(), wxString()) << road;
            return;
        }
        const MovieRec rec = Rec(path);
        EXPECT_TRUE(frame->m_commentText->IsEnabled()) << road;
        EXPECT_EQ(frame->m_commentText->GetValue(), rec.COMMENT1) << road;
        EXPECT_TRUE(frame->m_propertyText->GetValue().Contains(path)) << road;
        EXPECT_EQ(frame->m_scoreText->GetLabel(), DataRecordParser::ParseScore(rec.SCORE, true)) << road;
    }
};
}

TEST_F(BrowseRebuild, EveryRebuildKeepsDetailsCommentAndScoreOnTheSelectedMovie)
{
    // mode, sort and select set the scene; rebuild is the step under test. In the first road, path
    // order puts a.avi in row 0, and the search leaves b.avi there: the selection must be dropped,
    // not passed on to b.avi.
    struct Road
    {
        const char* name;
        int mode;
        int sort;
        wxString select;
        std::function<void()> rebuild;
        wxString selectedAfter; // empty: no movie selected
    } roads[] = {
        {"search leaving another movie in the row", 0, SortMovie::SORT_FILEPATH_A, v + "a.avi",
         [&] {
             frame->m_searchCombo->SetValue("b.av");
             Command(wxEVT_BUTTON, ID_BUTTON_SEARCH);
         },
         ""},
        {"search keeping the movie", 2, SortMovie::SORT_FILEPATH_A, v + "b.avi",
         [&] {
             frame->m_searchCombo->SetValue(".avi");
             Command(wxEVT_BUTTON, ID_BUTTON_SEARCH);
         },
         v + "b.avi"},
        {"sort order", 0, 0, v + "b.avi",
         [&] {
             frame->m_sortChoice->SetSelection(SortMovie::SORT_FILEPATH_A);
             Command(wxEVT_CHOICE, ID_CHOICE_SORT_MOVIE, SortMovie::SORT_FILEPATH_A);
         },
         v + "b.avi"},
        {"folder mode", 2, SortMovie::SORT_FILEPATH_A, root + "/other/d.avi",
         [&] {
             SetMode(0);
             Command(wxEVT_CHOICE, ID_CHOICE_SUBFOLDER, 0);
         },
         ""},
        {"tree selection under all folders", 2, SortMovie::SORT_FILEPATH_A, root + "/other/d.avi",
         [&] { SelectTree(root + "/other"); }, ""},
        {"refresh after a run dropped the movie", 0, SortMovie::SORT_FILEPATH_A, v + "a.avi",
         [&] {
             frame->GetDb()->DeleteMovieRec(v + "a.avi");
             frame->RefreshWindow(frame->GetViewType(), wxString(), false);
         },
         ""},
        {"score arrow", 0, SortMovie::SORT_FILEPATH_A, v + "a.avi",
         [&] {
             wxSpinEvent e(wxEVT_SPIN_UP, ID_SPINBUTTON_SCORE);
             frame->GetEventHandler()->ProcessEvent(e);
         },
         v + "a.avi"},
    };
    for (Road& road : roads)
    {
        SCOPED_TRACE(road.name);
        Open();
        SelectTree(v);
        frame->m_sortChoice->SetSelection(road.sort);
        Command(wxEVT_CHOICE, ID_CHOICE_SORT_MOVIE, road.sort);
        SetMode(road.mode);
        Command(wxEVT_CHOICE, ID_CHOICE_SUBFOLDER, road.mode);
        // Found by path because the row depends on the road's mode and sort order. The check that
        // follows stops the test if the movie is not listed under them.
        const int row = Shown().Index(road.select);
        ASSERT_NE(row, wxNOT_FOUND);
        SelectRow(row);
        ASSERT_EQ(frame->m_commentText->GetValue(), "about " + wxFileName(road.select).GetName());

        road.rebuild();
        EXPECT_EQ(frame->GetSelectedMoviePath(), road.selectedAfter);
        ExpectDetailsOfSelection(road.name);

        // Commit and the arrows act on the movie shown, and only on it.
        if (frame->m_commentText->IsEnabled()) // a disabled box takes no typing
        {
            frame->m_commentText->ChangeValue("typed");
            frame->m_commentText->MarkDirty();
        }
        // Sent even when no movie is selected, straight to the handlers, so a disabled box does
        // not hold them back. In that case selectedAfter is empty, equals no path, and every
        // remaining movie must keep score 0.
        Command(wxEVT_BUTTON, ID_BUTTON_COMMENT_COMMIT);
        wxSpinEvent up(wxEVT_SPIN_UP, ID_SPINBUTTON_SCORE);
        frame->GetEventHandler()->ProcessEvent(up);
        for (const wxString& movie : {v + "a.avi", v + "b.avi", v + "s/c.avi", root + "/other/d.avi"})
        {
            const MovieRec rec = Rec(movie);
            if (rec.MOVIE_PATH.empty())
                continue; // dropped by the road
            const bool shown = movie == road.selectedAfter;
            EXPECT_EQ(rec.COMMENT1 == "typed", shown) << movie;
            if (!shown)
            {
                EXPECT_EQ(rec.SCORE, "0") << movie;
            }
        }
        ExpectDetailsOfSelection(road.name);

        Close();
        wxRemoveFile(testsupport::Home() + "/.Reelshelf"); // the next road starts afresh
        auto db = SeedCatalogue();
        // One road deletes a.avi, so it is put back before the comments are renewed. The four
        // steps down then return the scores to 0, which the next round's checks count on.
        db->InsertIntoMovieRec(Movie(v + "a.avi", "2024-01-01 10:00:00", "90", "200"));
        for (const wxString& movie : {v + "a.avi", v + "b.avi", v + "s/c.avi", root + "/other/d.avi"})
        {
            db->UpdateMovieComment(movie, "about " + wxFileName(movie).GetName());
            for (int i = 0; i < 4; ++i)
                db->ScoreDownMovie(movie);
        }
    }
}

TEST_F(Browse, ScoreArrowsWorkFromTheStartAndHoldTheScore)
{
    {
        // The block ends db's life before Open() brings up the frame.
        auto db = SeedCatalogue();
        db->ScoreUpMovie(v + "a.avi");
        db->ScoreUpMovie(v + "a.avi");
    }
    Open();
    SelectTree(v);
    SelectRow(1); // a.avi, score 2
    ASSERT_EQ(frame->GetSelectedMoviePath(), v + "a.avi");

    // The toolkit's own arrows, over the score's range 0 to 4.
    using SpinFn = void (*)(void*, int, double);
    // Found at run time in the GTK library already loaded, so no GTK header is needed. SpinFn must
    // match the C signature: widget, direction, increment. Unlike the spin events other tests send
    // to the frame, this moves the button itself, so its own value is tested too.
    auto spin = reinterpret_cast<SpinFn>(dlsym(RTLD_DEFAULT, "gtk_spin_button_spin"));
    ASSERT_NE(spin, nullptr);
    enum { kForward = 0, kBackward = 1 }; // GtkSpinType
    wxSpinButton* arrows = frame->m_scoreSpin;
    // The cases run on from each other, starting at 2: one down gives 1, three down stop at 0, 110
    // up stop at 4 without wrapping round, then 3 and 4 again. Reordering them changes the
    // expected scores.
    struct Case
    {
        int direction;
        int times;
        const char* score;
    } cases[] = {
        {kBackward, 1, "1"}, // "-" at once after the start
        {kBackward, 3, "0"},
        {kForward, 110, "4"}, // past the upper bound
        {kBackward, 1, "3"},
        {kForward, 1, "4"},
    };
    for (const Case& c : cases)
    {
        for (int i = 0; i < c.times; ++i)
        {
            // An increment of 0 keeps the button's own step. Yield() lets pending events run
            // before the next step, so that steps do not pile up.
            spin(arrows->m_widget, c.direction, 0);
            Yield();
        }
        MovieRec rec;
        ASSERT_TRUE(frame->GetDb()->GetMovieByPath(v + "a.avi", rec, false));
        EXPECT_EQ(rec.SCORE, c.score) << c.direction << " x" << c.times;
        EXPECT_EQ(frame->m_scoreText->GetLabel(), DataRecordParser::ParseScore(c.score, true));
        EXPECT_EQ(arrows->GetValue(), wxAtoi(c.score)) << "the spin button holds the score";
    }
}

// The thumbnail index is x / width, and the start is that index times duration / count: x 170 of
// width 160 is index 1, so 1 * 400 / 4 = 100. The right edge still counts, so x 640 gives 400,
// while 641 lies past the strip and gives 0. A duration of zero or less, no thumbnails or zero
// width also give 0, which keeps the divisions from a zero divisor.
TEST(ClickMapping, ThumbnailStartsPlaybackAtItsShare)
{
    struct Case
    {
        double duration;
        int count, width, x;
        double start;
    } cases[] = {
        {400, 4, 160, 0, 0},   {400, 4, 160, 170, 100}, {400, 4, 160, 639, 300},
        {400, 4, 160, 640, 400}, {400, 4, 160, 641, 0}, {0, 4, 160, 170, 0},
        {-1, 4, 160, 170, 0},  {400, 0, 160, 170, 0},   {400, 4, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(frmMain::StartTimeForClick(c.duration, c.count, c.width, c.x), c.start)
            << c.duration << " " << c.count << " " << c.width << " " << c.x;
}
