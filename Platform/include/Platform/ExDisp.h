// The hosted web browser (browser area).
#pragma once

#include "Platform/WinTypes.h"
