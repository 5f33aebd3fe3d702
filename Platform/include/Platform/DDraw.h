// DirectDraw 7 (ddraw area).
#pragma once

#include "Platform/WinTypes.h"
