/*
 * Holds the program's settings in memory and moves them to and from a wxConfigBase. ReadConfig
 * resets to the defaults and then overlays the stored values; WriteConfig uses the same keys, so a
 * key changed in one must change in the other. On reading, numbers kept as text pass through the
 * Sane functions and extension lists through CsvText2ExtArray, which correct odd input. The
 * extension lists then decide a path's media type and which player or viewer opens it. A folder
 * that cannot be created is remembered until TakeFolderProblem hands out the message.
 */
#include "SettingsModel.h"

#include <wx/log.h>

#include "CatalogueFile.h"
#include "DataFolder.h"
#include "Catalogue.h"
#include "Util.h"

#include <wx/confbase.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/translation.h>

#include <algorithm>
#include <thread>

const char* const SettingsModel::kDefaultPlayer1 = "smplayer";
const char* const SettingsModel::kDefaultPlayer2 = "gmplayer";
const char* const SettingsModel::kDefaultViewer1 = "xdg-open";
// Both default filters are in the comma-separated form that CsvText2ExtArray splits, the same form
// the config entries use.
const char* const SettingsModel::kDefaultMovieExtFilter =
    "flv,avi,mpg,mpeg,wmv,asf,mpe,m1v,mp2,mpv2,mp2v,m2v,m2t,ts,mp4,m4v,m2ts,mts,mov,qt,ogm,mkv,webm,ogv,"
    "vob,vro,rm,ram,rmvb,3gp,3gpp,3g2,3gpp2";
const char* const SettingsModel::kDefaultImageExtFilter = "jpg,gif,png,bmp,jpeg";

namespace
{
// Sizes are kept as text, so these defaults can serve both as the missing-entry value and as the
// fallback of ClampNumberText.
const wxString kDefaultThumbWidth = "80";
const wxString kDefaultThumbHeight = "60";
const wxString kDefaultTextWidth = "250";

// The leading slash makes the key absolute, so the config's current path does not matter.
wxString Key(const char* name)
{
    return wxString("/config/") + name;
}

// KeyN("Player", 2, "Ext") gives "/config/Player2Ext".
wxString KeyN(const char* prefix, int n, const char* suffix)
{
    return wxString::Format("/config/%s%d%s", prefix, n, suffix);
}

// def is used only when the entry is missing. An entry stored as empty stays empty, so a player
// path the user cleared does not come back as the default.
wxString ReadText(wxConfigBase* config, const wxString& key, const wxString& def)
{
    wxString value;
    config->Read(key, &value, def);
    return value;
}

// Switches are stored as numbers, 1 or 0 by WriteConfig; any value other than 0 reads as on.
bool ReadSwitch(wxConfigBase* config, const wxString& key, bool def)
{
    long value = def ? 1 : 0;
    config->Read(key, &value, value);
    return value != 0;
}

// No password is read here, and WriteConfig stores none.
catalogue::ServerAddress ReadServer(wxConfigBase* config)
{
    catalogue::ServerAddress server;
    server.host = ReadText(config, Key("CatalogueServerHost"), "");
    server.port = ReadText(config, Key("CatalogueServerPort"), "");
    server.database = ReadText(config, Key("CatalogueServerDatabase"), "");
    server.user = ReadText(config, Key("CatalogueServerUser"), "");
    return server;
}
}

void SettingsModel::MakeFolder(const wxString& folder) const
{
    if (folder.empty() || wxFileName::DirExists(folder))
        return;
    bool made;
    {
        wxLogNull quiet; // asked on every list refresh and job: no error box each time
        made = wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL);
    }
    // Only the first failure is kept, and none once a message has been taken, because this runs
    // over and over for the same folder.
    if (!made && !m_folderProblemTaken && m_folderProblem.empty())
        m_folderProblem = wxString::Format(_("Cannot create the folder %s."), folder);
}

// Moves the message out, so it can be shown once. Taking a real message also stops MakeFolder from
// recording later ones; a call that finds nothing leaves recording open.
wxString SettingsModel::TakeFolderProblem()
{
    if (m_folderProblemTaken)
        return wxString();
    wxString problem;
    problem.swap(m_folderProblem);
    m_folderProblemTaken = !problem.empty();
    return problem;
}

int SettingsModel::DefaultJobsAtOnce()
{
    // hardware_concurrency may return 0 when the number is unknown; the clamp keeps the result
    // from falling below kMinJobsAtOnce.
    return ClampJobsAtOnce(static_cast<int>(std::thread::hardware_concurrency()));
}

