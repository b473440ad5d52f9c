#include <wx/cmdline.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    wxInitializer init(argc, argv);
    return init.IsOk() ? 0 : 255;
}
