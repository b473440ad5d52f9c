// Watch folders whose drive is away: the folder tree shows them muted and
// marked, also when the folder itself is gone and the tree cannot list it.
// And watch folders that are being catalogued or were never scanned: the
// empty list says so instead of "no movies".
#include "Catalogue.h"
#include "FilePath.h"
#include "ThumbJobs.h"
#include "frmconfig.h"
#include "frmmain.h"

#include <wx/settings.h>
#include <wx/treectrl.h>

#include <algorithm>

namespace
{
// A tree item for a watch folder that is not there: its movies stay
// reachable. Selecting it opens its tab like any folder's item.
class OfflineDirItem : public wxDirItemData
{
public:
    // name: the part of path below the listed folder the item is put under.
    OfflineDirItem(const wxString& path, const wxString& name) : wxDirItemData(path, name, true)
    {
        m_isExpanded = true; // nothing to list: only offline folders below it, which we add
    }
};

wxDirItemData* DirData(wxTreeCtrl* tree, const wxTreeItemId& item)
{
    return dynamic_cast<wxDirItemData*>(tree->GetItemData(item));
}

wxString WithoutSeparator(const wxString& dir)
{
    wxString p = dir;
    while (p.length() > 1 && p.Last() == '/')
        p.RemoveLast();
    return p;
}
}

wxString frmMain::OfflineTreeLabel(const wxString& name)
{
    return wxString::Format(_("%s (offline)"), name);
}

void frmMain::RefreshOfflineFolders()
{
    m_offlineFolders = m_db ? m_db->GetOfflineWatchFolders() : std::vector<wxString>();
    std::sort(m_offlineFolders.begin(), m_offlineFolders.end());
    MarkOfflineFoldersInTree();
}

void frmMain::MarkOfflineFoldersInTree()
{
    wxTreeCtrl* tree = m_dirCtrl ? m_dirCtrl->GetTreeCtrl() : nullptr;
    if (!tree || !tree->GetRootItem().IsOk())
        return;
    const wxColour muted = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    auto isOffline = [this](const wxString& path) {
        return std::binary_search(m_offlineFolders.begin(), m_offlineFolders.end(), FilePath::AddPathSeparator(path));
    };

    // The items listed so far: marked when offline, back to their own look
    // when their folder is back; an added item whose folder is back goes.
    std::vector<wxTreeItemId> stack{tree->GetRootItem()};
    std::vector<wxTreeItemId> gone;
    while (!stack.empty())
    {
        const wxTreeItemId parent = stack.back();
        stack.pop_back();
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = tree->GetFirstChild(parent, cookie); item.IsOk();
             item = tree->GetNextChild(parent, cookie))
        {
            wxDirItemData* data = DirData(tree, item);
            if (!data || data->m_path.empty())
                continue;
            const bool added = dynamic_cast<OfflineDirItem*>(data) != nullptr;
            if (isOffline(data->m_path))
            {
                const wxString label = OfflineTreeLabel(data->m_name);
                if (tree->GetItemText(item) != label)
                    tree->SetItemText(item, label);
                tree->SetItemTextColour(item, muted);
            }
            else if (added)
            {
                gone.push_back(item);
                continue;
            }
            else if (tree->GetItemText(item) != data->m_name)
            {
                tree->SetItemText(item, data->m_name);
                tree->SetItemTextColour(item, wxNullColour);
            }
            stack.push_back(item);
        }
    }
    if (!gone.empty())
    {
        // Folders that are back: the tree lists them again from the disk, and
        // keeps the selected folder selected.
        const wxString selected = m_dirCtrl->GetPath();
        wxArrayString parents;
        for (const wxTreeItemId& item : gone)
        {
            if (wxDirItemData* parent = DirData(tree, tree->GetItemParent(item)))
                parents.Add(parent->m_path);
            tree->Delete(item);
        }
        for (const wxString& parent : parents)
            m_dirCtrl->CollapsePath(parent);
        if (!selected.empty())
            m_dirCtrl->SetPath(selected);
    }

    // Offline folders the tree cannot list: an item under the nearest folder
    // it has listed (parents come first in sorted order, so a gone folder's
    // offline sub-folders go under its item).
    for (const wxString& dir : m_offlineFolders)
    {
        const wxString path = WithoutSeparator(dir);
        wxTreeItemId at = tree->GetRootItem();
        wxString atPath;
        bool exact = false;
        for (;;)
        {
            wxTreeItemId next;
            size_t nextLength = 0;
            wxTreeItemIdValue cookie;
            for (wxTreeItemId item = tree->GetFirstChild(at, cookie); item.IsOk();
                 item = tree->GetNextChild(at, cookie))
            {
                wxDirItemData* data = DirData(tree, item);
                if (!data || data->m_path.empty())
                    continue;
                const wxString itemPath = WithoutSeparator(data->m_path);
                if (itemPath == path)
                {
                    exact = true;
                    break;
                }
                // The home folder's section rather than the root's.
                if (path.StartsWith(FilePath::AddPathSeparator(itemPath)) && itemPath.length() > nextLength)
                {
                    next = item;
                    nextLength = itemPath.length();
                }
            }
            if (exact || !next.IsOk())
                break;
            at = next;
            atPath = WithoutSeparator(DirData(tree, at)->m_path);
        }
        wxDirItemData* atData = DirData(tree, at);
        if (exact || at == tree->GetRootItem() || !atData || !atData->m_isExpanded)
            continue; // marked above, or its parent's folders are not listed yet
        const wxString rest = path.Mid(FilePath::AddPathSeparator(atPath).length());
        const wxTreeItemId item = tree->AppendItem(at, OfflineTreeLabel(rest), wxFileIconsTable::folder, -1,
                                                 new OfflineDirItem(path, rest));
        tree->SetItemTextColour(item, muted);
        tree->SetItemHasChildren(at);
    }
}