int SettingsModel::ClampJobsAtOnce(int jobs)
{
    return std::max(kMinJobsAtOnce, std::min(jobs, kMaxJobsAtOnce));
}

SettingsModel::SettingsModel(int primaryDisplayWidth)
{
    // The width has to come first, because ResetToDefaults copies the default thumbnail number
    // that it sets.
    SetPrimaryDisplayWidth(primaryDisplayWidth);
    ResetToDefaults();
}

wxString SettingsModel::DefaultThumbNumFor(int displayWidth)
{
    // A width of exactly 1024 still gives "5".
    return displayWidth > 1024 ? "7" : "5";
}

// Fixes the current thumbnail number in the config when it has no entry yet. Otherwise ReadConfig
// would derive it from the display width each time, and a stored choice of "7" could turn into "5"
// on a narrower display. An existing entry is left alone.
void SettingsModel::KeepThumbNum(wxConfigBase* config) const
{
    if (!config || config->HasEntry(Key("ThumbNum")))
        return;
    config->Write(Key("ThumbNum"), m_thumbNum);
    config->Flush();
}

void SettingsModel::SetPrimaryDisplayWidth(int width)
{
    // Changes only the default; m_thumbNum keeps its value until the next ResetToDefaults or
    // ReadConfig.
    m_defaultThumbNum = DefaultThumbNumFor(width);
}

// As with the display width, the players in use change only at the next reset or read.
void SettingsModel::SetDefaultPlayers(const wxString& player1, const wxString& player2)
{
    m_defaultPlayer[0] = player1;
    m_defaultPlayer[1] = player2;
}

void SettingsModel::ResetToDefaults()
{
    m_player[0] = m_defaultPlayer[0];
    m_player[1] = m_defaultPlayer[1];
    m_player[2].clear();
    m_player[3].clear();
    m_viewer[0] = kDefaultViewer1;
    for (int i = 1; i < 4; ++i)
        m_viewer[i].clear();
    // With these lists empty, slot 1 opens every movie and every image until extensions are
    // assigned to slots 2 to 4.
    for (int i = 0; i < 3; ++i)
    {
        m_playerExt[i].clear();
        m_viewerExt[i].clear();
    }
    CsvText2ExtArray(kDefaultMovieExtFilter, m_movieFilter);
    CsvText2ExtArray(kDefaultImageExtFilter, m_imageFilter);
    m_settingInfoDir = DataFolder::Get();
    m_watchFolders = true;
    m_watchUpdateMinutes = kDefaultWatchUpdateMinutes;
    m_thumbWidth = kDefaultThumbWidth;
    m_thumbHeight = kDefaultThumbHeight;
    m_thumbNum = m_defaultThumbNum;
    m_textWidth = kDefaultTextWidth;
    m_manageImage = false;
    m_useViewCounter = true;
    m_jobsAtOnce = DefaultJobsAtOnce();
    m_catalogueStore = CatalogueStore::ThisComputer;
    m_server = catalogue::ServerAddress();
}

