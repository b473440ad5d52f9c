/*
 * Turns a thumbnail style and an id into paths on disk, and creates the style folder or deletes an
 * id's files there. Paths are built in steps, from style to folder name to folder to file name, so
 * lookup and deletion agree on the location. Nothing is cached: the folder is worked out from the
 * arguments on each call.
 */
#include "ThumbStore.h"

#include "FilePath.h"

#include <wx/arrstr.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

namespace ThumbStore
{
wxString StyleFolderName(const ThumbStyle& style)
{
    // textWidth is left out, so styles that differ only in it share one folder; 80, 60 and 7 give
    // "80x60x7".
    return wxString::Format("%dx%dx%d", style.width, style.height, style.count);
}

wxString StyleFolder(const wxString& thumbRoot, const ThumbStyle& style)
{
    return FilePath::AddPathSeparator(FilePath::AddPathSeparator(thumbRoot) + StyleFolderName(style));
}

wxString ThumbFileName(const wxString& id, int number)
{
    return wxString::Format("%s_%02d.jpg", id, number);
}

wxString ThumbPathInFolder(const wxString& styleFolder, const wxString& id, int number)
{
    return FilePath::AddPathSeparator(styleFolder) + ThumbFileName(id, number);
}

bool CreateStyleFolder(const wxString& thumbRoot, const ThumbStyle& style)
{
    const wxString folder = StyleFolder(thumbRoot, style);
    if (wxDirExists(folder))
        return true;
    wxLogNull quiet; // a missing root is the caller's to report
    // Flags 0 leave out wxPATH_MKDIR_FULL, so a missing thumbRoot makes this fail instead of being
    // created.
    return wxFileName::Mkdir(folder, 0777, 0);
}

wxString ThumbPath(const wxString& thumbRoot, const ThumbStyle& style, const wxString& id, int number)
{
    return StyleFolder(thumbRoot, style) + ThumbFileName(id, number);
}

wxString LastThumbPath(const wxString& thumbRoot, const ThumbStyle& style, const wxString& id)
{
    return ThumbPath(thumbRoot, style, id, style.count);
}

int DeleteThumb(const wxString& thumbRoot, const ThumbStyle& style, const wxString& id)
{
    // Ids are hex digits; anything else would widen the wildcard below.
    if (id.empty() || id.find_first_of("*?/[]") != wxString::npos)
        return 0;
    const wxString folder = StyleFolder(thumbRoot, style);
    if (!wxDirExists(folder))
        return 0;
    wxArrayString names;
    {
        // The names are collected and the directory closed before deletion starts, so the listing
        // does not change while it is being read.
        wxDir dir(folder);
        if (!dir.IsOpened())
            return 0;
        wxString name;
        for (bool more = dir.GetFirst(&name, id + "*.jpg", wxDIR_FILES | wxDIR_HIDDEN); more;
             more = dir.GetNext(&name))
            names.Add(name);
    }
    int deleted = 0;
    wxLogNull quiet; // a file in use stays, without a message
    for (const wxString& name : names)
        if (wxRemoveFile(folder + name))
            ++deleted;
    return deleted;
}
}
