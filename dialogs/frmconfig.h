#pragma once

#include "SettingsModel.h"

#include <wx/frame.h>

#include <functional>

class wxButton;
class wxCheckBox;
class wxConfigBase;
class wxNotebook;
class wxRadioButton;
class wxSpinCtrl;
class wxTextCtrl;

// The settings window. It holds the settings model for the whole run; every
// settings question of the program is asked of Model(). The window is
// modeless and only ever hidden: OK, Cancel and the close box hide it.
class frmConfig : public wxFrame
{
    wxDECLARE_EVENT_TABLE();

public:
    enum
    {
        ID_NOTEBOOK = 10056,
        ID_PANEL_MOVIE = 10075,
        ID_PANEL_IMAGE = 10076,
        ID_PANEL_SETTINGS = 10105,

        ID_PLAYER1_PATH = 10086,
        ID_PLAYER1_BROWSE = 10088,
        ID_PLAYER2_PATH = 10104,
        ID_PLAYER2_BROWSE = 10083,
        ID_PLAYER2_EXT = 10078,
        ID_PLAYER3_PATH = 10079,
        ID_PLAYER3_BROWSE = 10084,
        ID_PLAYER3_EXT = 10080,
        ID_PLAYER4_PATH = 10081,
        ID_PLAYER4_BROWSE = 10085,
        ID_PLAYER4_EXT = 10082,
        ID_MOVIE_FILTER = 10025,
        ID_MOVIE_INIT = 10027,
        ID_MOVIE_INIT2 = 10034,

        ID_MANAGE_IMAGE = 10000,
        ID_VIEWER1_PATH = 10090,
        ID_VIEWER1_BROWSE = 10091,
        ID_VIEWER2_PATH = 10093,
        ID_VIEWER2_BROWSE = 10099,
        ID_VIEWER2_EXT = 10094,
        ID_VIEWER3_PATH = 10095,
        ID_VIEWER3_BROWSE = 10100,
        ID_VIEWER3_EXT = 10096,
        ID_VIEWER4_PATH = 10097,
        ID_VIEWER4_BROWSE = 10101,
        ID_VIEWER4_EXT = 10098,
        ID_IMAGE_FILTER = 10077,
        ID_IMAGE_INIT = 10089,

        ID_THUMB_WIDTH = 10005,
        ID_THUMB_HEIGHT = 10006,
        ID_THUMB_NUM = 10007,
        ID_TEXT_WIDTH = 10008,
        ID_GUI_INIT = 10055,
        ID_SETTING_INFO_DIR = 10106,
        ID_SETTING_INFO_DIR_BROWSE = 10107,
        ID_SETTING_INFO_DIR_INIT = 10109,
        ID_USE_VIEW_COUNTER = 10033,
        ID_VIEW_COUNT_RESET = 10029,
        ID_WATCH_FOLDERS = 10150,
        ID_WATCH_UPDATE_MINUTES = 10151,

        ID_PANEL_CATALOGUE = 10160,
        ID_CATALOGUE_LOCAL = 10161,
        ID_CATALOGUE_SERVER = 10162,
        ID_SERVER_HOST = 10163,
        ID_SERVER_PORT = 10164,
        ID_SERVER_DATABASE = 10165,
        ID_SERVER_USER = 10166,

        // Posted to the parent when the user asks to make the thumbnails of
        // a new size or count at once.
        ID_REMAKE_THUMBNAILS = 13001,
    };

    frmConfig(wxWindow* parent, wxWindowID id = 10003, const wxString& caption = _("frmConfig"),
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
              long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);

    SettingsModel& Model() { return m_model; }
    const SettingsModel& Model() const { return m_model; }

    // Loads the model from the store (absent keys take their defaults), then
    // the window's boxes from the model.
    void ReadConfig(wxConfigBase* config);
    void WriteConfig(wxConfigBase* config);
    void SetDatabase(Catalogue* db) { m_model.SetDatabase(db); }
    // Called after Apply or OK has put the boxes into the model.
    void SetAppliedCallback(std::function<void()> fn) { m_onApplied = std::move(fn); }
    // Called when Apply or OK changes where the catalogue is, after the model
    // took the new place; false refuses the change (the handler told the
    // user why): the model and the boxes go back to the catalogue in use.
    void SetCatalogueChangeHandler(std::function<bool()> fn) { m_onCatalogueChange = std::move(fn); }

