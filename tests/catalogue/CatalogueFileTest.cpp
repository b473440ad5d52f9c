/*
 * Checks how CatalogueFile makes, inspects and replaces a catalogue on disk. Each test but the one
 * for names puts a folder into a known state, calls Prepare, CopyTemplate or ReplaceDamaged, then
 * compares the result with the files left behind. ScratchMount supplies the full and the read-only
 * disk, and those tests are skipped where it cannot mount. The damage tests fill a catalogue
 * through the CatalogueTest fixture, close it and overwrite its bytes before calling Prepare.
 */
#include "CatalogueFile.h"
#include "CatalogueFixture.h"
#include "ScratchMount.h"
#include "TestSupport.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <unistd.h>

namespace
{
wxString Template()
{
    return testsupport::ProgramDir() + "/nodata.db";
}

// Names in folder other than "filler".
wxArrayString FilesIn(const wxString& folder)
{
    // Hidden files are listed too, so a leftover temporary whose name starts with a dot still
    // counts against a test that expects one file or none.
    wxArrayString names;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more; more = dir.GetNext(&name))
    {
        if (name != "filler")
            names.Add(name);
    }
    names.Sort();
    return names;
}
}

TEST(CatalogueFileCopy, CopyIsCompleteLeavesNoTemporaryAndNeverOverwrites)
{
    const wxString folder = testsupport::MakeTempFolder("copy");
    const wxString path = folder + "/Reelshelf.db";
    wxString reason;
    ASSERT_TRUE(CatalogueFile::CopyTemplate(Template(), path, &reason)) << reason;
    EXPECT_EQ(testsupport::ReadFile(path), testsupport::ReadFile(Template()));
    // One file in the folder means the copy left nothing beside its target.
    ASSERT_EQ(FilesIn(folder).size(), 1u);

    // Different contents at the target show that the second copy is refused and leaves them alone,
    // rather than rewriting the same template bytes.
    ASSERT_TRUE(testsupport::WriteFile(path, "mine"));
    EXPECT_FALSE(CatalogueFile::CopyTemplate(Template(), path, &reason));
    EXPECT_EQ(testsupport::ReadFile(path), "mine");
    EXPECT_EQ(FilesIn(folder).size(), 1u);
}

// The first start on a nearly full disk: no catalogue rather than a truncated one.
TEST(CatalogueFileCopy, FullDiskLeavesNoFileAndSaysWhy)
{
    ScratchMount disk(testsupport::MakeTempFolder("full") + "/mnt", "64k");
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // The disk is filled before Prepare runs, so the copy of the template is what runs out of
    // space.
    ASSERT_TRUE(disk.Fill());
    const wxString path = disk.Folder() + "/Reelshelf.db";
    const CatalogueFile::Status s = CatalogueFile::Prepare(path, Template());
    EXPECT_EQ(s.state, CatalogueFile::State::CannotCreate);
    EXPECT_FALSE(s.detail.empty());
    EXPECT_FALSE(wxFileName::Exists(path));
    EXPECT_TRUE(FilesIn(disk.Folder()).empty());
    // Find gives wxNOT_FOUND when the text is absent, so this asks that the message name the path.
    EXPECT_NE(CatalogueFile::Describe(s).Find(path), wxNOT_FOUND);
}

// The second Prepare finds the file the first one made, so the state moves from Created to Ready.
TEST(CatalogueFileCopy, MissingCatalogueIsCreatedFromTemplate)
{
    const wxString path = testsupport::MakeTempFolder("new") + "/Reelshelf.db";
    const CatalogueFile::Status s = CatalogueFile::Prepare(path, Template());
    EXPECT_EQ(s.state, CatalogueFile::State::Created);
    EXPECT_TRUE(s.Usable());
    EXPECT_EQ(CatalogueFile::Prepare(path, Template()).state, CatalogueFile::State::Ready);
}

TEST(CatalogueFileCopy, DamagedNameShowsDateAndTime)
{
    // The arguments run day, month, year, hour, minute, second. 9, 5 and 7 must come out padded as
    // 090507.
    const wxDateTime when(14, wxDateTime::Dec, 2026, 9, 5, 7);
    EXPECT_EQ(CatalogueFile::DamagedName("/d/Reelshelf.db", when), "/d/Reelshelf.db.damaged-20261214-090507");
}

namespace
{
enum class Harm
{
    TruncatedHalf,
    TruncatedToZero,
    Junk,
    JunkOverHeader,
};

struct HarmCase
{
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    Harm harm;
};
}

class DamagedCatalogue : public CatalogueTest, public ::testing::WithParamInterface<HarmCase>
{
};

