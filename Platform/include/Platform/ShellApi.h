// ShellExecute and the folder browser (system area).
#pragma once

#include "Platform/WinTypes.h"
