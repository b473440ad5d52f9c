#pragma once

#include "DbAccessor.h"
#include "MessageBox.h"

#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <memory>
#include <vector>

// Readable failure output for texts.
inline void PrintTo(const wxString& s, std::ostream* os)
{
    *os << '"' << s.utf8_string() << '"';
}

// One message box or question the code under test showed.
struct ShownBox
{
    wxString message;
    wxString caption;
    long style;
};

// Answers every message box instead of a person and records it; a real
// catalogue copied from the template; the data folder inside HOME. Leaves
// nothing behind (settings store, folders, windows), so the tests also pass
// one after another in one process.
class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Answers for the next questions, in order; afterwards every Yes/No box
    // is answered wxYES and every other box wxOK.
    void Answer(std::initializer_list<int> answers) { m_answers.assign(answers); }
    // Messages shown so far, then forgets them.
    std::vector<ShownBox> TakeBoxes();

    // A movie row directly in folder (which ends in '/').
    int InsertMovie(const wxString& path, const wxString& id);
    long CountRows(const wxString& folder, bool subFolders);
    // The events a window handles when the user presses its button.
    static void Press(wxWindow* window, int id);

    wxString m_dataFolder;
    wxString m_dbPath;
    std::unique_ptr<DbAccessor> m_db;

private:
    std::vector<ShownBox> m_boxes;
    std::deque<int> m_answers;
    MessageBoxHandler m_oldHandler;
    wxString m_catalogueFolder;
    wxString m_previousDataFolder;
};
