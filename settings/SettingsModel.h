#pragma once

#include "ServerUri.h"

#include <wx/arrstr.h>
#include <wx/string.h>

class Catalogue;
class wxConfigBase;

// Every user setting that is not window geometry, without any window: players
// and viewers with the extensions they serve, the media filters, the settings
// information folder, thumbnail style and two switches. Keys live in the
// "config" group of the configuration store.
class SettingsModel
{
public:
    enum MediaType
    {
        MEDIA_NONE = 0,
        MEDIA_MOVIE = 1,
        MEDIA_IMAGE = 2
    };

    static const char* const kDefaultPlayer1;
    static const char* const kDefaultPlayer2;
    static const char* const kDefaultViewer1;
    static const char* const kDefaultMovieExtFilter;
    static const char* const kDefaultImageExtFilter;
    static constexpr size_t kMaxExtLength = 5;

    // Sane bounds of the numeric settings. A stored or typed number outside
    // them would freeze the list (hundreds of thousands of images) or fill
    // the disk with thumbnails.
    struct NumberRange
    {
        long min;
        long max;
    };
    static constexpr NumberRange kThumbWidthRange{16, 640};
    static constexpr NumberRange kThumbHeightRange{12, 480};
    static constexpr NumberRange kThumbNumRange{1, 50};
    static constexpr NumberRange kTextWidthRange{50, 2000};
    // text when it is a decimal number within range (kept as written, so
    // "080" stays); a number outside it becomes the nearer bound; anything
    // else becomes fallback.
    static wxString ClampNumberText(const wxString& text, NumberRange range, const wxString& fallback);
    // The same for each numeric setting, falling back to its default.
    wxString SaneThumbWidth(const wxString& text) const;
    wxString SaneThumbHeight(const wxString& text) const;
    wxString SaneThumbNum(const wxString& text) const;
    wxString SaneTextWidth(const wxString& text) const;

    // primaryDisplayWidth: the primary display's width in pixels (the model
    // never asks for a display itself); it decides the default thumbnail count.
    explicit SettingsModel(int primaryDisplayWidth = 0);

    void SetPrimaryDisplayWidth(int width);
    // Players 1 and 2 that a reset (and an absent key) falls back to; the
    // built-in defaults until the program picks installed ones.
    void SetDefaultPlayers(const wxString& player1, const wxString& player2);
    // "7" for a display wider than 1024 pixels, else "5".
    const wxString& GetDefaultThumbNum() const { return m_defaultThumbNum; }
    static wxString DefaultThumbNumFor(int displayWidth);

    // Loads every key (absent keys take their defaults, numbers are brought
    // into their ranges), then creates the settings information folder with
    // its parents (a failure is ignored).
    void ReadConfig(wxConfigBase* config);
    void WriteConfig(wxConfigBase* config) const;
    // Every setting back to its default (the settings information folder to the data folder).
    void ResetToDefaults();

    // Watching the watch folders for changes ("WatchFolders", on by default),
    // and the minutes between updates of folders that cannot be watched
    // ("WatchUpdateMinutes", 1..1440, 30 by default).
    static constexpr long kDefaultWatchUpdateMinutes = 30;
    static long ClampWatchUpdateMinutes(long minutes);
    bool GetWatchFolders() const { return m_watchFolders; }
    void SetWatchFolders(bool on) { m_watchFolders = on; }
    long GetWatchUpdateMinutes() const { return m_watchUpdateMinutes; }
    void SetWatchUpdateMinutes(long minutes) { m_watchUpdateMinutes = ClampWatchUpdateMinutes(minutes); }

    // Comma-separated text to a list of distinct lower-case extensions of at
    // most five characters; returns how many were added.
    static int CsvText2ExtArray(const wxString& text, wxArrayString& list);
    static wxString ExtArray2CsvText(const wxArrayString& list);
    static bool IsExistInExtArray(const wxArrayString& list, const wxString& ext);

    int GetMediaTypeFromPath(const wxString& path) const; // MediaType
    // Player (movie) or viewer (image) for path; empty for other files or an
    // empty chosen path. Higher-numbered players win.
    wxString GetMediaPlayerPath(const wxString& path) const;

    // AddSep(settings information folder) + "thum", created on every call.
    wxString GetThumbDir() const;
    // AddSep(settings information folder) + "Reelshelf.db"; copies the template
    // there first when no file exists (through a temporary name, never overwriting;
    // a failure is left to CatalogueFile::Prepare to report).
    wxString GetDbFilePath(const wxString& templatePath) const;

    // Players and viewers are numbered 1..4; extension lists exist for 2..4.
    wxString GetPlayerPath(int n) const;
    void SetPlayerPath(int n, const wxString& path);
    const wxArrayString& GetPlayerExt(int n) const;
    void SetPlayerExt(int n, const wxArrayString& exts);
    wxString GetViewerPath(int n) const;
    void SetViewerPath(int n, const wxString& path);
    const wxArrayString& GetViewerExt(int n) const;
    void SetViewerExt(int n, const wxArrayString& exts);

