#pragma once

#include <wx/string.h>

// Where a catalogue server is, as a person types it, and the postgresql://
// URI the store connects with. No password is ever part of it: libpq finds
// one in ~/.pgpass, PGPASSWORD or a service file.
namespace catalogue
{
// An empty part takes libpq's default (PGHOST or the local socket, 5432,
// the login name).
struct ServerAddress
{
    wxString host; // a name, an address, or a socket folder starting with /
    wxString port;
    wxString database;
    wxString user;

    bool operator==(const ServerAddress& o) const
    {
        return host == o.host && port == o.port && database == o.database && user == o.user;
    }
    bool operator!=(const ServerAddress& o) const { return !(*this == o); }
};

// The URI with every part percent-encoded as UTF-8, so that each text
// reaches libpq exactly as given (an @, a /, spaces, any script).
wxString MakeServerUri(const ServerAddress& address);

// The parts libpq reads from uri (a postgresql:// URI or key=value words).
// False, with libpq's reason in error, when it cannot read it. password
// receives a password the text carried (empty when none).
bool ParseServerUri(const wxString& uri, ServerAddress& address, wxString* password = nullptr,
                    wxString* error = nullptr);

// Whether text is a port: empty (the default) or a number from 1 to 65535.
bool IsPortText(const wxString& text);
}
