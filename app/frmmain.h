#pragma once

#include "CreateThumbProcess.h"
#include "FolderWatcher.h"
#include "MovieRec.h"
#include "ids.h"

#include <wx/aui/auibook.h>
#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dirctrl.h>
#include <wx/frame.h>
#include <wx/spinbutt.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class wxConfigBase;
class wxTreeEvent;
class wxProcessEvent;
class frmConfig;
class frmAbout;
class Catalogue;
class BrowserTabDataManager;
class AppVersion;
class InvokePlayer;
class wxCloseEvent;
class frmWatchFolders;
class LibraryEngine;
struct LibraryRunSummary;
class StatusProgress;

// The main window: menus, folder tree, the open folder's movie list, the
// detail panel and the status bar. Handlers gather what the window holds, call
// the headless libraries and show the result; they are spread over
// frmmain_*.cpp by concern.
class frmMain : public wxFrame
{
    wxDECLARE_CLASS(frmMain);
    wxDECLARE_EVENT_TABLE();

public:
    frmMain(wxWindow* parent, wxWindowID id = ID_FRMMAIN, const wxString& caption = wxEmptyString,
            const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(930, 600),
            long style = wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX |
                         wxRESIZE_BORDER);
    ~frmMain() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                const wxSize& size, long style);
    void CreateControls();
    // Menu accelerators and the Enter keys of the filter and comment boxes.
    void AddKeyboardShortcuts();

    static wxBitmap GetBitmapResource(const wxString& name);
    // The header logo's file for the window's background.
    static wxString LogoName();
    // The width of the folder tree's pane on a first start.
    static constexpr int kDefaultTreeWidth = 240;
    void ShowCutFolderNamesInTips();
    // Shortens the details box to the whole lines of text that fit.
    void FitDetailsToWholeLines();
    static bool ShowToolTips() { return true; }

    // Busy state of background thumbnail work: only Stop stays usable.
    void DisableGUIforProcessRunning(bool running);

    // Empties the temporary folder (sub-folders and hidden files too); the folders stay.
    void RemoveTempFilesAll();

    // --- window state across runs
    void ReadConfig(wxConfigBase* config);
    void WriteConfig(wxConfigBase* config);
    // Shrinks and moves the window so all of it lies on its display.
    void KeepOnDisplay();

    // A folder from a later start (or the command line): the window comes to
    // the front with the tree on the folder, which lists it when it is a
    // watch folder. Empty: to the front only.
    void ShowFolderFromOutside(const wxString& folder);

    // --- browsing
    void AddTabBrowserPage(const wxString& folder);
    int GetTabBrowserIndexByFolderPath(const wxString& path);
    void RefreshWindow(int viewType, const wxString& keyword, bool makeAlbum);
    // Re-reads one listed movie and redraws its row alone (selection, scroll
    // and the other rows stay); the whole list when the movie is not listed.
    void RefreshMovieRow(const wxString& path);
    void RefreshGrid(const wxString& folder);
    void SearchKeyword();

    // --- selection
    wxString GetSelectedMoviePath();
    // Start of playback for a double-click at x on a strip of count thumbnails
    // of the given width: thumbnail k starts at k/count of the length.
    static double StartTimeForClick(double duration, int count, int width, int x);
    // Where a context menu opens: the window's centre for keyboard requests.
    wxPoint ContextMenuPosition(const wxPoint& screenPos) const;
    void CommentCommit();
    // The catalogue's score of a row, 0 to Catalogue::kMaxScore.
    static int ScoreOf(const MovieRec& rec);
    // What a screen reader says for a row: name, length, score and comment.
    static wxString SpokenRowText(const MovieRec& rec);
    void ShowContextMenuDirCtrl(const wxPoint& point);
    void ShowContextMenuMovie(const wxPoint& point);

    // --- playback and shell
    void PlayMovie(double startSeconds);
    void OpenMovieFolder();
    void OpenMovieFolderAndSelect();

    // Web pages of the help menu; the update query names the platform and version.
    // Empty when the build configured no address.
    // The tree's label of an offline watch folder.
    static wxString OfflineTreeLabel(const wxString& name);
    static wxString SupportUrl();
    static wxString UpdateUrl(const AppVersion& version);
    static wxString UpdateUrl(const wxString& base, const AppVersion& version);
    // Manual, the two web pages when they have an address, About.
    static wxMenu* CreateHelpMenu(bool withSupport, bool withUpdate);
    static const char* const kManualFile;
    frmAbout* GetLastAbout() const { return m_about; }

    // --- album
    void CreateHtml(const wxArrayString& rows);
    wxString AlbumPath() const; // index.html in the settings information folder

    // Hands a file, folder or address to the desktop (xdg-open); when that
    // fails, the status bar says so with the target.
    void OpenWithDesktopTold(const wxString& target);
    // What the status bar says when xdg-open ended with this status.
    static wxString DesktopOpenFailure(const wxString& target, int status);

    // --- scan and thumbnail jobs
    // Scans the watch folders (all of them when folder is empty, else the one
    // whose DIR is exactly folder) into the catalogue, then runs the job
    // queue, through the library engine. Callers enter the busy state first.
    void UpdateCheck(const wxString& folder);
    // Deletes and re-makes the selected movie's thumbnails with the snapshot
    // method the menu command stored.
    void RecreateThumbnail();
    // Deletes one movie's thumbnail files in the current style folder.
    void DeleteThumb(const wxString& moviePath);
    // Strips another computer cut, for rows about to be shown (a server's catalogue).
    void FillSharedStrips(const MovieList& list);
    // True from a scan's start until the job queue has ended.
    bool IsThumbRunActive() const { return m_runActive; }
    int GetSnapshotMethod() const { return m_snapshotMethod; }
    // A snapper running now (0 when none), and the engine's snapper children.
    long GetSnapperPid() const;
    ThumbProcessList& GetThumbProcesses();
    LibraryEngine& GetEngine();

    // Progress of long work in the status bar, beside its text: a bar with
    // "done/total" and a Stop button that does what the panel's Stop does.
    // total <= 0 while the amount is not known yet (the bar pulses). Cheap
    // per item: the bar is redrawn at most every 100 ms, and at once when
    // it appears or reaches the total.
    void ShowProgressBar(long done, long total);
    void HideProgressBar();
    StatusProgress* GetProgressBar() const { return m_progressBar.get(); }
    // Every progress or result text shown in the status bar (tests watch it).
    void SetStatusListener(std::function<void(const wxString&)> listener) { m_statusListener = std::move(listener); }

    // --- picking up changes in the watch folders (frmmain_watch.cpp)
    // (Re)starts watching the watch list as the settings say; the same list
    // again changes nothing.
    void StartFolderWatch();
    FolderWatcher& GetFolderWatcher();
    // "yes", or why changes in the folder are not picked up.
    wxString WatchStateText(const wxString& dir);
    // Watch folders waiting for an update (tests look at it).
    size_t QueuedWatchUpdates() const { return m_watchWork.folders.size(); }

    // The catalogue could not be opened or made at start (a full disk, say):
    // tries again. False, with the user told why (boxes over parent), when it
    // still cannot; true at once when it is open.
    bool EnsureCatalogue(wxWindow* parent = nullptr);

    // A run that catalogues folders has begun (call after EnterRun): the list
    // opens on openFolder at once and, while it is empty, says the folder is
    // being catalogued. runFolder: the watch folder the run scans; empty: all.
    void ShowCataloguing(const wxString& openFolder, const wxString& runFolder);

    // --- a catalogue shared through a server (frmmain_live.cpp)
    // Other computers' changes are shown as they come (a server's catalogue only).
    void StartLiveChanges();
    void StopLiveChanges();
    bool IsServerGone() const;
    static wxString ServerGoneText();
    static wxString ServerBackText(size_t written);

    // Read-only access for the settings and watch-folder windows and for tests.
    Catalogue* GetDb() const { return m_db; }
    frmConfig* GetSettings() const { return m_settings; }
    WatchList& GetWatchFolders() { return m_watchFolders; }
    BrowserTabDataManager* GetTabs() const { return m_tabs; }
    const wxString& GetProgramDir() const { return m_programDir; }
    int GetSortKey() const { return m_sortKey; }
    int GetViewType() const { return m_viewType; }
    bool IsBusy() const { return m_busy; }

    // Event handlers (bound in the event table)
    void OnSize(wxSizeEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnMenuitemShowHtmlClick(wxCommandEvent& event);
    void OnMenuitemCommonSettingClick(wxCommandEvent& event);
    void OnMenuitemInitializeSettingClick(wxCommandEvent& event);
    void OnMenuitemExitClick(wxCommandEvent& event);
    void OnMenuitemCreateThumbnailClick(wxCommandEvent& event);
    void OnMenuitemEditWatchFolderClick(wxCommandEvent& event);
    void OnMenuitemOpenFolderClick(wxCommandEvent& event);
    void OnMenuitemPlayMovieClick(wxCommandEvent& event);
    void OnMenuitemOpenMovieFolderClick(wxCommandEvent& event);
    void OnMenuitemRecreateThumbnailClick(wxCommandEvent& event);
    void OnMenuitemRecreateThumbnail2Click(wxCommandEvent& event);
    void OnMenuitemRecreateThumbnail3Click(wxCommandEvent& event);
    void OnMenuitemRemoveMovieFileClick(wxCommandEvent& event);
    void OnMenuitemManualClick(wxCommandEvent& event);
    void OnMenuitemSupportClick(wxCommandEvent& event);
    void OnMenuitemUpdateClick(wxCommandEvent& event);
    void OnAboutClick(wxCommandEvent& event);
    void OnChoiceSubfolderSelected(wxCommandEvent& event);
    void OnChoiceSortMovieSelected(wxCommandEvent& event);
    void OnComboboxSearchSelected(wxCommandEvent& event);
    void OnButtonSearchClick(wxCommandEvent& event);
    void OnGenericdirctrlSelChanged(wxTreeEvent& event);
    void OnButtonDesktopClick(wxCommandEvent& event);
    void OnButtonMydocumentsClick(wxCommandEvent& event);
    void OnSplitterwindow2SashPosChanged(wxSplitterEvent& event);
    void OnAuinotebookBrowserPageClose(wxAuiNotebookEvent& event);
    void OnAuinotebookBrowserPageChanged(wxAuiNotebookEvent& event);
    void OnSpinbuttonScoreUp(wxSpinEvent& event);
    void OnSpinbuttonScoreDown(wxSpinEvent& event);
    void OnButtonCommentCommitClick(wxCommandEvent& event);
    void OnButtonCreateFolderAlbumClick(wxCommandEvent& event);
    void OnButtonCreateThumbnailClick(wxCommandEvent& event);
    void OnButtonStopClick(wxCommandEvent& event);
    void OnFrmWatchFoldersUpdateCheck(wxCommandEvent& event);
    // The settings window's "make the thumbnails of the new size now".
    void OnSettingsRemakeThumbnails(wxCommandEvent& event);
    void OnIdleRemakeAfterRun(wxIdleEvent& event);
    void OnCreateThumb(wxCommandEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnProcessTerm(wxProcessEvent& event);
    void OnLboxSelect(wxCommandEvent& event);

    // Controls
    wxMenu* m_fileMenu = nullptr;
    wxMenu* m_folderMenu = nullptr;
    wxMenu* m_movieMenu = nullptr;
    wxMenu* m_helpMenu = nullptr;
    wxBoxSizer* m_mainSizer = nullptr;
    wxChoice* m_folderModeChoice = nullptr;
    wxChoice* m_sortChoice = nullptr;
    wxComboBox* m_searchCombo = nullptr;
    wxBitmapButton* m_searchButton = nullptr;
    wxStaticText* m_countText = nullptr;
    wxBoxSizer* m_bodySizer = nullptr;
    wxSplitterWindow* m_outerSplitter = nullptr;
    wxGenericDirCtrl* m_dirCtrl = nullptr;
    wxButton* m_myDocumentsButton = nullptr;
    wxSplitterWindow* m_innerSplitter = nullptr;
    wxAuiNotebook* m_notebook = nullptr;
    wxPanel* m_detailPanel = nullptr;
    wxStaticText* m_scoreText = nullptr;
    wxSpinButton* m_scoreSpin = nullptr;
    wxTextCtrl* m_commentText = nullptr;
    wxButton* m_commitButton = nullptr;
    wxBitmapButton* m_makeAlbumButton = nullptr;
    wxBitmapButton* m_createThumbButton = nullptr;
    wxBitmapButton* m_stopButton = nullptr;
    wxTextCtrl* m_propertyText = nullptr;
    wxStatusBar* m_statusBar = nullptr;
    wxPanel* m_listPanel = nullptr;      // holds the notebook, or the hint when nothing is listed
    wxStaticText* m_emptyHint = nullptr; // why the list is empty and what to do

    // Title (listed folder and mode) and the empty-list hint, from what the window lists now.
    void UpdateListState();
    // The first window's size: wide enough for a row of the current strip, within the screen.
    wxSize DefaultFrameSize() const;

private:
    // Settings, catalogue, tab manager and watch list: created after the
    // controls, released before the temporary folder is emptied.
    void InitSettingsCatalogueAndTabs();
    void ShutdownSettingsCatalogueAndTabs();
    // Opens the catalogue the settings name: this computer's file (checked,
    // made from the template when missing) or the server's database. What
    // failed is told (boxes over parent) and kept in m_catalogueProblem.
    void OpenChosenCatalogue(wxWindow* parent, const wxString& folderProblem);
    // The settings chose another catalogue: the window moves to it (refused,
    // with the user told, while a run is on). False when refused.
    bool SwitchCatalogue();
    void CloseWatchFolderWindows();
    void FillSortChoice();
    void SetCountLabel(size_t rows);
    // The tree's accessible name and description follow its selected folder.
    void TellSelectedFolder();
    void KeepTabStripOutOfFocus();
    // The keyboard's place at start: the list when it is on screen, else the tree.
    void FocusListOrTree();
    void CloseOpenTab();
    void ShowTreeFolder(const wxString& folder);
    void ApplyThumbStyle();
    // Row colours from the system's list colours; again when the theme changes.
    void ApplyListColours();
    void OnSysColourChanged(wxSysColourChangedEvent& event);
    void CreateTabs();
    void DestroyTabs();
    int FolderMode() const;
    wxString SearchText() const;
    // Fills the detail panel, comment box and score from the selected row,
    // or empties them when no row is selected; called after every list rebuild.
    void ShowSelectedMovie();
    // The score spin button and the list's accessible name follow the shown
    // movie (null: none).
    void TellSelectedRow(const MovieRec* rec);
    void ChangeScore(wxSpinEvent& event);
    void SayNoMovieSelected();
    // True when the open tab may list movies of folder in the current folder mode.
    bool TabListsFolder(const wxString& folder) const;
    wxString m_shownPath; // the movie the detail panel shows
    int m_shownScore = 0;  // and its score

    // Offline watch folders (DIR texts, sorted), as found at the last list
    // build or tree move; the tree's items show them.
    void RefreshOfflineFolders();
    void MarkOfflineFoldersInTree();
    void OnDirTreeExpanded(wxTreeEvent& event);
    std::vector<wxString> m_offlineFolders;

    // The empty list's words for a watch folder that is being catalogued
    // (cataloguing set) or was never scanned; empty for any other folder.
    wxString WatchFolderHint(const wxString& folder, bool* cataloguing);
    // A watch folder without a row while its folder holds files a scan would catalogue.
    bool IsUnscanned(const WatchRec& watch);
    // The watch folder whose DIR is folder; null when it is none.
    const WatchRec* FindWatchFolder(const wxString& folder) const;
    // Where a start opens when no folder was stored: the first watch folder
    // that lists movies, else the first; empty without watch folders.
    wxString FirstWatchFolderToOpen();
    // Scrolls the folder a start opened into view once the tree is on screen.
    void OnTreeFirstPaint(wxPaintEvent& event);
    bool m_cataloguing = false;  // ShowCataloguing's run, until it ends
    wxString m_cataloguingRun;   // the folder it scans; empty: all
    wxString m_catalogueProblem; // why the catalogue is not open, while it is not
    bool m_albumMade = false;    // the last album write went through

    // After the watch folders at or below folder were scanned: lists the first
    // of them that holds movies, with the tree on it.
    void OpenScannedFolder(const wxString& folder);

    std::unique_ptr<wxConfigBase> m_config;
    frmConfig* m_settings = nullptr; // a child window, destroyed with us
    Catalogue* m_db = nullptr;            // owned
    BrowserTabDataManager* m_tabs = nullptr; // owned
    AppVersion* m_version = nullptr;          // owned
    frmAbout* m_about = nullptr; // the newest About window; a child of ours
    std::unique_ptr<InvokePlayer> m_player;
    wxString m_programDir;
    bool m_busy = false;
    int m_snapshotMethod = 0;
    bool m_runByTools = false; // the next run cuts with the snapshot method's tools, not the media worker
    int m_sortKey = 0;
    int m_viewType = 1;
    int m_detailHeight = 278;
    WatchList m_watchFolders;
    wxTimer m_timer;
    bool m_stopRequested = false;

    // Scan and job queue state.
    // Title and status bar; `often` texts are shown at most every 100 ms
    // (the status listener still hears each).
    void ShowProgress(const wxString& text, bool often = false);
    void SetStatus(const wxString& text);
    void EnterRun();
    void LeaveRun();
    void EndRun(const wxString& status);
    void OnCloseDuringRun(wxCloseEvent& event);
    // The media workers are started while the window opens: a scan then reads at once.
    void PrepareWorkers();
    // Starts the engine on the watch folders (folder empty: all of them).
    // removedPaths: files and folders the watcher saw going.
    void StartLibraryRun(const std::vector<wxString>& folders, bool removeVanished,
                         const std::vector<wxString>& removedPaths = {});
    void OnLibraryRunFinished(const LibraryRunSummary& summary);
    // Registers folder as a watch folder; false (and the user told) when it could not be stored.
    bool RegisterFolder(const wxString& folder);
    // The DIR of the watch folder that is folder, compared as folders; empty when none.
    wxString WatchDirOf(const wxString& folder) const;
    friend class RunScope;

    // Live view: the state lives in frmmain_live.cpp.
    struct LiveState;
    std::shared_ptr<LiveState> m_live;
    void OnLiveTimer();
    // Closing with changes the server never got: tried once more, then asked.
    void OnCloseWithHeldChanges(wxCloseEvent& event);
    void ShowLiveChanges();
    void WriteHeldChanges();
    void NoteServerGone();
    // Whether a call that failed failed because the server is gone (the
    // status bar then says so). Costs no round trip.
    bool CatalogueUnreachable();
    // A write the server was gone for: kept and written when it is back
    // (true), or an ordinary failure or success (false).
    bool KeepUntilServerBack(int rc, std::function<int(Catalogue&)> write);

    // Catalogue writes: false, with the user told what failed and why, when
    // rc is a failure (one box per failed command, the reason in the status).
    bool CheckWrite(int rc, const wxString& what);

    std::unique_ptr<LibraryEngine> m_engine;
    std::function<void()> m_afterScan; // what a command does once its scan is over
    long m_lastRefresh = 0; // UTC seconds of the last list refresh, shared by all runs
    wxLongLong m_progressShown;
    bool m_runActive = false;
    int m_runDepth = 0;         // handlers of ours on the stack that may yield
    bool m_closePending = false; // a close asked for while one of them ran
    bool m_closeHooked = false;
    wxString m_deferredUpdateFolder;  // a watch-folder follow-up that came during a run
    bool m_updateDeferred = false;
    bool m_remakeDeferred = false; // a new thumbnail style asked for during a run
    std::function<void(const wxString&)> m_statusListener;
    std::unique_ptr<StatusProgress> m_progressBar;
    wxLongLong m_progressBarShown;

    // Folder watching.
    // What the watcher reported and no run has taken yet: one run takes it all.
    struct WatchWork
    {
        std::vector<wxString> folders;  // watch folders (DIR) in the order their changes came
        std::set<wxString> whole;       // of those, the ones to be looked at as a whole
        std::set<wxString> removed;     // files (and folders, with separator) gone
        std::set<wxString> subFolders;  // folders whose content changed
        wxLongLong since;               // when the oldest of it came (ms)
    };
    void OnWatchBatch(const WatchBatch& batch);
    void OnFolderUnwatched(const WatchFolderState& state);
    void OnWatchFallbackTimer();
    // batch: what changed; null for a whole-folder update (fallback).
    void QueueWatchUpdate(const wxString& folder, const WatchBatch* batch);
    void RunQueuedWatchUpdate();
    void RetryWatchUpdateLater(int ms);
    void StartWatchRun(const WatchWork& work);
    void AfterWatchScan(const WatchWork& work);
    // Lists again, from the disk, the tree items of these folders.
    void RefreshTreeFolders(const std::set<wxString>& folders);
    void WatchRunLeft();
    void StopFolderWatch();
    void ShowWatchStateIn(frmWatchFolders* window);
    std::unique_ptr<FolderWatcher> m_folderWatcher;
    std::unique_ptr<wxTimer> m_watchFallbackTimer;
    std::unique_ptr<wxTimer> m_watchRetryTimer; // asks again when the window was busy
    WatchWork m_watchWork;
    wxString m_watchNotice; // folders no longer watched, said again as their update closes
};
