// The DirectShow filter graph of the movie player (dshow area).
#pragma once

#include "Platform/WinTypes.h"
