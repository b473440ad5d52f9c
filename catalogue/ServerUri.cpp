#include "ServerUri.h"

#include <libpq-fe.h>

#include <cstring>
#include <string>

namespace catalogue
{
namespace
{
// RFC 3986's unreserved characters pass, and so do the bytes of letters
// beyond ASCII (none of them is an ASCII byte: the message shows the name as
// typed); every other byte is escaped, so the parser never takes a part's
// text for the URI's own punctuation.
wxString Encode(const wxString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    const wxScopedCharBuffer bytes = text.utf8_str();
    std::string out;
    for (size_t i = 0; i < bytes.length(); ++i)
    {
        // Unsigned, because a signed char would make bytes from 0x80 up negative, breaking both
        // the >= 0x80 test and the index into hex.
        const unsigned char c = static_cast<unsigned char>(bytes.data()[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c >= 0x80)
        {
            out += static_cast<char>(c);
        }
        else
        {
            out += '%';
            // High four bits first: an @ is 0x40 and becomes %40.
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return wxString::FromUTF8(out.data(), out.size());
}
}

wxString MakeServerUri(const ServerAddress& address)
{
    wxString uri = "postgresql://";
    if (!address.user.empty())
        uri += Encode(address.user) + "@";
    uri += Encode(address.host);
    if (!address.port.empty())
        uri += ":" + Encode(address.port);
    return uri + "/" + Encode(address.database);
}

bool ParseServerUri(const wxString& uri, ServerAddress& address, wxString* password, wxString* error)
{
    char* message = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.utf8_str().data(), &message);
    if (!options)
    {
        if (error)
            *error = message ? wxString::FromUTF8(message).Trim() : wxString("out of memory");
        PQfreemem(message);
        return false;
    }
    // Cleared only once the text has parsed, so a failure leaves the caller's address and password
    // as they were.
    address = ServerAddress();
    if (password)
        password->clear();
    for (const PQconninfoOption* o = options; o->keyword; ++o)
    {
        // The list names every option libpq knows; one the text does not set has no value, and its
        // field stays empty.
        if (!o->val)
            continue;
        const wxString value = wxString::FromUTF8(o->val);
        if (std::strcmp(o->keyword, "host") == 0)
            address.host = value;
        else if (std::strcmp(o->keyword, "port") == 0)
            address.port = value;
        else if (std::strcmp(o->keyword, "dbname") == 0)
            address.database = value;
        else if (std::strcmp(o->keyword, "user") == 0)
            address.user = value;
        else if (std::strcmp(o->keyword, "password") == 0 && password)
            *password = value;
    }
    PQconninfoFree(options);
    return true;
}

bool IsPortText(const wxString& text)
{
    if (text.empty())
        return true;
    // A leading zero is refused, so 0 and 05432 both fail here, while 99999 gets as far as the
    // range test.
    if (text.length() > 5 || text[0] == '0')
        return false;
    for (const wxUniChar c : text)
    {
        if (c < '0' || c > '9')
            return false;
    }
    long port = 0;
    return text.ToLong(&port) && port >= 1 && port <= 65535;
}
}
