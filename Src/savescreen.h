// The save screen (window 117) and the load screen (window 118): the twenty save slots of
// one of nine folders, five rows at a time, with each slot's label, date, comment and
// thumbnail. The player picks a folder, scrolls, selects a row, and saves, loads, deletes
// a save or edits its comment. Both are system screens (see systemscreen.h); a chosen load
// is carried out by the main window after the load screen has closed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Src/systemscreen.h"
#include "Src/textarea.h"

class CSprite;

#define WINDOW_SAVE 117
#define WINDOW_LOAD 118

// Elements of both windows.
#define SAVE_FOLDER_FIRST 1146  // Folder01; 1146 + n - 1 shows folder n
#define SAVE_FOLDER_LAST 1154
#define SAVE_ROW_BUTTON_FIRST 1156  // two buttons a row, 1156 and 1157 for row 0
#define SAVE_SCROLL_UP 1166
#define SAVE_SCROLL_DOWN 1167
#define SAVE_DELETE 1168
#define SAVE_COMMENT 1169
#define SAVE_ACT 1170
#define SAVE_CLOSE 1171
#define SAVE_SCROLLBAR 1172

inline constexpr int SAVE_SLOTS = 20;
inline constexpr int SAVE_ROWS = 5;
inline constexpr int SAVE_TOP_MAX = SAVE_SLOTS - SAVE_ROWS;  // 15, the scroll bar's range
inline constexpr int SAVE_FOLDERS = 9;
// Every folder and file path of the screens fits in this many bytes with its NUL.
inline constexpr size_t SAVE_PATH_SIZE = 264;
// The rows' screen rectangles, bounds included.
extern const RECT SAVE_ROW_RECTS[SAVE_ROWS];

struct SaveSlotEntry {
    int32_t used;       // the slot's file exists and its header is valid
    char label[32];     // "No.01" to "No.20"
    char date[32];      // "%4d/%02d/%02d  %02d:%02d:%02d", or "未使用"
    char comment[64];
    CSprite* thumbnail;  // while the row is visible
};
// Shared by both screens: one is open at a time.
extern SaveSlotEntry g_SaveSlots[SAVE_SLOTS];

struct SaveListScreen {
    int32_t folderId;                // SAVE_FOLDER_FIRST to SAVE_FOLDER_LAST
    char folderPath[SAVE_PATH_SIZE];  // the folder shown
    int32_t top;                     // the slot in the first row, 0 to 15
    int32_t row;                     // the selected row, 0 to 4
    SystemScreen screen;
};
extern SaveListScreen g_SaveScreen;
extern SaveListScreen g_LoadScreen;
// 1 when the load screen closes because a slot was chosen for loading.
extern int32_t g_LoadRequested;
// The folder number ("01" to "09") on both screens, on layer 4.
extern CTextArea g_FolderNumberText;

// 1 opened (or a screen change is prepared), 0 failed.
int SaveInitialize();
int LoadInitialize();
int32_t SaveTask(int32_t id, int32_t* state, void* data);
int32_t LoadTask(int32_t id, int32_t* state, void* data);
void SaveClose();
void LoadClose();

// The list operations, on window 117 or 118.
void OpenSaveList(SaveSlotEntry* slots, int window, int32_t* folderId, char* path, int32_t* top, int32_t* row);
void ChangeSaveFolder(SaveSlotEntry* slots, int window, int folderId, char* path, int32_t* top, int32_t* row);
void ScrollSaveListUp(SaveSlotEntry* slots, int window, const char* path, int32_t* top, int row);
void ScrollSaveListDown(SaveSlotEntry* slots, int window, const char* path, int32_t* top, int row);
void SelectSaveRowAtCursor(SaveSlotEntry* slots, int window, int top, int32_t* row);
void DeleteSaveSlot(SaveSlotEntry* slots, int window, const char* path, int top, int row);
void EditSaveComment(SaveSlotEntry* slots, int window, const char* path, int top, int row);
// 0 saved, 1 not overwritten, 2 the save file could not be written.
int SaveToSlot(SaveSlotEntry* slots, int window, const char* path, int top, int row);
void FillSaveList(SaveSlotEntry* slots, const char* path);
void ClearSaveList(SaveSlotEntry* slots);
int ReadSaveHeader(SaveSlotEntry* entry, const char* file);
// Folder01 to Folder09 under the Save folder: 1, or 0 at the first that cannot be made.
int CreateSaveFolders();
// The folder of the button id into path (SAVE_PATH_SIZE bytes) and that button selected;
// 0 when the path does not fit (path then empty).
int SetSaveFolder(int window, int folderId, char* path);
void HighlightSaveRow(int window, int row);
void EnableSaveListButtons(int window, int deleteOn, int commentOn, int actOn);
void DrawSaveList(int window, SaveSlotEntry* slots, int top, int row, const char* path);

// "<folder>\save<NN>.dat" and "<folder>\ss<NN>.dat" of a slot 0 to 19: 1, or 0 (out
// emptied) when the slot is out of range or the path does not fit.
int FormatSlotPath(char* out, size_t size, const char* folder, const char* stem, int slot);

// The commands 0x25 and 0x26: the load and the config screen from the script.
struct ScriptVm;
class CScriptEngine;
int OpenLoadWindow();
int32_t sys_OpenLoadWindow(ScriptVm* vm, int32_t id, int32_t argCount, CScriptEngine* engine);
