// The Audio Compression Manager (acm area).
#pragma once

#include "Platform/WinTypes.h"
