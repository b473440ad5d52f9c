/*
 * Reads the stored id and, when it fails the form check, replaces it with a fresh random one that
 * is written back at once.
 */
#include "ComputerId.h"

#include <wx/confbase.h>

#include <random>

namespace ComputerId
{
const char* const kKey = "/config/ComputerId";

bool IsWellFormed(const wxString& text)
{
    if (text.length() != 32)
        return false;
    for (const wxUniChar c : text)
    {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

wxString Get(wxConfigBase* config)
{
    wxString id;
    if (config)
        config->Read(kKey, &id);
    // A missing entry leaves id empty, which fails the length test, so first use and a damaged
    // value take the same path.
    if (IsWellFormed(id))
        return id;
    // 128 bits from the system's entropy: two computers never meet by chance.
    std::random_device entropy;
    id.clear();
    for (int i = 0; i < 4; ++i)
        id += wxString::Format("%08x", static_cast<unsigned>(entropy()));
    if (config)
    {
        config->Write(kKey, id);
        config->Flush();
    }
    return id;
}
}
