// The program's resource ids.
#pragma once

#define IDS_CLASSNAME 1
#define IDS_TITLE 2
#define IDS_MUTEXNAME 3

#define IDR_ACCELERATOR 101
#define IDR_MENU 102
#define IDI_MAINICON 110

// Dialogs: the version dialog and the save comment with its edit control.
#define IDD_VERSION 106
#define IDD_COMMENT 115
#define IDC_COMMENT 1001

#define ID_SCREENMODE 40001
#define ID_EXIT 40002
#define ID_VERSION 40003
#define ID_SYSCONFIG 40007
#define ID_RETURNTITLE 40009

namespace plat {
struct ModuleResources;
}
// The program's resources, handed to the platform before the first one is loaded.
const plat::ModuleResources& ProgramResources();