    // Every box and check box from the model, discarding edits.
    void LoadControls();

    // The "&Initialize Setting" command: asks "Initialize and quit OK?"; on Yes
    // erases everything stored under the application's key and returns true.
    // The caller must then end the process at once with status 0 (no window
    // closing, no WriteConfig), so that nothing is written back.
    // Returns false on No, and after telling the user when the store could
    // not be erased.
    static bool InitializeSetting(wxConfigBase* config, wxWindow* parent);
    // Deletes every entry and group of the store and its file on disk.
    static bool EraseStoredSettings(wxConfigBase* config);

protected:
    // The modal choosers, kept apart so tests can stand in for the user.
    // Each returns the chosen path, or an empty text when cancelled.
    virtual wxString ChooseFile();
    virtual wxString ChooseFolder(const wxString& start);

private:
    void CreateControls();
    wxWindow* CreateMoviePage(wxWindow* book);
    wxWindow* CreateImagePage(wxWindow* book);
    wxWindow* CreateSettingsPage(wxWindow* book);
    wxWindow* CreateCataloguePage(wxWindow* book);
    // The server's boxes are usable while the server is chosen.
    void EnableServerBoxes();
    void LoadCatalogueControls();
    // The catalogue page into the model. False (and the user told why) when
    // its boxes cannot be taken: nothing is applied then.
    bool CheckCatalogueBoxes(SettingsModel::CatalogueStore& store, catalogue::ServerAddress& server);
    // Every box into the model; false when nothing was applied.
    bool ApplyBoxes();
    // The folder box's text as the settings folder; false when it is blank or
    // the folder cannot be created.
    static bool MakeSettingInfoDir(const wxString& dir);
    // The data folder: the default settings information folder.
    static wxString DefaultSettingInfoDir();

    void OnButtonPathClick(wxCommandEvent& event);
    void OnButtonMovieInitClick(wxCommandEvent& event);
    void OnButtonMovieInit2Click(wxCommandEvent& event);
    void OnButtonImageInitClick(wxCommandEvent& event);
    void OnButtonGuiSettingInitClick(wxCommandEvent& event);
    void OnButtonSettingInfoDirClick(wxCommandEvent& event);
    void OnButtonSettingInitClick(wxCommandEvent& event);
    void OnButtonViewCountResetClick(wxCommandEvent& event);
    void OnApplyClick(wxCommandEvent& event);
    void OnCancelClick(wxCommandEvent& event);
    void OnOkClick(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnCatalogueChoice(wxCommandEvent& event);

    // Players (or viewers) 1..4 to the defaults; swapped puts player 2's
    // default first.
    void ResetMovieBoxes(bool swapped);

    SettingsModel m_model;

    wxNotebook* m_notebook = nullptr;
    wxTextCtrl* m_playerPath[4] = {};
    wxTextCtrl* m_playerExt[3] = {}; // players 2..4
    wxTextCtrl* m_movieFilter = nullptr;
    wxCheckBox* m_manageImage = nullptr;
    wxTextCtrl* m_viewerPath[4] = {};
    wxTextCtrl* m_viewerExt[3] = {}; // viewers 2..4
    wxTextCtrl* m_imageFilter = nullptr;
    wxTextCtrl* m_thumbWidth = nullptr;
    wxTextCtrl* m_thumbHeight = nullptr;
    wxTextCtrl* m_thumbNum = nullptr;
    wxTextCtrl* m_textWidth = nullptr;
    wxTextCtrl* m_settingInfoDir = nullptr;
    wxCheckBox* m_useViewCounter = nullptr;
    wxCheckBox* m_watchFolders = nullptr;
    wxSpinCtrl* m_watchUpdateMinutes = nullptr;
    wxRadioButton* m_catalogueLocal = nullptr;
    wxRadioButton* m_catalogueServer = nullptr;
    wxTextCtrl* m_serverHost = nullptr;
    wxTextCtrl* m_serverPort = nullptr;
    wxTextCtrl* m_serverDatabase = nullptr;
    wxTextCtrl* m_serverUser = nullptr;
    std::function<void()> m_onApplied;
    std::function<bool()> m_onCatalogueChange;
    class wxSpinCtrl* m_jobsAtOnce = nullptr;
    wxButton* m_okButton = nullptr;
};
