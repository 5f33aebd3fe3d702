// DirectSound (dsound area).
#pragma once

#include "Platform/WinTypes.h"