// A damaged catalogue is reported, kept byte for byte, and replaced only on request.
TEST_P(DamagedCatalogue, IsReportedKeptAsideAndReplacedOnlyOnRequest)
{
    // The rows push the file past 8192 bytes, so half of it is still over 4096: the cut file keeps
    // its SQLite header and loses later pages.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(Insert(wxString::Format("/v/%03d-a-rather-long-file-name-to-fill-pages.avi", i)), 0);
    // Closed first, so that the file is read and overwritten with no connection of the fixture's
    // open on it.
    m_db.reset();
    std::string bytes = testsupport::ReadFile(m_dbPath);
    ASSERT_GT(bytes.size(), 8192u);
    switch (GetParam().harm)
    {
    case Harm::TruncatedHalf:
        bytes.resize(bytes.size() / 2);
        break;
    case Harm::TruncatedToZero:
        bytes.clear();
        break;
    case Harm::Junk:
        bytes.assign(bytes.size(), 'j');
        break;
    case Harm::JunkOverHeader:
        // An SQLite header is 100 bytes long. Only that is spoiled here, and everything after it
        // stays as it was.
        for (size_t i = 0; i < 100; ++i)
            bytes[i] = 'j';
        break;
    }
    ASSERT_TRUE(testsupport::WriteFile(m_dbPath, bytes));

    // The zero-length file still exists, so it too must be reported as Damaged, not taken for a
    // missing catalogue and Created.
    const CatalogueFile::Status s = CatalogueFile::Prepare(m_dbPath, Template());
    EXPECT_EQ(s.state, CatalogueFile::State::Damaged);
    EXPECT_TRUE(s.NeedsReplacing());
    EXPECT_FALSE(s.Usable());
    EXPECT_NE(CatalogueFile::Describe(s).Find(m_dbPath), wxNOT_FOUND);
    EXPECT_EQ(testsupport::ReadFile(m_dbPath), bytes); // untouched until asked

    // Receives the path the damaged file was moved to. The name ends in the current time, so only
    // its fixed start is compared.
    wxString kept;
    const CatalogueFile::Status fresh = CatalogueFile::ReplaceDamaged(m_dbPath, Template(), &kept);
    EXPECT_EQ(fresh.state, CatalogueFile::State::Created);
    EXPECT_TRUE(kept.StartsWith(m_dbPath + ".damaged-")) << kept;
    EXPECT_EQ(testsupport::ReadFile(kept), bytes);
    EXPECT_EQ(testsupport::ReadFile(m_dbPath), testsupport::ReadFile(Template()));
}

INSTANTIATE_TEST_SUITE_P(Harms, DamagedCatalogue,
                         ::testing::Values(HarmCase{"TruncatedHalf", Harm::TruncatedHalf},
                                           HarmCase{"TruncatedToZero", Harm::TruncatedToZero},
                                           HarmCase{"Junk", Harm::Junk},
                                           HarmCase{"JunkOverHeader", Harm::JunkOverHeader}),
                         [](const ::testing::TestParamInfo<HarmCase>& info) { return info.param.name; });

// A read-only data folder: a sound catalogue is still listed and said to be
// read-only; a missing one is reported, never an empty list.
TEST(CatalogueFileReadOnly, ReadOnlyFolderIsReportedAndStillListed)
{
    ScratchMount disk(testsupport::MakeTempFolder("ro") + "/mnt", "1m");
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const wxString path = disk.Folder() + "/Reelshelf.db";
    ASSERT_EQ(CatalogueFile::Prepare(path, Template()).state, CatalogueFile::State::Created);
    {
        // The block closes the database before the remount, which the system refuses while a file
        // on the disk is open for writing.
        DbAccessor db(path);
        MovieRec rec;
        rec.MOVIE_NAME = "0123456789abcdef0123456789abcdef";
        rec.MOVIE_PATH = "/v/kept.avi";
        rec.MOVIE_LENGTH = "60";
        ASSERT_EQ(db.InsertIntoMovieRec(rec), 0);
    }
    ASSERT_TRUE(disk.RemountReadOnly(true));

    const CatalogueFile::Status s = CatalogueFile::Prepare(path, Template());
    EXPECT_EQ(s.state, CatalogueFile::State::ReadOnly) << s.detail;
    EXPECT_TRUE(s.Usable());
    EXPECT_NE(CatalogueFile::Describe(s).Find(path), wxNOT_FOUND);
    EXPECT_NE(CatalogueFile::Describe(s).Find("read-only"), wxNOT_FOUND) << CatalogueFile::Describe(s);
    DbAccessor db(path);
    MovieList list;
    EXPECT_EQ(db.SelectFromMovie(list, "", "", -1, true, true), 0);
    EXPECT_EQ(CatalogueTest::PathsOf(list), std::vector<wxString>{"/v/kept.avi"});

    // Nothing can be created on the read-only disk, so a missing catalogue ends as CannotCreate,
    // while the existing one above stays usable.
    const wxString other = disk.Folder() + "/Other.db";
    const CatalogueFile::Status none = CatalogueFile::Prepare(other, Template());
    EXPECT_EQ(none.state, CatalogueFile::State::CannotCreate);
    EXPECT_FALSE(none.Usable());
    EXPECT_FALSE(wxFileName::Exists(other));
    ASSERT_TRUE(disk.RemountReadOnly(false));
}
