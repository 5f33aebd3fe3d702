// Device contexts, DIB sections, blits, brushes and fonts (gdi area).
#pragma once

#include "Platform/WinTypes.h"

// ---- bitmaps, DIB sections, memory device contexts and blits --------------------------------


// ---- painting, stock objects, brushes and the display's information context -----------------


// ---- fonts and text -------------------------------------------------------------------------