void SettingsModel::ReadConfig(wxConfigBase* config)
{
    // Runs before the null check, so a call without a config still leaves a complete set of
    // defaults.
    ResetToDefaults();
    if (!config)
        return;
    const wxString defPlayers[4] = {m_defaultPlayer[0], m_defaultPlayer[1], "", ""};
    for (int n = 1; n <= 4; ++n)
        m_player[n - 1] = ReadText(config, KeyN("Player", n, "Path"), defPlayers[n - 1]);
    // Slot 1 has no extension list because it is the fallback, so the list of slot n sits at index
    // n - 2, while its path sits at n - 1.
    for (int n = 2; n <= 4; ++n)
        CsvText2ExtArray(ReadText(config, KeyN("Player", n, "Ext"), ""), m_playerExt[n - 2]);
    CsvText2ExtArray(ReadText(config, Key("MovieExtFilter"), kDefaultMovieExtFilter), m_movieFilter);

    const wxString defViewers[4] = {kDefaultViewer1, "", "", ""};
    for (int n = 1; n <= 4; ++n)
        m_viewer[n - 1] = ReadText(config, KeyN("Viewer", n, "Path"), defViewers[n - 1]);
    for (int n = 2; n <= 4; ++n)
        CsvText2ExtArray(ReadText(config, KeyN("Viewer", n, "Ext"), ""), m_viewerExt[n - 2]);
    CsvText2ExtArray(ReadText(config, Key("ImageExtFilter"), kDefaultImageExtFilter), m_imageFilter);

    m_thumbWidth = SaneThumbWidth(ReadText(config, Key("ThumbWidth"), kDefaultThumbWidth));
    m_thumbHeight = SaneThumbHeight(ReadText(config, Key("ThumbHeight"), kDefaultThumbHeight));
    m_thumbNum = SaneThumbNum(ReadText(config, Key("ThumbNum"), m_defaultThumbNum));
    m_textWidth = SaneTextWidth(ReadText(config, Key("TextWidth"), kDefaultTextWidth));
    m_manageImage = ReadSwitch(config, Key("ManageImage"), false);
    m_useViewCounter = ReadSwitch(config, Key("UseViewCounter"), true);
    long jobs = DefaultJobsAtOnce();
    config->Read(Key("JobsAtOnce"), &jobs, jobs);
    // Bounded while still a long, because the cast to int could wrap: with a 64-bit long,
    // 5000000000 would become 705032704, but here it becomes 1000.
    SetJobsAtOnce(static_cast<int>(std::max(-1L, std::min(jobs, 1000L))));

    m_settingInfoDir = ReadText(config, Key("SettingInfoDir"), DataFolder::Get());
    // Created as soon as it is known, so a failure is already recorded when TakeFolderProblem is
    // next called.
    MakeFolder(m_settingInfoDir);

    m_watchFolders = ReadSwitch(config, Key("WatchFolders"), true);
    long minutes = kDefaultWatchUpdateMinutes;
    config->Read(Key("WatchUpdateMinutes"), &minutes, minutes);
    SetWatchUpdateMinutes(minutes);

    m_catalogueStore = ReadSwitch(config, Key("CatalogueOnServer"), false) ? CatalogueStore::Server
                                                                           : CatalogueStore::ThisComputer;
    m_server = ReadServer(config);
}

// Answers straight from the config, without a SettingsModel; an empty result means the catalogue
// is not on a server.
wxString SettingsModel::ChosenServerUri(wxConfigBase* config)
{
    if (!config || !ReadSwitch(config, Key("CatalogueOnServer"), false))
        return wxString();
    return catalogue::MakeServerUri(ReadServer(config));
}

wxString SettingsModel::GetServerUri() const
{
    return m_catalogueStore == CatalogueStore::Server ? catalogue::MakeServerUri(m_server) : wxString();
}

bool SettingsModel::SetServerFromUri(const wxString& uri, bool* droppedPassword, wxString* error)
{
    // Parsed into a local first, so a URI that is refused leaves m_server and droppedPassword as
    // they were. The password is only reported as dropped, not kept, and the choice between server
    // and this computer is not changed here.
    catalogue::ServerAddress parts;
    wxString password;
    if (!catalogue::ParseServerUri(uri, parts, &password, error))
        return false;
    m_server = parts;
    if (droppedPassword)
        *droppedPassword = !password.empty();
    return true;
}

long SettingsModel::ClampWatchUpdateMinutes(long minutes)
{
    // Limits the interval to between one minute and one day: 0 gives 1, and 2000 gives 1440.
    return minutes < 1 ? 1 : minutes > 1440 ? 1440 : minutes;
}

// Text that is not a whole decimal number, such as "12px" or an empty string, gives the fallback.
// A number outside the range gives the nearer limit instead, and one inside it comes back as the
// text that was passed in.
wxString SettingsModel::ClampNumberText(const wxString& text, NumberRange range, const wxString& fallback)
{
    long value = 0;
    // Trims a copy, so spaces around a number do not make it fail.
    if (!wxString(text).Trim(true).Trim(false).ToLong(&value, 10))
        return fallback;
    if (value < range.min)
        return wxString::Format("%ld", range.min);
    if (value > range.max)
        return wxString::Format("%ld", range.max);
    return text;
}

wxString SettingsModel::SaneThumbWidth(const wxString& text) const
{
    return ClampNumberText(text, kThumbWidthRange, kDefaultThumbWidth);
}

wxString SettingsModel::SaneThumbHeight(const wxString& text) const
{
    return ClampNumberText(text, kThumbHeightRange, kDefaultThumbHeight);
}

wxString SettingsModel::SaneThumbNum(const wxString& text) const
{
    // The fallback is the default derived from the display width, not a fixed constant as for the
    // other sizes.
    return ClampNumberText(text, kThumbNumRange, m_defaultThumbNum);
}

