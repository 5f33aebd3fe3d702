// D3DX 8 surface loading (d3dx8 area).
#pragma once

#include "Platform/WinTypes.h"
