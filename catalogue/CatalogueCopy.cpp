/*
 * Copies a whole catalogue into an empty one and then proves the copy by reading it back.
 * CopyCatalogue works in a fixed order: the target is prepared, opened and refused unless empty,
 * the source's rows and watch folders are read in full and handed over in one CopyIn, and the
 * strips follow one at a time. A failure with rows or watch folders ends the copy at once, while a
 * failed strip is only remembered and turns the final verdict negative. That verdict rests on
 * counts and on a checksum of the user data taken from both catalogues.
 */
#include "CatalogueCopy.h"

#include "CatalogueFile.h"
#include "FilePath.h"
#include "MappedCatalogue.h"
#include "PgCatalogue.h"

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/regex.h>

#include <set>

namespace catalogue
{
namespace
{
// FNV-1a, 64 bits: enough to tell a faithful copy from a changed one.
class Fnv
{
public:
    // Hashes the UTF-8 bytes, so the sum depends on the characters and not on how wxString stores
    // them. An empty field still adds its zero byte.
    void Add(const wxString& text)
    {
        const wxScopedCharBuffer utf8 = text.utf8_str();
        for (size_t i = 0; i < utf8.length(); ++i)
            Byte(static_cast<unsigned char>(utf8.data()[i]));
        Byte(0); // a field's end: "ab","c" differs from "a","bc"
    }
    // Zero-padded to 16 digits, so that two sums can be compared as strings.
    wxString Hex() const { return wxString::Format("%016llx", static_cast<unsigned long long>(m_hash)); }

private:
    // One FNV-1a step: xor first, then multiply. The product is meant to overflow; unsigned
    // arithmetic wraps at 64 bits.
    void Byte(unsigned char b)
    {
        m_hash ^= b;
        m_hash *= 1099511628211ull;
    }
    unsigned long long m_hash = 14695981039346656037ull;
};

// One frame found on disk: 160x120x10/abc_03.jpg gives id abc, style 160x120x10 and frame 3.
struct Strip
{
    wxString id;
    wxString style;
    int frame;
    wxString file; // the file it is read from, when it comes from files
};

// A file of length zero gives empty bytes and true; a short read gives false, and bytes must then
// not be used.
bool ReadBytes(const wxString& path, std::string& bytes)
{
    wxFFile f(path, "rb");
    if (!f.IsOpened())
        return false;
    const wxFileOffset size = f.Length();
    bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return bytes.empty() || f.Read(&bytes[0], bytes.size()) == bytes.size();
}

// The strip files under root of the ids in ids: "<w>x<h>x<n>/<id>_NN.jpg".
std::vector<Strip> StripFiles(const wxString& root, const std::set<wxString>& ids)
{
    std::vector<Strip> strips;
    wxDir dir(root);
    if (root.empty() || !dir.IsOpened())
        return strips;
    const wxRegEx style("^[0-9]+x[0-9]+x[0-9]+$");
    // The first group is greedy, so an id may contain underscores itself: a_1_07.jpg gives id a_1
    // and frame 7.
    const wxRegEx frame("^(.+)_([0-9]+)\\.jpg$");
    wxString sub;
    for (bool more = dir.GetFirst(&sub, wxString(), wxDIR_DIRS); more; more = dir.GetNext(&sub))
    {
        if (!style.Matches(sub))
            continue;
        const wxString folder = FilePath::AddPathSeparator(root) + sub;
        wxDir files(folder);
        wxString name;
        for (bool f = files.GetFirst(&name, "*.jpg", wxDIR_FILES); f; f = files.GetNext(&name))
        {
            if (!frame.Matches(name) || !ids.count(frame.GetMatch(name, 1)))
                continue;
            strips.push_back(Strip{frame.GetMatch(name, 1), sub, wxAtoi(frame.GetMatch(name, 2)),
                                   folder + "/" + name});
        }
    }
    return strips;
}

// Counts files, not rows: two rows with the same MOVIE_NAME share their strips, which count once.
int CountStripFiles(const wxString& root, const MovieList& rows)
{
    std::set<wxString> ids;
    for (const MovieRec& r : rows)
        ids.insert(r.MOVIE_NAME);
    return static_cast<int>(StripFiles(root, ids).size());
}

// The inverse of what StripFiles parses. %02d is only a minimum width: frame 3 becomes _03 and
// frame 100 becomes _100, and both match the pattern there.
wxString StripFileName(const wxString& root, const wxString& id, const wxString& style, int frame)
{
    return FilePath::AddPathSeparator(FilePath::AddPathSeparator(root) + style) +
           wxString::Format("%s_%02d.jpg", id, frame);
}

// The bytes go to a .part name first, so path appears only with its full content; StripFiles does
// not match a name ending in .part.
bool WriteNew(const wxString& path, const std::string& bytes)
{
    if (wxFileName::FileExists(path))
        return true; // the same id's strip: the same pictures
    // The result is not looked at: a folder that could not be made shows as a failed open below.
    wxFileName::Mkdir(wxFileName(path).GetPath(), 0777, wxPATH_MKDIR_FULL);
    const wxString part = path + ".part";
    {
        // Close is part of the test because buffered bytes may fail only when they are flushed.
        // The enclosing block ends the file's life before the rename.
        wxFFile f(part, "wb");
        if (!f.IsOpened() || (!bytes.empty() && f.Write(bytes.data(), bytes.size()) != bytes.size()) || !f.Close())
        {
            wxRemoveFile(part);
            return false;
        }
    }
    return wxRenameFile(part, path, false);
}

// Empty folder and keyword select without restriction, and the last argument keeps the rows whose
// MOVIE_LENGTH is 0. The order matters: UserDataChecksum depends on it, so both catalogues are
// listed by path.
MovieList AllRows(Catalogue& db, int* rc = nullptr)
{
    MovieList rows;
    const int r = db.SelectFromMovie(rows, wxString(), wxString(), SortMovie::SORT_FILEPATH_A, true, true);
    if (rc)
        *rc = r;
    return rows;
}
}

wxString UserDataChecksum(Catalogue& db, int* rows)
{
    const MovieList list = AllRows(db);
    Fnv fnv;
    for (const MovieRec& r : list)
    {
        // The path is hashed with the user data, so a score that ends up on another movie changes
        // the sum. File facts such as size or dates are not covered.
        for (const wxString* field : {&r.MOVIE_PATH, &r.SCORE, &r.VIEW_COUNT, &r.VIEW_DATE, &r.COMMENT1,
                                      &r.COMMENT2, &r.COMMENT3, &r.NOTE})
            fnv.Add(*field);
    }
    if (rows)
        *rows = static_cast<int>(list.size());
    return fnv.Hex();
}

CopyResult CopyCatalogue(Catalogue& source, const wxString& sourceThumbRoot, const wxString& target,
                         const wxString& targetThumbRoot, const wxString& templatePath)
{
    CopyResult result;
    if (!source.IsOpen())
    {
        result.message = wxString::Format(_("The catalogue %s cannot be opened."), source.GetPath());
        return result;
    }
    // The target: a missing file is made from the template; nothing else is
    // ever created or overwritten.
    if (!Catalogue::IsServerUri(target))
    {
        // ReadOnly counts as Usable, which is enough for browsing but not for a copy that must
        // write, hence the extra test.
        const CatalogueFile::Status status = CatalogueFile::Prepare(target, templatePath);
        if (!status.Usable() || status.state == CatalogueFile::State::ReadOnly)
        {
            result.message = CatalogueFile::Describe(status);
            if (result.message.empty())
                result.message = wxString::Format(_("The catalogue %s cannot be written."), target);
            return result;
        }
    }
    std::unique_ptr<Catalogue> to = Catalogue::Open(target);
    if (!to->IsOpen() || !to->Problem().empty())
    {
        result.message = to->Problem().empty() ? wxString::Format(_("The catalogue %s cannot be opened."), target)
                                               : to->Problem();
        return result;
    }
    // From here on a null pointer means that this side keeps its strips in files.
    PgCatalogue* sourceServer = ServerStore(&source);
    PgCatalogue* targetServer = ServerStore(to.get());

    WatchList targetWatches;
    // A watch table that cannot be read also counts as not empty, so such a target is refused.
    // Strip files already under targetThumbRoot do not count.
    const bool targetEmpty = to->SelectFromWatch(targetWatches) == Catalogue::kOk && targetWatches.empty() &&
                             AllRows(*to).empty() && (!targetServer || targetServer->CountStrips() == 0);
    if (!targetEmpty)
    {
        result.message = wxString::Format(_("The catalogue %s is not empty: nothing was copied into it."), target);
        return result;
    }

    int rc = Catalogue::kOk;
    const MovieList rows = AllRows(source, &rc);
    WatchList watches;
    if (rc == Catalogue::kOk)
        rc = source.SelectFromWatch(watches);
    if (rc != Catalogue::kOk)
    {
        result.message = wxString::Format(_("The catalogue %s could not be read."), source.GetPath());
        return result;
    }
    // Comes before the strips, so that a failure here leaves no strip behind in the target.
    rc = to->CopyIn(rows, watches);
    if (rc != Catalogue::kOk)
    {
        result.message = wxString::Format(_("Nothing was copied into %s: "), target) + Catalogue::FailureText(rc);
        return result;
    }

    // Strips: from the server's table or the source's files, to the target's.
    int strips = 0;
    bool stripsOk = true;
    // Shared by both kinds of source. stripsOk never returns to true once a strip has failed;
    // strips also counts a file that was already there, as WriteNew reports it as success.
    auto put = [&](const wxString& id, const wxString& style, int frame, const std::string& jpeg) {
        const bool ok = targetServer ? targetServer->PutStrip(id, style, frame, jpeg) == Catalogue::kOk
                                     : WriteNew(StripFileName(targetThumbRoot, id, style, frame), jpeg);
        stripsOk = stripsOk && ok;
        strips += ok ? 1 : 0;
        return ok;
    };
    if (sourceServer)
        sourceServer->ForEachStrip(put);
    else
    {
        std::set<wxString> ids;
        for (const MovieRec& r : rows)
            ids.insert(r.MOVIE_NAME);
        for (const Strip& s : StripFiles(sourceThumbRoot, ids))
        {
            std::string jpeg;
            // A strip that cannot be read never reaches put, so its failure has to be noted here.
            // The loop goes on with the next one.
            if (!ReadBytes(s.file, jpeg) || !put(s.id, s.style, s.frame, jpeg))
                stripsOk = false;
        }
    }

    // The copy read back.
    WatchList copiedWatches;
    to->SelectFromWatch(copiedWatches);
    int copiedRows = 0;
    // Read afresh instead of computed from rows: user data changed in the source during the copy
    // makes the sums differ.
    const wxString sourceSum = UserDataChecksum(source, nullptr);
    const wxString copiedSum = UserDataChecksum(*to, &copiedRows);
    const int copiedStrips = targetServer ? targetServer->CountStrips() : CountStripFiles(targetThumbRoot, rows);
    result.rows = copiedRows;
    result.watches = static_cast<int>(copiedWatches.size());
    result.strips = strips;
    result.checksum = copiedSum;
    // Strips are compared with >= because the target's folders may already hold other frames of
    // these ids: with 40 put, finding 45 passes and finding 39 fails.
    result.ok = stripsOk && copiedRows == static_cast<int>(rows.size()) && copiedWatches.size() == watches.size() &&
                copiedSum == sourceSum && copiedStrips >= strips;
    if (result.ok)
        result.message = wxString::Format(_("Copied %d movies, %d watch folders and %d thumbnails to %s; user data "
                                            "checksum %s matches."),
                                          result.rows, result.watches, result.strips, target, copiedSum);
    else
        result.message = wxString::Format(_("The copy in %s does not match: %d of %d movies, %d of %d watch folders, "
                                            "user data checksum %s instead of %s%s."),
                                          target, copiedRows, static_cast<int>(rows.size()), result.watches,
                                          static_cast<int>(watches.size()), copiedSum, sourceSum,
                                          stripsOk ? wxString() : wxString(_(", thumbnails missing")));
    return result;
}
}
