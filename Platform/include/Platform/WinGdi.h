// Device contexts, DIB sections, blits, brushes and fonts (gdi area).
#pragma once

#include "Platform/WinTypes.h"
