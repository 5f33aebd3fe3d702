// The input-method switch of a window (user area).
#pragma once

#include "Platform/WinTypes.h"