    const wxArrayString& GetMovieExtFilter() const { return m_movieFilter; }
    void SetMovieExtFilter(const wxArrayString& exts);
    const wxArrayString& GetImageExtFilter() const { return m_imageFilter; }
    void SetImageExtFilter(const wxArrayString& exts);

    wxString GetThumbWidth() const { return m_thumbWidth; }
    wxString GetThumbHeight() const { return m_thumbHeight; }
    wxString GetThumbNum() const { return m_thumbNum; }
    wxString GetTextWidth() const { return m_textWidth; }
    wxString GetSettingInfoDir() const { return m_settingInfoDir; }
    bool GetManageImage() const { return m_manageImage; }
    bool GetUseViewCounter() const { return m_useViewCounter; }
    void SetThumbWidth(const wxString& v) { m_thumbWidth = v; }
    void SetThumbHeight(const wxString& v) { m_thumbHeight = v; }
    void SetThumbNum(const wxString& v) { m_thumbNum = v; }
    void SetTextWidth(const wxString& v) { m_textWidth = v; }
    void SetSettingInfoDir(const wxString& v) { m_settingInfoDir = v; }
    void SetManageImage(bool on) { m_manageImage = on; }
    void SetUseViewCounter(bool on) { m_useViewCounter = on; }

    // The first folder that could not be made (settings information folder
    // or thumbnail root), as a message for the status bar; given once per
    // run, empty afterwards and when every folder was made.
    wxString TakeFolderProblem();

    // Stores the thumbnail count when the store has none yet: the window (which
    // picks it from the screen) and the command line then cut the same strips.
    void KeepThumbNum(wxConfigBase* config) const;

    // Probes and snapper runs at once ("Jobs at once"): 1..8, by default
    // the number of cores (at most 8).
    static constexpr int kMinJobsAtOnce = 1;
    static constexpr int kMaxJobsAtOnce = 8;
    static int DefaultJobsAtOnce();
    static int ClampJobsAtOnce(int jobs);
    int GetJobsAtOnce() const { return m_jobsAtOnce; }
    void SetJobsAtOnce(int jobs) { m_jobsAtOnce = ClampJobsAtOnce(jobs); }

    // Where the catalogue is: this computer's file in the settings
    // information folder (the default), or a database on a PostgreSQL server
    // ("CatalogueOnServer" and the "CatalogueServer..." keys; the typed texts
    // are kept as typed). No password is ever kept.
    enum class CatalogueStore
    {
        ThisComputer,
        Server,
    };
    CatalogueStore GetCatalogueStore() const { return m_catalogueStore; }
    void SetCatalogueStore(CatalogueStore store) { m_catalogueStore = store; }
    const catalogue::ServerAddress& GetServer() const { return m_server; }
    void SetServer(const catalogue::ServerAddress& server) { m_server = server; }
    // The server's postgresql:// URI while a server is chosen; empty for the file.
    wxString GetServerUri() const;
    // The server's parts from a URI someone pasted; a password in it is
    // dropped (droppedPassword tells). False, with libpq's reason, when the
    // text is not one libpq can read: nothing changes then.
    bool SetServerFromUri(const wxString& uri, bool* droppedPassword = nullptr, wxString* error = nullptr);
    // GetServerUri() of the settings in config, read alone: the command line
    // decides on its lock before it reads the rest.
    static wxString ChosenServerUri(wxConfigBase* config);

    // The catalogue (not owned); used by ResetViewCounts only.
    void SetDatabase(Catalogue* db) { m_db = db; }
    Catalogue* GetDatabase() const { return m_db; }
    // Every movie's view count to 0 and view date to empty. Returns the
    // catalogue's result code, -1 without a catalogue.
    int ResetViewCounts();

private:
    static bool ValidIndex(int n, int first) { return n >= first && n <= 4; }
    // The folder with its parents; a failure is kept for TakeFolderProblem.
    void MakeFolder(const wxString& folder) const;
    // Lists are kept by the parse rules whatever a caller hands in.
    static void Normalise(const wxArrayString& in, wxArrayString& out);

    wxString m_player[4];
    wxString m_viewer[4];
    wxArrayString m_playerExt[3]; // players 2..4
    wxArrayString m_viewerExt[3]; // viewers 2..4
    wxArrayString m_movieFilter;
    wxArrayString m_imageFilter;
    wxString m_thumbWidth;
    wxString m_thumbHeight;
    wxString m_thumbNum;
    wxString m_textWidth;
    wxString m_settingInfoDir;
    bool m_watchFolders = true;
    long m_watchUpdateMinutes = kDefaultWatchUpdateMinutes;
    bool m_manageImage = false;
    bool m_useViewCounter = true;
    int m_jobsAtOnce = 1;
    CatalogueStore m_catalogueStore = CatalogueStore::ThisComputer;
    catalogue::ServerAddress m_server;
    wxString m_defaultThumbNum;
    wxString m_defaultPlayer[2] = {kDefaultPlayer1, kDefaultPlayer2};
    Catalogue* m_db = nullptr;
    mutable wxString m_folderProblem;
    bool m_folderProblemTaken = false;
};
