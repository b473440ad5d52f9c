/*
 * Brings a catalogue file into a known state before other code works on it, and sorts whatever
 * goes wrong into a State. Prepare sends a missing path through CopyTemplate and then, like a
 * present one, through Check. ReplaceDamaged first moves the old file away with SetAside and only
 * then goes through Prepare, so the fresh copy finds its name free. Nothing is kept between calls;
 * reasons come from errno or from SQLite's own messages.
 */
#include "CatalogueFile.h"

#include <sqlite3.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace CatalogueFile
{
namespace
{
// Takes the code as an argument because later calls may change errno: CopyBytes and CopyTemplate
// read it before they clean up.
wxString SysError(int err)
{
    return wxString::FromUTF8(std::strerror(err));
}

// Copies every byte and syncs; false with errno's text.
bool CopyBytes(const wxString& from, const wxString& to, wxString* reason)
{
    const int in = open(from.fn_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
    {
        if (reason)
            *reason = SysError(errno);
        return false;
    }
    // The catalogue is the user's alone, wherever it is made.
    const int out = open(to.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL makes an existing file a failure too, so the copy never writes into a file it did not
    // create.
    if (out < 0)
    {
        if (reason)
            *reason = SysError(errno);
        close(in);
        return false;
    }
    bool ok = true;
    char buf[64 * 1024];
    for (;;)
    {
        const ssize_t n = read(in, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        // write() may take only a part: of 65536 bytes with 40000 written, the next round sends
        // the remaining 25536.
        for (ssize_t done = 0; done < n;)
        {
            const ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
            {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    // A full disk may only show when the data reaches it.
    if (ok && fsync(out) != 0)
        ok = false;
    // Saved before the two closes, which can set errno themselves. If it is zero, EIO serves as
    // the reason.
    const int err = errno;
    if (close(out) != 0 && ok)
        ok = false;
    close(in);
    if (!ok && reason)
        *reason = SysError(err ? err : EIO);
    return ok;
}

// Errors that say the file's bytes are not a sound catalogue; any other one
// (permissions, locks, I/O) says nothing about its content.
bool IsDamage(int rc)
{
    return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT || rc == SQLITE_FORMAT;
}

// SQLite makes its journal files beside the database, so a writable file in a read-only folder is
// not enough. A bare name such as movies.db has no folder part and means the current directory.
bool FolderWritable(const wxString& path)
{
    wxString folder = wxFileName(path).GetPath();
    if (folder.empty())
        folder = ".";
    return access(folder.fn_str(), W_OK) == 0;
}
}

bool CopyTemplate(const wxString& templatePath, const wxString& path, wxString* reason)
{
    // Only spares a useless copy: the path may still appear after this test, and link() below
    // settles that case.
    if (wxFileName::Exists(path))
    {
        if (reason)
            *reason = SysError(EEXIST);
        return false;
    }
    // Beside the target because link() cannot cross file systems; the process id keeps two
    // programs starting together apart.
    const wxString temp = wxString::Format("%s.part-%ld", path, static_cast<long>(getpid()));
    unlink(temp.fn_str()); // a leftover of an earlier run of this process id
    if (!CopyBytes(templatePath, temp, reason))
    {
        unlink(temp.fn_str());
        return false;
    }
    // link() never replaces: a catalogue made meanwhile by another start wins.
    if (link(temp.fn_str(), path.fn_str()) != 0)
    {
        if (reason)
            *reason = SysError(errno);
        unlink(temp.fn_str());
        return false;
    }
    // Both names now lead to the same file, so removing this one leaves the catalogue in place.
    unlink(temp.fn_str());
    return true;
}

Status Check(const wxString& path)
{
    Status status;
    status.path = path;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.utf8_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK)
    {
        status.state = IsDamage(rc) ? State::Damaged : State::CannotOpen;
        // SQLite usually hands out a connection even when opening fails. It holds the message, so
        // it is read first and closed afterwards.
        status.detail = db ? wxString::FromUTF8(sqlite3_errmsg(db)) : wxString::FromUTF8(sqlite3_errstr(rc));
        sqlite3_close(db);
        return status;
    }

    wxString problem;
    int failure = SQLITE_OK; // a statement that failed rather than reported damage
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
    if (rc == SQLITE_OK)
    {
        // A sound file gives the single row "ok", otherwise each row describes a fault and the
        // first is kept. Stepping to the end lets rc tell a finished check from one that broke
        // off.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        {
            const wxString line = wxString::FromUTF8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            if (line != "ok" && problem.empty())
                problem = line;
        }
        if (rc != SQLITE_DONE && problem.empty())
        {
            problem = wxString::FromUTF8(sqlite3_errmsg(db));
            failure = rc;
        }
    }
    else
    {
        problem = wxString::FromUTF8(sqlite3_errmsg(db));
        failure = rc;
    }
    sqlite3_finalize(st);

    if (problem.empty())
    {
        // An empty file passes the quick check: it is an empty database.
        st = nullptr;
        int tables = 0;
        if (sqlite3_prepare_v2(db,
                               "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('MOVIE', 'WATCH')",
                               -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            tables = sqlite3_column_int(st, 0);
        else
        {
            problem = wxString::FromUTF8(sqlite3_errmsg(db));
            failure = sqlite3_errcode(db);
        }
        sqlite3_finalize(st);
        // A file of zero bytes ends here: the quick check passes, tables is 0, and as failure is
        // still SQLITE_OK the state becomes Damaged.
        if (problem.empty() && tables != 2)
            problem = _("the MOVIE and WATCH tables are missing");
    }

    // SQLite opens a write-protected file read-only even when asked for read and write, so opening
    // without an error proves nothing. It must be asked before the connection is closed.
    const bool readOnly = sqlite3_db_readonly(db, "main") == 1;
    sqlite3_close(db);
    if (!problem.empty())
    {
        // With failure at SQLITE_OK the check itself spoke against the content. Any other code
        // that is not damage, such as SQLITE_BUSY, must not lead to Damaged, since that state
        // allows the file to be replaced; the folder then decides between CannotOpen and ReadOnly.
        status.state = failure == SQLITE_OK || IsDamage(failure) ? State::Damaged
                       : FolderWritable(path)                    ? State::CannotOpen
                                                                 : State::ReadOnly;
        status.detail = problem;
    }
    else if (readOnly || !FolderWritable(path))
    {
        status.state = State::ReadOnly;
    }
    if (status.state == State::ReadOnly)
        status.detail = _("the file or its folder is read-only");
    return status;
}

Status Prepare(const wxString& path, const wxString& templatePath)
{
    if (wxFileName::Exists(path))
        return Check(path);
    Status status;
    status.path = path;
    wxString reason;
    if (!CopyTemplate(templatePath, path, &reason))
    {
        status.state = State::CannotCreate;
        status.detail = reason;
        return status;
    }
    // The fresh copy is checked like any other file: only Ready turns into Created, so a bad
    // template or a read-only folder keeps its own state.
    status = Check(path);
    if (status.state == State::Ready)
        status.state = State::Created;
    return status;
}

wxString DamagedName(const wxString& path, const wxDateTime& when)
{
    return path + ".damaged-" + when.Format("%Y%m%d-%H%M%S");
}

wxString SetAside(const wxString& path, const wxDateTime& when)
{
    wxString aside = DamagedName(path, when);
    // Two damaged files in one second keep apart.
    for (int n = 2; wxFileName::Exists(aside); ++n)
        aside = DamagedName(path, when) + wxString::Format("-%d", n);
    // The catalogue itself goes first: if it cannot be renamed, its journal files have not been
    // moved away from it.
    if (rename(path.fn_str(), aside.fn_str()) != 0)
        return wxString();
    // The journal files belong to that file, not to the fresh one.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
    {
        // The suffix stays at the end because SQLite finds these files by the database's name;
        // content still in the log thus stays with the damaged file. Left behind, they could be
        // taken for the fresh catalogue's.
        if (wxFileName::Exists(path + suffix))
            rename((path + suffix).fn_str(), (aside + suffix).fn_str());
    }
    return aside;
}

Status ReplaceDamaged(const wxString& path, const wxString& templatePath, wxString* keptAs)
{
    const wxString aside = SetAside(path);
    // Set on failure too: an empty keptAs means the damaged file still has its old name.
    if (keptAs)
        *keptAs = aside;
    if (aside.empty())
    {
        Status status;
        status.path = path;
        status.state = State::CannotCreate;
        status.detail = SysError(errno);
        return status;
    }
    return Prepare(path, templatePath);
}

wxString Describe(const Status& status)
{
    // There is no default label, so compilers that warn about unhandled enum values can point to a
    // State added later.
    switch (status.state)
    {
    case State::Ready:
    case State::Created:
        return wxString();
    case State::ReadOnly:
        return wxString::Format(_("The catalogue %s cannot be written (%s): changes cannot be stored."),
                                status.path, status.detail);
    case State::Damaged:
        return wxString::Format(_("The catalogue %s is damaged (%s)."), status.path, status.detail);
    case State::CannotCreate:
        return wxString::Format(_("The catalogue %s cannot be created (%s)."), status.path, status.detail);
    case State::CannotOpen:
        return wxString::Format(_("The catalogue %s cannot be opened (%s)."), status.path, status.detail);
    }
    return wxString();
}
}
