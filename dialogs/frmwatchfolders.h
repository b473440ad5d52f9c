#pragma once

#include "Catalogue.h"
#include "MovieRec.h"

#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <memory>
#include <functional>

namespace registration
{
struct Result;
}

class Catalogue;
class SettingsModel;
class frmWatchFolders;
class wxButton;
class wxConfigBase;
class wxGrid;
class wxTextCtrl;
class StatusProgress;

// Folders dropped on the watch-folder window become watch folders.
class DnDFile : public wxFileDropTarget
{
public:
    explicit DnDFile(frmWatchFolders* owner) : m_owner(owner) {}
    // Adds every dropped name that is an existing folder, in order; other
    // names are ignored. Accepts the drop, unless a tree add is running.
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override;

private:
    frmWatchFolders* m_owner;
};

// The window that lists, adds and deletes watch folders. It edits the main
// window's watch list in place and, when it closes after an add, may post a
// menu command (ID_UPDATE_CHECK, text: the folder the list opens on, the
// first one added) to its parent.
class frmWatchFolders : public wxFrame
{
    wxDECLARE_EVENT_TABLE();

public:
    enum
    {
        ID_STATIC = 5105,
        ID_PATH = 10050,
        ID_BUTTON_PATH = 10016,
        ID_BUTTON_ADD = 10010,
        ID_BUTTON_ADD_TREE = 10048,
        ID_GRID = 10018,
        ID_BUTTON_DELETE = 10011,
        ID_BUTTON_LOCAL = 10012,
        ID_BUTTON_OK = 10127,
        ID_STATUSBAR = 10032,
        // Posted to the parent on closing: scan all watch folders, open the text's folder.
        ID_UPDATE_CHECK = 13000,
    };

    // db, watchFolders, config and settings are not owned and must outlive the
    // window. settings gives the thumbnail root (asked at each delete);
    // thumbWidth/Height/Count are the current thumbnail style of the run.
    frmWatchFolders(wxWindow* parent, Catalogue* db, const wxString& initialPath, WatchList& watchFolders,
                    wxConfigBase* config, const SettingsModel* settings, int thumbWidth, int thumbHeight,
                    int thumbCount, wxWindowID id = 10123, const wxString& caption = _("frmWatchFolders"),
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(500, 300),
                    long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);

    ~frmWatchFolders() override;

    // Reloads the watch list from the catalogue (ascending DIR) and shows it;
    // grid row n is list entry n.
    void UpdateGrid();
    // The state column as wide as its texts, the folder column the rest.
    void FitColumns();
    // What the second column says of each folder (whether changes in it are
    // picked up); the grid is shown again with it, and the rows in view are
    // asked again every kStateRefreshMs while the window is open.
    void SetWatchStateText(std::function<wxString(const wxString& dir)> stateText);
    static constexpr int kStateRefreshMs = 1000;
    // Asks the state texts of the rows in view again; true when one changed.
    bool RefreshWatchStates();
    // Called after every reload of the list (an add or a delete may have
    // changed it), so that the watcher takes the change up at once.
    void SetWatchListChanged(std::function<void()> changed) { m_watchListChanged = std::move(changed); }
    // Asked before a folder is added: false when the catalogue cannot take it
    // (the check has told the user why). None: always ready.
    void SetCatalogueCheck(std::function<bool()> check) { m_catalogueCheck = std::move(check); }
    bool CatalogueReady() { return !m_catalogueCheck || m_catalogueCheck(); }
    // Add, Add_Tree, Delete, OK and the grid; the path box and "..." stay usable.
    void EnableGUI(bool enable);
    // One folder as a watch folder; refuses a missing folder and one that is
    // already a watch folder, with a message.
    void AddWatchFolderEntry(const wxString& path);
    // The folder and every non-hidden folder below it, each a watch folder of
    // its own; present ones are skipped silently. Yields while it lists and
    // adds; Stop (the Add_Tree button meanwhile), Escape or closing the
    // window end it, keeping the folders added so far.
    void AddWatchFolderTreeEntry(const wxString& path);
    bool IsTreeAddRunning() const { return m_treeAddRunning; }
    // The question of a Delete that takes offline watch folders: names them
    // and counts the rows and the user data that go with them.
    static wxString OfflineDeleteQuestion(const std::vector<wxString>& offline, const Catalogue::RowSummary& rows);
    // After an add, asks whether to create thumbnails, naming the folder the
    // list will open on; Yes posts the follow-up to the parent. Forgets the
    // added folders either way.
    void UpdateCheckAndClose();
    // On closing: a folder chosen or typed into the path box and never added
    // is offered as a watch folder (Yes adds it, No drops it, Cancel, when
    // canCancel, keeps the window open: false).
    bool OfferPathBoxFolder(bool canCancel);

    // On a catalogue shared through a server: this computer's own folder of
    // the selected watch folder, chosen with the folder chooser. False when
    // nothing was changed (the user was told why, if there was a reason).
    bool SetLocalFolderOfSelection();

    const wxString& GetLastAddedPath() const { return m_lastAddedPath; }
    wxGrid* GetGrid() const { return m_grid; }
    StatusProgress* GetProgressBar() const { return m_progress.get(); }
    wxTextCtrl* GetPathBox() const { return m_pathBox; }
    wxButton* GetLocalFolderButton() const { return m_localButton; }

protected:
    // The modal folder chooser; empty when cancelled.
    virtual wxString ChooseFolder(const wxString& start);

private:
    void CreateControls();
    // Rows a registration stored go into the list; a refusal is told.
    void TakeResult(const registration::Result& result);
    void SavePathBox();
    // The widest state text, in pixels with the cell's margins.
    int StateTextWidth();
    // Rows whose state text is wider than its column grow to show it wrapped.
    void FitRowHeights();

    void OnButtonWatchFolderPathClick(wxCommandEvent& event);
    void OnButtonAddClick(wxCommandEvent& event);
    void OnButtonAddTreeClick(wxCommandEvent& event);
    void OnButtonDeleteClick(wxCommandEvent& event);
    void OnButtonLocalClick(wxCommandEvent& event);
    void OnButtonClose(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnPathChanged(wxCommandEvent& event);

    Catalogue* m_db;
    WatchList& m_watchFolders;
    wxConfigBase* m_config;
    const SettingsModel* m_settings;
    int m_thumbWidth;
    int m_thumbHeight;
    int m_thumbCount;
    wxWindow* m_parentWindow;
    wxString m_lastAddedPath;
    wxString m_firstAddedPath; // the list opens on it after the scan
    // A tree add yields to the event loop; a close asked for meanwhile waits for it.
    bool m_treeAddRunning = false;
    bool m_closePending = false;
    bool m_stopRequested = false;
    std::function<wxString(const wxString&)> m_watchStateText;
    wxTimer m_stateTimer;
    std::function<bool()> m_catalogueCheck;
    std::function<void()> m_watchListChanged;
    // The path box's text that needs no question on closing: what it showed
    // at the start or was last added from.
    wxString m_pathHandled;

    wxTextCtrl* m_pathBox = nullptr;
    wxButton* m_addButton = nullptr;
    wxButton* m_addTreeButton = nullptr;
    wxButton* m_deleteButton = nullptr;
    wxButton* m_localButton = nullptr; // shown for a catalogue on a server only
    wxButton* m_okButton = nullptr;
    wxGrid* m_grid = nullptr;
    std::unique_ptr<StatusProgress> m_progress; // the tree add's bar
};
