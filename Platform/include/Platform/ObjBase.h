// Start and end of the component object model for the calling thread.
#pragma once

#include "Platform/Unknwn.h"

// S_OK for the first call of the thread, S_FALSE for a nested one; each call is paired with
// CoUninitialize.
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();
