// Wave format records shared by waveOut, DirectSound and the ACM (winmm area).
#pragma once

#include "Platform/WinTypes.h"
