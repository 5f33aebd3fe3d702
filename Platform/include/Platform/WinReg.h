// The registry (system area).
#pragma once

#include "Platform/WinTypes.h"
