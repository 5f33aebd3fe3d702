// Direct3D 8 (d3d8 area).
#pragma once

#include "Platform/WinTypes.h"
