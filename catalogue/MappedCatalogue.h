#pragma once

#include "Catalogue.h"

#include <memory>
#include <vector>

namespace catalogue
{
class PgCatalogue;

// One computer's own folders of the shared watch folders. The server spells
// every path as the computer that first registered its watch folder did;
// each computer may find a watch folder elsewhere (one share mounted at
// /mnt/nas/films here, at /media/films there). A path is translated by the
// longest folder that holds it, compared by whole folder names; a path no
// folder holds is the same on both sides.
class PathMap
{
public:
    struct Entry
    {
        wxString shared; // both end in the separator
        wxString local;
    };
    PathMap() = default;
    explicit PathMap(std::vector<Entry> entries);

    wxString ToShared(const wxString& local) const;
    wxString ToLocal(const wxString& shared) const;
    // Every path is spelled alike on both sides.
    bool IsIdentity() const { return m_identity; }
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
    bool m_identity = true;
};

// A server's catalogue as one computer sees it: every path that goes in is
// turned from this computer's spelling into the shared one, every path that
// comes out the other way, so its callers (the engine, the command line, the
// window, and the shared operations of Catalogue such as the offline rules)
// see local paths only. Opening it notes the computer on the server.
class MappedCatalogue : public Catalogue
{
public:
    MappedCatalogue(std::unique_ptr<PgCatalogue> store, const wxString& computerId);
    ~MappedCatalogue() override;

    PgCatalogue& Store() { return *m_store; }
    MappedCatalogue* Mapping() override { return this; }
    const wxString& ComputerId() const { return m_computerId; }
    // This computer's folders, as last read from the server.
    const PathMap& Map() const { return m_map; }
    // The watch folders as the server spells them, ascending.
    int SelectSharedWatch(WatchList& list);
    // This computer finds the watch folder shared (as the server spells it)
    // at local. Both end in the separator.
    int SetLocalFolder(const wxString& shared, const wxString& local);
    // Whether this computer has a folder of the shared watch folder.
    bool HasLocalFolder(const wxString& shared) const;

    const wxString& GetPath() const override;
    bool IsOpen() const override;
    bool Reopen() override;
    wxString Problem() const override;
    void SetBusyListener(BusyListener listener) override;
    void SetBusyWait(int waitMs) override;

    // Other computers' changes, their paths in this computer's spelling.
    int TakeChanges(Changes& changes) override;

    int SelectFromWatch(WatchList& list) override;
    int InsertIntoWatchRec(const WatchRec& rec) override;
    int DeleteWatchRec(const wxString& dir) override;

    int InsertIntoMovieRec(const MovieRec& rec) override;
    int UpdateMovieRec(const MovieRec& rec) override;
    int DeleteMovieRec(const wxString& path) override;
    int CountMovieName(const wxString& name) override;
    // Strips carry no paths: the server's, as they are.
    StripStore* SharedStrips() override;
    int ScoreUpMovie(const wxString& path) override;
    int ScoreDownMovie(const wxString& path) override;
    int ViewCountUp(const wxString& path) override;
    int UpdateViewDate(const wxString& path, const wxString& date) override;
    int UpdateMovieComment(const wxString& path, const wxString& comment) override;
    int ResetViewCounter() override;
    int InsertWholeMovieRec(const MovieRec& rec) override;
    bool GetMovieByPath(const wxString& path, MovieRec& rec, bool includeImages) override;
    std::vector<std::optional<MovieRec>> GetMoviesByPaths(const std::vector<wxString>& paths,
                                                          bool includeImages) override;
    RowSummary SummariseRows(const wxString& folder, bool subFolders) override;
    int DeleteRowsOfFolder(const wxString& folder, bool subFolders) override;
    int SelectFromMovie(MovieList& list, const wxString& folder, const wxString& keyword, int key,
                        bool subFolders, bool includeImages) override;

protected:
    int InsertWholeMovieRecs(const MovieList& rows) override;
    int Begin() override;
    int Commit() override;
    void Rollback() override;
    int SetMoviePath(const wxString& from, const wxString& to) override;
    int SetWatchDir(const wxString& dir, const wxString& to) override;
    bool AnyRowIn(const wxString& folder, bool subFolders) override;
    std::vector<wxString> ContentTwins(const wxString& id, const wxString& size) override;
    bool FoundHere(const wxString& dir) override;

private:
    // Notes this computer and reads its folders (after each open).
    void Register();
    int LoadMap();
    MovieRec Shared(const MovieRec& rec) const;

    std::unique_ptr<PgCatalogue> m_store;
    wxString m_computerId;
    PathMap m_map;
};

// The server store of a catalogue, wrapped or not; null for a file's.
PgCatalogue* ServerStore(Catalogue* db);
}
