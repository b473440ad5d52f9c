#include "reelshelfapp.h"

wxIMPLEMENT_APP(ReelshelfApp);
