#include <wx/app.h>
#include <wx/frame.h>

class ReelshelfApp : public wxApp
{
public:
    bool OnInit() override
    {
        (new wxFrame(nullptr, 10000, "Reel Shelf"))->Show();
        return true;
    }
};
wxIMPLEMENT_APP(ReelshelfApp);