wxString SettingsModel::SaneTextWidth(const wxString& text) const
{
    return ClampNumberText(text, kTextWidthRange, kDefaultTextWidth);
}

// Puts the values into the config but does not flush it, unlike KeepThumbNum.
void SettingsModel::WriteConfig(wxConfigBase* config) const
{
    if (!config)
        return;
    for (int n = 1; n <= 4; ++n)
        config->Write(KeyN("Player", n, "Path"), m_player[n - 1]);
    for (int n = 2; n <= 4; ++n)
        config->Write(KeyN("Player", n, "Ext"), ExtArray2CsvText(m_playerExt[n - 2]));
    config->Write(Key("MovieExtFilter"), ExtArray2CsvText(m_movieFilter));
    for (int n = 1; n <= 4; ++n)
        config->Write(KeyN("Viewer", n, "Path"), m_viewer[n - 1]);
    for (int n = 2; n <= 4; ++n)
        config->Write(KeyN("Viewer", n, "Ext"), ExtArray2CsvText(m_viewerExt[n - 2]));
    config->Write(Key("ImageExtFilter"), ExtArray2CsvText(m_imageFilter));
    config->Write(Key("SettingInfoDir"), m_settingInfoDir);
    config->Write(Key("WatchFolders"), m_watchFolders ? 1L : 0L);
    config->Write(Key("WatchUpdateMinutes"), m_watchUpdateMinutes);
    config->Write(Key("ThumbWidth"), m_thumbWidth);
    config->Write(Key("ThumbHeight"), m_thumbHeight);
    config->Write(Key("ThumbNum"), m_thumbNum);
    config->Write(Key("TextWidth"), m_textWidth);
    config->Write(Key("ManageImage"), m_manageImage ? 1L : 0L);
    config->Write(Key("UseViewCounter"), m_useViewCounter ? 1L : 0L);
    config->Write(Key("JobsAtOnce"), static_cast<long>(m_jobsAtOnce));
    config->Write(Key("CatalogueOnServer"), m_catalogueStore == CatalogueStore::Server ? 1L : 0L);
    // The address is written even when the catalogue is on this computer, so it is still there
    // after switching back to the server.
    config->Write(Key("CatalogueServerHost"), m_server.host);
    config->Write(Key("CatalogueServerPort"), m_server.port);
    config->Write(Key("CatalogueServerDatabase"), m_server.database);
    config->Write(Key("CatalogueServerUser"), m_server.user);
}

// Rebuilds the list from comma-separated text and returns how many entries were accepted. Entries
// are lower-cased and trimmed; empty ones, repeats and those longer than kMaxExtLength are
// dropped. " MKV,,avi,mkv" gives "mkv" and "avi" and returns 2.
int SettingsModel::CsvText2ExtArray(const wxString& text, wxArrayString& list)
{
    list.clear();
    int count = 0;
    wxString rest = AsciiLower(text);
    while (!rest.empty())
    {
        const int comma = rest.Find(',');
        wxString token = comma == wxNOT_FOUND ? rest : rest.Left(comma);
        // The rest gets shorter on each pass and is emptied after the last comma, which ends the
        // loop.
        rest = comma == wxNOT_FOUND ? wxString() : rest.Mid(comma + 1);
        token.Trim(true).Trim(false);
        if (token.empty() || token.length() > kMaxExtLength || list.Index(token) != wxNOT_FOUND)
            continue;
        list.Add(token);
        ++count;
    }
    return count;
}

wxString SettingsModel::ExtArray2CsvText(const wxArrayString& list)
{
    // The 0 turns off wxJoin's escaping, as CsvText2ExtArray knows no escape character and would
    // keep it as part of an extension.
    return wxJoin(list, ',', 0);
}

bool SettingsModel::IsExistInExtArray(const wxArrayString& list, const wxString& ext)
{
    // The comparison is case-sensitive, which works because the lists are lower-cased when built;
    // callers have to lower-case ext too.
    return list.Index(ext, true) != wxNOT_FOUND;
}

// Cleans a list by joining it and splitting it again, so one element "JPG, png" becomes "jpg" and
// "png". The text is complete before out is cleared, so in and out may be the same array.
void SettingsModel::Normalise(const wxArrayString& in, wxArrayString& out)
{
    CsvText2ExtArray(ExtArray2CsvText(in), out);
}