void frmMain::OnDirTreeExpanded(wxTreeEvent& event)
{
    event.Skip();
    MarkOfflineFoldersInTree();
}

// ---- Watch folders being catalogued or never scanned ---------------------------

const WatchRec* frmMain::FindWatchFolder(const wxString& folder) const
{
    for (const WatchRec& w : m_watchFolders)
        if (FilePath::IsSameDir(w.DIR, folder))
            return &w;
    return nullptr;
}

bool frmMain::IsUnscanned(const WatchRec& watch)
{
    const bool tree = watch.SUB == "1";
    if (!m_db || m_db->SummariseRows(watch.DIR, tree).rows > 0)
        return false;
    // Rows missing is not enough: a folder without media files has none
    // after its scan too. The listing stops at the first file that counts.
    const SettingsModel& settings = m_settings->Model();
    const bool images = settings.GetManageImage();
    wxArrayString files;
    size_t looked = 0;
    bool found = false;
    auto look = [&] {
        for (; looked < files.size() && !found; ++looked)
            found = ThumbJobs::IsManagedMedia(settings.GetMediaTypeFromPath(files[looked]), images);
        return !found;
    };
    ThumbJobs::ListWatchFolderFiles(watch.DIR, tree, files, look);
    look();
    return found;
}

wxString frmMain::WatchFolderHint(const wxString& folder, bool* cataloguing)
{
    const WatchRec* watch = FindWatchFolder(folder);
    if (!watch)
        return wxString();
    if (m_runActive && m_cataloguing && (m_cataloguingRun.empty() || FilePath::IsSameDir(m_cataloguingRun, folder)))
    {
        *cataloguing = true;
        return wxString::Format(_("Cataloguing %s ...\n\n"
                                  "Its movies are listed here once the folder has been read;\n"
                                  "their thumbnails follow."),
                                watch->DIR);
    }
    if (IsUnscanned(*watch))
        return wxString::Format(_("%s is not scanned yet: its movies are not in the catalogue.\n\n"
                                  "Press Folders > Create Thumbnail to catalogue them."),
                                watch->DIR);
    return wxString();
}

void frmMain::ShowCataloguing(const wxString& openFolder, const wxString& runFolder)
{
    m_cataloguing = true;
    m_cataloguingRun = runFolder;
    if (openFolder.empty())
        UpdateListState();
    else
        OpenScannedFolder(openFolder); // the one the scan's end opens too, while it has no movies
}
