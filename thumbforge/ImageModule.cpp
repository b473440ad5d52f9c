// The BMP to JPEG conversion, loaded by Thumbforge only when a back end hands
// it BMP frames. wxImage lives in wx's core library, which pulls in GTK and
// its many libraries; keeping it out of the program keeps every start fast
// and the program free of anything a display would need.
#include <wx/image.h>
#include <wx/log.h>

extern "C" __attribute__((visibility("default"))) int ThumbforgeBmpToJpeg(const wchar_t* bmpPath,
                                                                         const wchar_t* jpgPath, int quality)
{
    wxLogNull quiet; // a missing frame is not worth a message
    // Thumbforge has no application object, so the image module never ran:
    // register what we use.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP))
        wxImage::AddHandler(new wxBMPHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
    wxImage image;
    if (!image.LoadFile(wxString(bmpPath), wxBITMAP_TYPE_BMP) || !image.IsOk())
        return 0;
    image.SetOption(wxIMAGE_OPTION_QUALITY, quality);
    return image.SaveFile(wxString(jpgPath), wxBITMAP_TYPE_JPEG) ? 1 : 0;
}
