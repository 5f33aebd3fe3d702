// The Windows interface as the system includes it: one header for the kernel, user, GDI,
// multimedia-timer, input-method, shell and registry services. DirectX headers (D3D8.h,
// D3DX8.h, DDraw.h, DSound.h, DShow.h), MSAcm.h and ExDisp.h are included where used.
#pragma once

#include "Platform/WinTypes.h"
#include "Platform/WinBase.h"
#include "Platform/WinUser.h"
#include "Platform/WinGdi.h"
#include "Platform/MMReg.h"
#include "Platform/MMSystem.h"
#include "Platform/Imm.h"
#include "Platform/ShellApi.h"
#include "Platform/WinReg.h"
#include "Platform/Crt.h"
