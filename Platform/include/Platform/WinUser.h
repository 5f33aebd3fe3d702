// Windows, messages, menus, accelerators, message boxes, dialogs, cursor and input (user area).
#pragma once

#include "Platform/WinTypes.h"