int SettingsModel::GetMediaTypeFromPath(const wxString& path) const
{
    const wxString ext = AsciiLower(wxFileName(path).GetExt());
    if (ext.empty())
        return MEDIA_NONE;
    // Movies are tested first, so an extension in both filters counts as a movie.
    if (IsExistInExtArray(m_movieFilter, ext))
        return MEDIA_MOVIE;
    if (IsExistInExtArray(m_imageFilter, ext))
        return MEDIA_IMAGE;
    return MEDIA_NONE;
}

wxString SettingsModel::GetMediaPlayerPath(const wxString& path) const
{
    const wxString ext = AsciiLower(wxFileName(path).GetExt());
    const int type = GetMediaTypeFromPath(path);
    if (type == MEDIA_NONE)
        return wxString();
    const wxString* paths = type == MEDIA_MOVIE ? m_player : m_viewer;
    const wxArrayString* exts = type == MEDIA_MOVIE ? m_playerExt : m_viewerExt;
    // Goes from slot 4 down, so the highest slot listing the extension wins: with "mkv" in slots 2
    // and 4, slot 4 is used. Slot 1 takes whatever no list claims.
    for (int n = 4; n >= 2; --n)
    {
        if (IsExistInExtArray(exts[n - 2], ext))
            return paths[n - 1];
    }
    return paths[0];
}

wxString SettingsModel::GetThumbDir() const
{
    const wxString dir = AddSep(m_settingInfoDir) + "thum";
    // Tried on each call, so a folder removed while the program runs is made again. The path is
    // returned even if that fails.
    MakeFolder(dir);
    return dir;
}

wxString SettingsModel::GetDbFilePath(const wxString& templatePath) const
{
    const wxString path = AddSep(m_settingInfoDir) + "Reelshelf.db";
    // An existing catalogue is never replaced by the template. The path is returned whether or not
    // a file is there afterwards.
    if (!wxFileName::FileExists(path) && wxFileName::FileExists(templatePath))
    {
        // Never a half-copied file; the start-up check says why one is missing.
        CatalogueFile::CopyTemplate(templatePath, path);
    }
    return path;
}

// n counts from 1, and an n that ValidIndex refuses gives an empty path; SetPlayerPath ignores it
// in the same way.
wxString SettingsModel::GetPlayerPath(int n) const
{
    return ValidIndex(n, 1) ? m_player[n - 1] : wxString();
}

void SettingsModel::SetPlayerPath(int n, const wxString& path)
{
    if (ValidIndex(n, 1))
        m_player[n - 1] = path;
}

const wxArrayString& SettingsModel::GetPlayerExt(int n) const
{
    // A reference is returned, so the empty list for a refused n has to outlive the call.
    static const wxArrayString none;
    return ValidIndex(n, 2) ? m_playerExt[n - 2] : none;
}

void SettingsModel::SetPlayerExt(int n, const wxArrayString& exts)
{
    // Normalising here keeps the list in the lower-case form that GetMediaPlayerPath compares
    // with.
    if (ValidIndex(n, 2))
        Normalise(exts, m_playerExt[n - 2]);
}

wxString SettingsModel::GetViewerPath(int n) const
{
    return ValidIndex(n, 1) ? m_viewer[n - 1] : wxString();
}

void SettingsModel::SetViewerPath(int n, const wxString& path)
{
    if (ValidIndex(n, 1))
        m_viewer[n - 1] = path;
}

// Follows GetPlayerExt: lists begin at slot 2, and a refused n gives a shared empty list.
const wxArrayString& SettingsModel::GetViewerExt(int n) const
{
    static const wxArrayString none;
    return ValidIndex(n, 2) ? m_viewerExt[n - 2] : none;
}

void SettingsModel::SetViewerExt(int n, const wxArrayString& exts)
{
    if (ValidIndex(n, 2))
        Normalise(exts, m_viewerExt[n - 2]);
}

void SettingsModel::SetMovieExtFilter(const wxArrayString& exts)
{
    // Replaces the whole filter, so GetMediaTypeFromPath uses the new list from its next call on.
    Normalise(exts, m_movieFilter);
}

void SettingsModel::SetImageExtFilter(const wxArrayString& exts)
{
    Normalise(exts, m_imageFilter);
}

int SettingsModel::ResetViewCounts()
{
    // -1 means no catalogue is attached, which tells this case apart from a reset that found
    // nothing to change.
    if (!m_db)
        return -1;
    return m_db->ResetViewCounter();
}
