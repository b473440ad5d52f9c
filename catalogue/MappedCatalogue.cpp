#include "MappedCatalogue.h"

#include "CaseFold.h"
#include "FilePath.h"
#include "PgCatalogue.h"

#include <wx/arrstr.h>
#include <wx/utils.h>

#include <algorithm>
#include <string>

namespace catalogue
{
namespace
{
// The entry of entries whose from-side folder holds path, the longest one;
// path may also be that folder without its separator.
wxString Translate(const wxString& path, const std::vector<PathMap::Entry>& entries,
                   wxString PathMap::Entry::*from, wxString PathMap::Entry::*to)
{
    if (path.empty())
        return path;
    const PathMap::Entry* best = nullptr;
    bool bare = false;
    for (const PathMap::Entry& e : entries)
    {
        const wxString& folder = e.*from;
        const bool holds = path.StartsWith(folder);
        const bool isFolder = !holds && path.length() + 1 == folder.length() && folder.StartsWith(path);
        if ((holds || isFolder) && (!best || folder.length() > (best->*from).length()))
        {
            best = &e;
            bare = isFolder;
        }
    }
    if (!best)
        return path;
    const wxString& target = best->*to;
    if (bare)
        return target.Left(target.length() - 1);
    return target + path.Mid((best->*from).length());
}

// The order of a listing key, applied here to rows of several server
// queries: the key's ORDER BY columns, then the row number, as the server
// orders them (numbers as numbers, an empty one as NULL: last going up,
// first going down; texts by code point, as the "C" collation does).
class KeyOrder
{
public:
    explicit KeyOrder(int key)
    {
        static const char* const kNames[MovieRec::kColumnCount] = {
            "movie_id", "MOVIE_NAME", "MOVIE_PATH", "MOVIE_LENGTH", "MOVIE_SIZE", "LAST_DATE", "FILE_DATE",
            "REGIST_DATE", "SCORE", "VIEW_COUNT", "VIEW_DATE", "CONTAINER", "VIDEO", "AUDIO", "RESERVE1",
            "RESERVE2", "RESERVE3", "RESERVE4", "COMMENT1", "COMMENT2", "COMMENT3", "NOTE"};
        const wxString text = SortMovie::GetSortMovieString(key);
        const int by = text.Find("ORDER BY ");
        const wxString order = by == wxNOT_FOUND ? wxString() : text.Mid(by + 9);
        for (wxString term : wxSplit(order, ','))
        {
            term.Trim(false).Trim(true);
            Term t;
            t.descending = term.EndsWith(" DESC");
            const wxString name = term.BeforeFirst(' ');
            for (int c = 0; c < MovieRec::kColumnCount; ++c)
                if (name == kNames[c])
                    t.column = c;
            t.numeric = t.column == 0 || t.column == 3 || t.column == 4 || t.column == 8 || t.column == 9;
            if (t.column >= 0)
                m_terms.push_back(t);
        }
        m_terms.push_back(Term{0, false, true});
    }
    bool operator()(const MovieRec& a, const MovieRec& b) const
    {
        for (const Term& t : m_terms)
        {
            const int c = Compare(a.Column(t.column), b.Column(t.column), t.numeric);
            if (c != 0)
                return t.descending ? c > 0 : c < 0;
        }
        return false;
    }

private:
    struct Term
    {
        int column = -1;
        bool descending = false;
        bool numeric = false;
    };
    static int Compare(const wxString& a, const wxString& b, bool numeric)
    {
        if (!numeric)
            return a.compare(b);
        if (a.empty() || b.empty())
            return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
        const double x = wxAtof(a), y = wxAtof(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    std::vector<Term> m_terms;
};

bool Like(const wxString& text, const std::string& pattern, std::string& folded)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    FoldCaseUtf8(utf8.data(), utf8.length(), folded);
    return LikeFoldedUtf8(folded.data(), folded.size(), pattern.data(), pattern.size());
}
}

PathMap::PathMap(std::vector<Entry> entries) : m_entries(std::move(entries))
{
    for (Entry& e : m_entries)
    {
        e.shared = FilePath::AddPathSeparator(e.shared);
        e.local = FilePath::AddPathSeparator(e.local);
        m_identity = m_identity && e.shared == e.local;
    }
}

wxString PathMap::ToShared(const wxString& local) const
{
    return m_identity ? local : Translate(local, m_entries, &Entry::local, &Entry::shared);
}

wxString PathMap::ToLocal(const wxString& shared) const
{
    return m_identity ? shared : Translate(shared, m_entries, &Entry::shared, &Entry::local);
}

MappedCatalogue::MappedCatalogue(std::unique_ptr<PgCatalogue> store, const wxString& computerId)
    : m_store(std::move(store)), m_computerId(computerId)
{
    Register();
}

MappedCatalogue::~MappedCatalogue() = default;

void MappedCatalogue::Register()
{
    if (!m_store->IsOpen())
        return;
    // A catalogue opened read-only (a newer schema) cannot note us; the
    // folders already noted still apply.
    m_store->RegisterComputer(m_computerId, wxGetHostName());
    LoadMap();
}

int MappedCatalogue::LoadMap()
{
    PgCatalogue::LocalDirs dirs;
    const int rc = m_store->SelectLocalDirs(m_computerId, dirs);
    if (rc != kOk)
        return rc; // the folders known so far stay
    std::vector<PathMap::Entry> entries;
    for (const auto& d : dirs)
        entries.push_back(PathMap::Entry{d.first, d.second});
    m_map = PathMap(std::move(entries));
    return kOk;
}

MovieRec MappedCatalogue::Shared(const MovieRec& rec) const
{
    MovieRec shared = rec;
    shared.MOVIE_PATH = m_map.ToShared(rec.MOVIE_PATH);
    return shared;
}

int MappedCatalogue::SelectSharedWatch(WatchList& list)
{
    return m_store->SelectFromWatch(list);
}

int MappedCatalogue::SetLocalFolder(const wxString& shared, const wxString& local)
{
    const int rc = m_store->SetLocalDir(FilePath::AddPathSeparator(shared), m_computerId,
                                        FilePath::AddPathSeparator(local));
    LoadMap();
    return rc;
}

bool MappedCatalogue::HasLocalFolder(const wxString& shared) const
{
    const wxString dir = FilePath::AddPathSeparator(shared);
    const std::vector<PathMap::Entry>& entries = m_map.Entries();
    return std::any_of(entries.begin(), entries.end(), [&](const PathMap::Entry& e) { return e.shared == dir; });
}

// A watch folder another computer registered is not taken to be here just
// because a folder of its spelling is: that one may hold other files, whose
// absence would remove the other computer's rows.
bool MappedCatalogue::FoundHere(const wxString& dir)
{
    const wxString local = FilePath::AddPathSeparator(dir);
    const std::vector<PathMap::Entry>& entries = m_map.Entries();
    return std::any_of(entries.begin(), entries.end(), [&](const PathMap::Entry& e) { return e.local == local; });
}

const wxString& MappedCatalogue::GetPath() const
{
    return m_store->GetPath();
}

bool MappedCatalogue::IsOpen() const
{
    return m_store->IsOpen();
}

bool MappedCatalogue::Reopen()
{
    const bool wasOpen = m_store->IsOpen();
    const bool open = m_store->Reopen();
    if (open && !wasOpen)
        Register();
    return open;
}

wxString MappedCatalogue::Problem() const
{
    return m_store->Problem();
}

void MappedCatalogue::SetBusyListener(BusyListener listener)
{
    m_store->SetBusyListener(std::move(listener));
}

void MappedCatalogue::SetBusyWait(int waitMs)
{
    m_store->SetBusyWait(waitMs);
}

int MappedCatalogue::TakeChanges(Changes& changes)
{
    Changes heard;
    const int rc = m_store->TakeChanges(heard);
    for (const wxString& path : heard.paths)
        changes.paths.insert(m_map.ToLocal(path));
    heard.paths.clear();
    changes.Merge(heard);
    return rc;
}

// ---- WATCH -----------------------------------------------------------------

int MappedCatalogue::SelectFromWatch(WatchList& list)
{
    // Read afresh: another computer may have renamed a watch folder, and the
    // server renamed our folders' rows with it.
    LoadMap();
    const int rc = m_store->SelectFromWatch(list);
    if (m_map.IsIdentity())
        return rc;
    for (WatchRec& w : list)
        w.DIR = m_map.ToLocal(w.DIR);
    std::sort(list.begin(), list.end(), [](const WatchRec& a, const WatchRec& b) { return a.DIR < b.DIR; });
    return rc;
}

// A folder this computer registers is spelled on the server as it is here,
// unless it lies in a watch folder found elsewhere here; either way this
// computer's folder of it is noted.
int MappedCatalogue::InsertIntoWatchRec(const WatchRec& rec)
{
    WatchRec shared = rec;
    shared.DIR = m_map.ToShared(rec.DIR);
    const int rc = m_store->InsertIntoWatchRec(shared);
    if (rc != kOk)
        return rc;
    SetLocalFolder(shared.DIR, rec.DIR);
    return kOk;
}

int MappedCatalogue::DeleteWatchRec(const wxString& dir)
{
    const int rc = m_store->DeleteWatchRec(m_map.ToShared(dir));
    LoadMap();
    return rc;
}

// ---- MOVIE rows --------------------------------------------------------------

int MappedCatalogue::InsertIntoMovieRec(const MovieRec& rec)
{
    return m_store->InsertIntoMovieRec(Shared(rec));
}

int MappedCatalogue::UpdateMovieRec(const MovieRec& rec)
{
    return m_store->UpdateMovieRec(Shared(rec));
}

int MappedCatalogue::DeleteMovieRec(const wxString& path)
{
    return m_store->DeleteMovieRec(m_map.ToShared(path));
}

int MappedCatalogue::CountMovieName(const wxString& name)
{
    return m_store->CountMovieName(name);
}

StripStore* MappedCatalogue::SharedStrips()
{
    return m_store->SharedStrips();
}

int MappedCatalogue::ScoreUpMovie(const wxString& path)
{
    return m_store->ScoreUpMovie(m_map.ToShared(path));
}

int MappedCatalogue::ScoreDownMovie(const wxString& path)
{
    return m_store->ScoreDownMovie(m_map.ToShared(path));
}

int MappedCatalogue::ViewCountUp(const wxString& path)
{
    return m_store->ViewCountUp(m_map.ToShared(path));
}

int MappedCatalogue::UpdateViewDate(const wxString& path, const wxString& date)
{
    return m_store->UpdateViewDate(m_map.ToShared(path), date);
}

int MappedCatalogue::UpdateMovieComment(const wxString& path, const wxString& comment)
{
    return m_store->UpdateMovieComment(m_map.ToShared(path), comment);
}

int MappedCatalogue::ResetViewCounter()
{
    return m_store->ResetViewCounter();
}

int MappedCatalogue::InsertWholeMovieRec(const MovieRec& rec)
{
    return m_store->InsertWholeMovieRec(Shared(rec));
}

int MappedCatalogue::InsertWholeMovieRecs(const MovieList& rows)
{
    MovieList shared;
    shared.reserve(rows.size());
    for (const MovieRec& rec : rows)
        shared.push_back(Shared(rec));
    return static_cast<Catalogue&>(*m_store).InsertWholeMovieRecs(shared);
}

bool MappedCatalogue::GetMovieByPath(const wxString& path, MovieRec& rec, bool includeImages)
{
    if (!m_store->GetMovieByPath(m_map.ToShared(path), rec, includeImages))
        return false;
    rec.MOVIE_PATH = m_map.ToLocal(rec.MOVIE_PATH);
    return true;
}

std::vector<std::optional<MovieRec>> MappedCatalogue::GetMoviesByPaths(const std::vector<wxString>& paths,
                                                                       bool includeImages)
{
    std::vector<wxString> shared;
    shared.reserve(paths.size());
    for (const wxString& path : paths)
        shared.push_back(m_map.ToShared(path));
    std::vector<std::optional<MovieRec>> rows = m_store->GetMoviesByPaths(shared, includeImages);
    for (std::optional<MovieRec>& row : rows)
        if (row)
            row->MOVIE_PATH = m_map.ToLocal(row->MOVIE_PATH);
    return rows;
}

Catalogue::RowSummary MappedCatalogue::SummariseRows(const wxString& folder, bool subFolders)
{
    return m_store->SummariseRows(m_map.ToShared(FilePath::AddPathSeparator(folder)), subFolders);
}

int MappedCatalogue::DeleteRowsOfFolder(const wxString& folder, bool subFolders)
{
    return m_store->DeleteRowsOfFolder(m_map.ToShared(FilePath::AddPathSeparator(folder)), subFolders);
}

int MappedCatalogue::SelectFromMovie(MovieList& list, const wxString& folder, const wxString& keyword, int key,
                                     bool subFolders, bool includeImages)
{
    if (m_map.IsIdentity())
        return m_store->SelectFromMovie(list, folder, keyword, key, subFolders, includeImages);

    // The folder's rows on the server, and with its sub-folders those of the
    // folders inside it that lie elsewhere there (one share mounted below a
    // folder of this computer's own).
    std::vector<wxString> prefixes{m_map.ToShared(folder)};
    if (subFolders && !folder.empty())
    {
        std::vector<wxString> inside;
        for (const PathMap::Entry& e : m_map.Entries())
            if (e.local.StartsWith(folder))
                inside.push_back(e.shared);
        std::sort(inside.begin(), inside.end(),
                  [](const wxString& a, const wxString& b) { return a.length() < b.length(); });
        for (const wxString& shared : inside)
            if (std::none_of(prefixes.begin(), prefixes.end(),
                             [&](const wxString& p) { return shared.StartsWith(p); }))
                prefixes.push_back(shared);
    }
    // Duplicates are found over all the rows, once they are together.
    const bool several = prefixes.size() > 1;
    const int askKey = several && key == SortMovie::SORT_FIND_DUP ? SortMovie::SORT_NAME_A : key;
    // The keyword is matched against the paths as spelled here, so the
    // server is asked for the folder's rows without it.
    MovieList rows;
    int rc = kOk;
    for (const wxString& prefix : prefixes)
    {
        const int part = m_store->SelectFromMovie(rows, prefix, wxString(), askKey, subFolders, includeImages);
        rc = rc == kOk ? part : rc;
    }
    std::string pattern;
    if (!keyword.empty())
    {
        const wxScopedCharBuffer utf8 = keyword.utf8_str();
        FoldCaseUtf8(utf8.data(), utf8.length(), pattern);
        pattern = "%" + pattern + "%";
    }
    std::string folded;
    MovieList kept;
    kept.reserve(rows.size());
    for (MovieRec& rec : rows)
    {
        rec.MOVIE_PATH = m_map.ToLocal(rec.MOVIE_PATH);
        // A folder nested in this one that is found elsewhere here.
        if (!folder.empty() && !rec.MOVIE_PATH.StartsWith(folder))
            continue;
        if (!keyword.empty() && !Like(rec.MOVIE_PATH, pattern, folded) && !Like(rec.COMMENT1, pattern, folded))
            continue;
        kept.push_back(std::move(rec));
    }
    if (several && key >= 0)
        std::stable_sort(kept.begin(), kept.end(), KeyOrder(key));
    // Duplicates of which the keyword left one alone are none.
    if (key == SortMovie::SORT_FIND_DUP && (several || !keyword.empty()))
        HideDupFromMovie(kept);
    // The server ordered its own spelling; rows of different folders may
    // compare otherwise here.
    if (key == SortMovie::SORT_FILEPATH_A || (key < 0 && !folder.empty()))
        std::stable_sort(kept.begin(), kept.end(),
                         [](const MovieRec& a, const MovieRec& b) { return a.MOVIE_PATH < b.MOVIE_PATH; });
    else if (key == SortMovie::SORT_FILEPATH_D)
        std::stable_sort(kept.begin(), kept.end(),
                         [](const MovieRec& a, const MovieRec& b) { return b.MOVIE_PATH < a.MOVIE_PATH; });
    list.reserve(list.size() + kept.size());
    for (MovieRec& rec : kept)
        list.push_back(std::move(rec));
    return rc;
}

// ---- Shared operations' parts ---------------------------------------------------

int MappedCatalogue::Begin()
{
    return static_cast<Catalogue&>(*m_store).Begin();
}

int MappedCatalogue::Commit()
{
    return static_cast<Catalogue&>(*m_store).Commit();
}

void MappedCatalogue::Rollback()
{
    static_cast<Catalogue&>(*m_store).Rollback();
}

int MappedCatalogue::SetMoviePath(const wxString& from, const wxString& to)
{
    return static_cast<Catalogue&>(*m_store).SetMoviePath(m_map.ToShared(from), m_map.ToShared(to));
}

// A watch folder moved here: the server's row takes the new folder (as this
// computer spells it when no other folder holds it), and this computer finds
// it there. The other computers' folders of it stay theirs.
int MappedCatalogue::SetWatchDir(const wxString& dir, const wxString& to)
{
    const wxString sharedTo = m_map.ToShared(to);
    const int rc = static_cast<Catalogue&>(*m_store).SetWatchDir(m_map.ToShared(dir), sharedTo);
    if (rc != kOk)
        return rc;
    return SetLocalFolder(sharedTo, to);
}

bool MappedCatalogue::AnyRowIn(const wxString& folder, bool subFolders)
{
    return static_cast<Catalogue&>(*m_store).AnyRowIn(m_map.ToShared(folder), subFolders);
}

std::vector<wxString> MappedCatalogue::ContentTwins(const wxString& id, const wxString& size)
{
    std::vector<wxString> paths = static_cast<Catalogue&>(*m_store).ContentTwins(id, size);
    for (wxString& p : paths)
        p = m_map.ToLocal(p);
    return paths;
}

PgCatalogue* ServerStore(Catalogue* db)
{
    if (auto* mapped = dynamic_cast<MappedCatalogue*>(db))
        return &mapped->Store();
    return dynamic_cast<PgCatalogue*>(db);
}
}
