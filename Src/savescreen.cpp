/*
 * Draws and runs the save and load screens: two lists of slots that share one slot table,
 * g_SaveSlots, and most of their code. OpenListScreen makes the folders, shows the window, pauses
 * the game and fills the table from the chosen folder; from then on SaveTask or LoadTask turns
 * wheel and clicks into list operations. Those operations redraw the rows through DrawSaveList,
 * which loads thumbnails as rows come into view. CloseListScreen frees the table and gives the
 * layers back to the game. A load is not done here: LoadClose posts it to the main window after
 * the screen is gone.
 */
#include "Src/savescreen.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Base/InputManager.h"
#include "Draw/Display.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/appinitialize.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/dialogs.h"
#include "Src/layer.h"
#include "Src/mainwndproc.h"
#include "Src/message.h"
#include "Src/objectwindow.h"
#include "Src/resource.h"
#include "Src/savefile.h"
#include "Src/savethumbnail.h"
#include "Src/sprite.h"
#include "Src/textcanvas.h"
#include "Src/winmain.h"

// Screen pixels of the five rows. They serve both for placing a row's text and thumbnail and for
// finding the row under the cursor, so moving one moves the other.
const RECT SAVE_ROW_RECTS[SAVE_ROWS] = {
    {389, 124, 736, 191}, {389, 194, 736, 261}, {389, 264, 736, 331}, {389, 334, 736, 401}, {389, 404, 736, 471},
};

// Shared by both screens: filled from a folder on opening and on a folder change, emptied on
// closing. Entries own their thumbnail sprites.
SaveSlotEntry g_SaveSlots[SAVE_SLOTS];
SaveListScreen g_SaveScreen;
// Has to outlive the screen: the message posted by LoadClose carries a pointer to this object's
// folderPath.
SaveListScreen g_LoadScreen;
// 1 when a used slot was chosen for loading, 0 when the load screen was left without one. LoadTask
// sets it before each of its calls to LoadClose, which reads it.
int32_t g_LoadRequested = 0;
CTextArea g_FolderNumberText;

namespace {

constexpr char kUnused[] = "未使用";
// Only this much of the shown text becomes a save's comment.
constexpr size_t kSaveCommentTextMax = 40;

// A question or failure of the screens over the display (so that it shows over full screen).
int ScreenMessageBox(const char* text, const char* caption, UINT type) {
    if (g_Display) return g_Display->MessageBox(text, caption, type);
    return MessageBoxA(g_hWnd, text, caption, type);
}

void SetButtonLook(int window, int id, int look) {
    CButtonSprite* button = GetWindowButton(window, id, 1);
    if (!button) return;
    if (look == BUTTON_NORMAL) button->SetState(0, BUTTON_NORMAL);
    else button->SetState(1, look);
}

// Slots count from 0 here and in the file names.
bool ValidSlot(int slot) { return slot >= 0 && slot < SAVE_SLOTS; }

// The player sees numbers from 1: slot 0 is "No.01" although its file is save00.dat.
void SetLabel(SaveSlotEntry& e, int slot) { std::snprintf(e.label, sizeof e.label, "No.%02d", slot + 1); }

// The sprite leaves layer 5 before it is deleted, so the layer keeps no pointer to freed memory.
// The null afterwards makes a second call harmless and tells DrawSaveList to load the picture
// again when the row is next shown.
void ReleaseThumbnail(SaveSlotEntry& e) {
    if (!e.thumbnail) return;
    if (g_Layer5) g_Layer5->RemoveObject(e.thumbnail);
    delete e.thumbnail;
    e.thumbnail = nullptr;
}

// The image loader opens files only inside the game folder and by paths relative to it; the
// screens' folders lie below the current directory, which is the game folder.
std::string GameRelative(const char* path) {
    char current[SAVE_PATH_SIZE];
    const DWORD n = GetCurrentDirectoryA(sizeof current, current);
    // A buffer that is too small makes GetCurrentDirectoryA return the size it needs, hence the
    // test against the size. Whenever the prefix cannot be taken off, the path goes back
    // unchanged.
    if (n == 0 || n >= sizeof current || std::strncmp(path, current, n) != 0) return path;
    // A separator has to follow the prefix: with "C:\game" as current directory, "C:\game2\x" also
    // matches the first seven characters but lies elsewhere. "C:\game\Save\Folder01\ss03.dat"
    // becomes ".\Save\Folder01\ss03.dat".
    if (path[n] != '\\' && path[n] != '/') return path;
    return std::string(".") + (path + n);
}

// A thumbnail sprite loaded from the slot's file, without the archive; one that fails to
// load is kept unattached, so that it is not tried on every redraw.
CSprite* LoadThumbnail(const char* path, int slot) {
    auto* sprite = new (std::nothrow) CSprite;
    if (!sprite) return nullptr;
    char file[SAVE_PATH_SIZE];
    if (FormatSlotPath(file, sizeof file, path, "ss", slot)) sprite->Load(nullptr, GameRelative(file).c_str());
    return sprite;
}

// The action buttons for the selected slot: a used slot allows all three; an empty one
// allows only saving into it.
void ShowActionButtons(int window, const SaveSlotEntry& e) {
    // The last argument is the act button: saving into an empty slot makes sense, loading from one
    // does not, so the load window greys it.
    if (e.used) EnableSaveListButtons(window, 1, 1, 1);
    else EnableSaveListButtons(window, 0, 0, window == WINDOW_SAVE ? 1 : 0);
}

int ClampFolder(int id) { return id >= SAVE_FOLDER_FIRST && id <= SAVE_FOLDER_LAST ? id : SAVE_FOLDER_FIRST; }
// A value out of range falls back to 0, not to the nearer end of the range.
int ClampTop(int top) { return top >= 0 && top <= SAVE_TOP_MAX ? top : 0; }
int ClampRow(int row) { return row >= 0 && row < SAVE_ROWS ? row : 0; }

// Layer 5 under the text layer while a list is shown, so that the labels lie over it; and
// back to the normal order, with nothing above layer 5.
void LinkTextLayerOnTop() {
    // With a layer missing nothing is relinked, so the order is never changed by halves.
    if (!g_Layer3 || !g_Layer4 || !g_Layer5) return;
    g_Layer3->SetUpper(g_Layer5);
    g_Layer5->SetLower(g_Layer3);
    g_Layer5->SetUpper(g_Layer4);
    g_Layer4->SetLower(g_Layer5);
    // Layer 4 had layer 5 above it in the normal order. Without this the two would each name the
    // other as the one above.
    g_Layer4->SetUpper(nullptr);
}

void LinkLayersBack() {
    if (!g_Layer3 || !g_Layer4 || !g_Layer5) return;
    g_Layer3->SetUpper(g_Layer4);
    g_Layer4->SetLower(g_Layer3);
    g_Layer4->SetUpper(g_Layer5);
    g_Layer5->SetLower(g_Layer4);
    g_Layer5->SetUpper(nullptr);
}

// DrawSaveList writes over what the canvas already holds, so the old rows have to be wiped first.
void Redraw(SaveSlotEntry* slots, int window, int top, int row, const char* path) {
    g_TextCanvas.Clear();
    DrawSaveList(window, slots, top, row, path);
}

// Opening, for both screens.
int OpenListScreen(SaveListScreen* s, int window, TaskCallback task, const char* name, int mode, int32_t folder,
                   int32_t top, int32_t row) {
    // Reported as success though nothing opens: a screen change already under way is no failure,
    // and OpenLoadWindow would show an error box for 0.
    if (ScreenChangePending()) return 1;
    if (!CreateSaveFolders()) return 0;
    CObjectWindow* w = LoadScreenWindow(window);
    if (!w) return 0;
    w->Show(g_Layer5, 1);
    // The window is already on layer 5 here, so a failed pause has to take it down again. The
    // layer order is still the normal one at this point and needs no undoing.
    if (!PauseForScreen(&s->screen, task, name)) {
        CloseScreenWindow(window, g_Layer5);
        return 0;
    }
    EnterScreenMode(&s->screen, mode);
    LinkTextLayerOnTop();
    ClearTextLayer();
    s->folderId = folder;
    s->top = top;
    s->row = row;
    // The folder, top and row given may be out of range, as they come from the settings.
    // OpenSaveList corrects them in place, so the fields of the screen hold usable values from
    // here on.
    OpenSaveList(g_SaveSlots, window, &s->folderId, s->folderPath, &s->top, &s->row);
    return 1;
}

// Undoes OpenListScreen. The thumbnails go before the window, and the game's texts are drawn again
// once the text layer is back in its place and empty. The folder path, top and row of the screen
// stay as they are; LoadClose still needs them after this returns.
void CloseListScreen(SaveListScreen* s, int window) {
    ClearSaveList(g_SaveSlots);
    CloseScreenWindow(window, g_Layer5);
    LinkLayersBack();
    ClearTextLayer();
    RedrawScreenTexts();
    ResumeAfterScreen(&s->screen);
    LeaveScreenMode(&s->screen);
}

// The wheel: towards the player scrolls down, away up. True when it asked for something.
bool HandleWheel(SaveListScreen* s, int window) {
    // Just the sign of the request counts: -3 scrolls one row, as -1 does. It is used up even when
    // the list is already at its end.
    if (g_WheelRequest == 0) return false;
    if (g_WheelRequest < 0) ScrollSaveListDown(g_SaveSlots, window, s->folderPath, &s->top, s->row);
    else ScrollSaveListUp(g_SaveSlots, window, s->folderPath, &s->top, s->row);
    g_WheelRequest = 0;
    return true;
}

// The clicks both screens answer alike; false for the act and close buttons.
bool HandleListClick(SaveListScreen* s, int window, int id) {
    if (id >= SAVE_FOLDER_FIRST && id <= SAVE_FOLDER_LAST) {
        // ChangeSaveFolder updates the path, top and row through its pointers but not the folder
        // id, which is stored after it.
        ChangeSaveFolder(g_SaveSlots, window, id, s->folderPath, &s->top, &s->row);
        s->folderId = id;
        return true;
    }
    switch (id) {
    case SAVE_SCROLL_UP: ScrollSaveListUp(g_SaveSlots, window, s->folderPath, &s->top, s->row); return true;
    case SAVE_SCROLL_DOWN: ScrollSaveListDown(g_SaveSlots, window, s->folderPath, &s->top, s->row); return true;
    case SAVE_DELETE: DeleteSaveSlot(g_SaveSlots, window, s->folderPath, s->top, s->row); return true;
    case SAVE_COMMENT: EditSaveComment(g_SaveSlots, window, s->folderPath, s->top, s->row); return true;
    case SAVE_ACT:
    case SAVE_CLOSE: return false;
    // Whatever is not a known button lands here, a click beside everything included; the cursor
    // position then decides whether a row was meant.
    default: SelectSaveRowAtCursor(g_SaveSlots, window, s->top, &s->row); return true;
    }
}

}  // namespace

int FormatSlotPath(char* out, size_t size, const char* folder, const char* stem, int slot) {
    if (!out || size == 0) return 0;
    out[0] = '\0';
    if (!folder || !stem || !ValidSlot(slot)) return 0;
    // snprintf returns the length it wanted to write, so a result of size or more means the path
    // was cut. A cut path could name another file, so the output is emptied instead. Slot 7 with
    // stem "save" gives "<folder>\save07.dat".
    const int n = std::snprintf(out, size, "%s\\%s%02d.dat", folder, stem, slot);
    if (n < 0 || size_t(n) >= size) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

// ---- the list ------------------------------------------------------------------------------

namespace {

// The path of save folder n (1 to 9) below the current directory; 0 when it does not fit.
int SaveFolderPath(int n, char* path) {
    // The caller's buffer has to hold SAVE_PATH_SIZE bytes. It is left as an empty string on
    // failure.
    path[0] = '\0';
    char current[SAVE_PATH_SIZE];
    const DWORD length = GetCurrentDirectoryA(sizeof current, current);
    if (length == 0 || length >= sizeof current) return 0;
    const int m = std::snprintf(path, SAVE_PATH_SIZE, "%s\\Save\\Folder%02d", current, n);
    if (m > 0 && size_t(m) < SAVE_PATH_SIZE) return 1;
    path[0] = '\0';
    return 0;
}

}  // namespace

int CreateSaveFolders() {
    // The screens can use the folders only when the longest path of their files fits: a
    // current directory too long for it is refused here, not shown as a list of unused
    // slots that cannot be saved into.
    char folder[SAVE_PATH_SIZE], file[SAVE_PATH_SIZE];
    // The last folder and last slot stand for all of them, and "save" is the longer of the two
    // stems, so the "ss" thumbnail paths fit as well.
    if (!SaveFolderPath(SAVE_FOLDERS, folder) || !FormatSlotPath(file, sizeof file, folder, "save", SAVE_SLOTS - 1))
        return 0;
    char current[SAVE_PATH_SIZE];
    const DWORD n = GetCurrentDirectoryA(sizeof current, current);
    if (n == 0 || n >= sizeof current) return 0;
    char save[SAVE_PATH_SIZE];
    int m = std::snprintf(save, sizeof save, "%s\\Save\\", current);
    if (m < 0 || size_t(m) >= sizeof save) return 0;
    for (int folder = 1; folder <= SAVE_FOLDERS; ++folder) {
        char path[SAVE_PATH_SIZE];
        m = std::snprintf(path, sizeof path, "%s\\Folder%02d", save, folder);
        if (m < 0 || size_t(m) >= sizeof path) return 0;
        // A folder that is already there counts as made, so this can run on each opening.
        if (!CreateDirectoryA(path, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return 0;
    }
    return 1;
}

int SetSaveFolder(int window, int folderId, char* path) {
    int ok = 0;
    path[0] = '\0';
    if (folderId >= SAVE_FOLDER_FIRST && folderId <= SAVE_FOLDER_LAST)
        ok = SaveFolderPath(folderId - SAVE_FOLDER_FIRST + 1, path);
    // Every folder button is set, not just the new one, which also releases the one selected
    // before. An id outside the range leaves all of them normal and the path empty.
    for (int id = SAVE_FOLDER_FIRST; id <= SAVE_FOLDER_LAST; ++id)
        SetButtonLook(window, id, id == folderId ? BUTTON_SELECTED : BUTTON_NORMAL);
    return ok;
}

int ReadSaveHeader(SaveSlotEntry* entry, const char* file) {
    SaveFileHeader header;
    // The entry is not touched when the header is refused, so FillSaveList can write its "unused"
    // text over a fresh entry.
    if (!ReadSaveFileHeader(file, &header)) return 0;
    const SYSTEMTIME& t = header.saved;
    // A damaged time cannot overrun the field: the text is cut to it.
    char date[64];
    // Each field is a 16-bit number of at most five digits, so even a damaged time gives 30 digits
    // and 6 separators, 36 characters, well inside the 64.
    std::snprintf(date, sizeof date, "%4d/%02d/%02d  %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    std::memcpy(entry->date, date, sizeof entry->date - 1);
    entry->date[sizeof entry->date - 1] = '\0';
    static_assert(sizeof entry->comment == sizeof header.comment);
    std::memcpy(entry->comment, header.comment, sizeof entry->comment);
    entry->comment[sizeof entry->comment - 1] = '\0';
    return 1;
}

void ClearSaveList(SaveSlotEntry* slots) {
    for (int i = 0; i < SAVE_SLOTS; ++i) {
        ReleaseThumbnail(slots[i]);
        // Overwrites the thumbnail pointer too, which is why the sprite has to be released first.
        slots[i] = SaveSlotEntry{};
    }
}

// Reads the headers of all slots but no pictures; DrawSaveList loads those for the rows on view. A
// missing file and one whose header is refused both show as unused.
void FillSaveList(SaveSlotEntry* slots, const char* path) {
    ClearSaveList(slots);
    for (int i = 0; i < SAVE_SLOTS; ++i) {
        SaveSlotEntry& e = slots[i];
        SetLabel(e, i);
        char file[SAVE_PATH_SIZE];
        if (FormatSlotPath(file, sizeof file, path, "save", i) && ReadSaveHeader(&e, file)) {
            e.used = 1;
        } else {
            std::memset(e.comment, 0, sizeof e.comment);
            std::snprintf(e.date, sizeof e.date, "%s", kUnused);
        }
    }
}

// Each row is made of two buttons with neighbouring ids, lit together: row 3 has
// SAVE_ROW_BUTTON_FIRST + 6 and + 7.
void HighlightSaveRow(int window, int row) {
    for (int r = 0; r < SAVE_ROWS; ++r) {
        const int look = r == row ? BUTTON_SELECTED : BUTTON_NORMAL;
        SetButtonLook(window, SAVE_ROW_BUTTON_FIRST + 2 * r, look);
        SetButtonLook(window, SAVE_ROW_BUTTON_FIRST + 2 * r + 1, look);
    }
}

void EnableSaveListButtons(int window, int deleteOn, int commentOn, int actOn) {
    // All three buttons are looked up before one is changed, so they change together or not at
    // all.
    if (!GetWindowButton(window, SAVE_DELETE, 0) || !GetWindowButton(window, SAVE_COMMENT, 0) ||
        !GetWindowButton(window, SAVE_ACT, 0))
        return;
    SetButtonLook(window, SAVE_DELETE, deleteOn ? BUTTON_NORMAL : BUTTON_GREYED);
    SetButtonLook(window, SAVE_COMMENT, commentOn ? BUTTON_NORMAL : BUTTON_GREYED);
    SetButtonLook(window, SAVE_ACT, actOn ? BUTTON_NORMAL : BUTTON_GREYED);
}

// Expects a canvas cleared by the caller. The selection is a row on screen, not a slot: after
// scrolling the same row stands for another slot, so each drawing sets the action buttons anew.
void DrawSaveList(int window, SaveSlotEntry* slots, int top, int row, const char* path) {
    top = ClampTop(top);
    row = ClampRow(row);
    // Thumbnails of rows scrolled out of view are freed, so no more than SAVE_ROWS are held; those
    // still on view are kept and not loaded again.
    for (int i = 0; i < SAVE_SLOTS; ++i)
        if (i < top || i >= top + SAVE_ROWS) ReleaseThumbnail(slots[i]);

    // Takes the last part of the path, "Folder03" for example, and shows its number, "03". A path
    // that ends in none of the folder names leaves the number as it was.
    const char* last = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') last = p + 1;
    for (int n = 1; n <= SAVE_FOLDERS; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "Folder%02d", n);
        if (std::strcmp(last, name) != 0) continue;
        char number[8];
        std::snprintf(number, sizeof number, "%02d", n);
        g_FolderNumberText.Clear();
        g_FolderNumberText.SetText(number);
        break;
    }

    g_TextCanvas.SetFont(12, 0, nullptr);
    // The canvas writes in its own colour; the grey is set on its context as the screens
    // always did.
    if (HDC dc = g_TextCanvas.GetDC()) SetTextColor(dc, RGB(64, 64, 64));
    for (int r = 0; r < SAVE_ROWS; ++r) {
        SaveSlotEntry& e = slots[top + r];
        const int left = int(SAVE_ROW_RECTS[r].left), edge = int(SAVE_ROW_RECTS[r].top);
        // Offsets from the row's corner: for the first row at (389, 124) the label goes to (487,
        // 132), the date to y 152, the comment to y 172 and the thumbnail to (399, 128).
        g_TextCanvas.PutText(left + 98, edge + 8, e.label);
        g_TextCanvas.PutText(left + 98, edge + 28, e.date);
        if (!e.used) continue;
        g_TextCanvas.PutText(left + 98, edge + 48, e.comment);
        if (!e.thumbnail) e.thumbnail = LoadThumbnail(path, top + r);
        // A sprite whose picture failed to load has no image and stays off the layer.
        if (e.thumbnail && e.thumbnail->GetImage() && g_Layer5) {
            e.thumbnail->SetPos(left + 10, edge + 4);
            // On a redraw the sprite may already be on the layer; taking it off first keeps it
            // there once.
            g_Layer5->RemoveObject(e.thumbnail);
            g_Layer5->AddObject(nullptr, e.thumbnail);
        }
    }
    // With top 3 and row 2 this is slot 5, shown as "No.06".
    ShowActionButtons(window, slots[top + row]);
    g_TextCanvas.CopyToLayer(g_Layer4);
    g_FolderNumberText.ShowAll();
}

void OpenSaveList(SaveSlotEntry* slots, int window, int32_t* folderId, char* path, int32_t* top, int32_t* row) {
    *folderId = ClampFolder(*folderId);
    *top = ClampTop(*top);
    *row = ClampRow(*row);
    // Sets the path that the filling and drawing below read from. The list has to be filled before
    // it is drawn, because the drawing goes by each entry's used flag.
    SetSaveFolder(window, *folderId, path);
    FillSaveList(slots, path);
    g_TextCanvas.Clear();
    DrawSaveList(window, slots, *top, *row, path);
    HighlightSaveRow(window, *row);
    ScrollBarSetRange(window, SAVE_SCROLLBAR, SAVE_TOP_MAX);
    ScrollBarSetPos(window, SAVE_SCROLLBAR, *top);
}

void ChangeSaveFolder(SaveSlotEntry* slots, int window, int folderId, char* path, int32_t* top, int32_t* row) {
    SetSaveFolder(window, folderId, path);
    FillSaveList(slots, path);
    *top = 0;
    *row = 0;
    ScrollBarSetPos(window, SAVE_SCROLLBAR, 0);
    Redraw(slots, window, 0, 0, path);
    HighlightSaveRow(window, 0);
    // The save screen opens on Folder01 next time unless a save is made first.
    g_Config.SaveFolder = 0;
}

// At the end of the list nothing happens at all, so the scroll bar and *top stay in step. The
// selected row keeps its place on screen, and with it the selection moves to the neighbouring
// slot.
void ScrollSaveListUp(SaveSlotEntry* slots, int window, const char* path, int32_t* top, int row) {
    if (*top <= 0) return;
    Redraw(slots, window, *top - 1, row, path);
    ScrollBarUp(window, SAVE_SCROLLBAR);
    *top -= 1;
}

void ScrollSaveListDown(SaveSlotEntry* slots, int window, const char* path, int32_t* top, int row) {
    if (*top >= SAVE_TOP_MAX) return;
    Redraw(slots, window, *top + 1, row, path);
    ScrollBarDown(window, SAVE_SCROLLBAR);
    *top += 1;
}

void SelectSaveRowAtCursor(SaveSlotEntry* slots, int window, int top, int32_t* row) {
    int x = 0, y = 0;
    if (!g_InputManager || !g_InputManager->GetMousePos(&x, &y)) return;
    for (int r = 0; r < SAVE_ROWS; ++r) {
        const RECT& rc = SAVE_ROW_RECTS[r];
        // Right and bottom edges count as inside. The rows lie apart: the first ends at y 191 and
        // the second starts at 194, so a click at 192 hits neither and leaves the selection alone.
        if (x < rc.left || x > rc.right || y < rc.top || y > rc.bottom) continue;
        HighlightSaveRow(window, r);
        *row = r;
        ShowActionButtons(window, slots[ClampTop(top) + r]);
        return;
    }
}

void DeleteSaveSlot(SaveSlotEntry* slots, int window, const char* path, int top, int row) {
    const int slot = top + row;
    if (!ValidSlot(slot) || !slots[slot].used) return;
    // The second button, No, is the default, so a hasty Enter deletes nothing.
    if (ScreenMessageBox("本当に削除してよろしいですか？", "削除確認", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    char file[SAVE_PATH_SIZE];
    if (FormatSlotPath(file, sizeof file, path, "save", slot)) DeleteFileA(file);  // the thumbnail file stays
    SaveSlotEntry& e = slots[slot];
    ReleaseThumbnail(e);
    // The entry is put back to unused in place, as FillSaveList would leave it, without reading
    // the other slots again.
    e = SaveSlotEntry{};
    SetLabel(e, slot);
    std::snprintf(e.date, sizeof e.date, "%s", kUnused);
    Redraw(slots, window, top, row, path);
}

void EditSaveComment(SaveSlotEntry* slots, int window, const char* path, int top, int row) {
    const int slot = top + row;
    if (!ValidSlot(slot) || !slots[slot].used) return;
    SaveSlotEntry& e = slots[slot];
    // The dialog procedure gets no argument, so the text reaches it through this global, which
    // points straight into the slot's entry. It is set just while the modal dialog runs.
    g_CommentBuffer = e.comment;
    if (g_Display) g_Display->DialogBox(MAKEINTRESOURCEA(IDD_COMMENT), SaveCommentDlgProc);
    else DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_COMMENT), g_hWnd, SaveCommentDlgProc, 0);
    g_CommentBuffer = nullptr;
    char file[SAVE_PATH_SIZE];
    // Whatever the entry holds once the dialog is closed goes into the file; the dialog's result
    // is not looked at.
    if (!FormatSlotPath(file, sizeof file, path, "save", slot) || !WriteSaveComment(file, e.comment)) return;
    Redraw(slots, window, top, row, path);
}

// Returns 0 when the game was saved, 1 when nothing was done (no such slot, or the player declined
// to overwrite) and 2 when the file could not be written. SaveTask remembers the place for 0
// alone.
int SaveToSlot(SaveSlotEntry* slots, int window, const char* path, int top, int row) {
    const int slot = top + row;
    if (!ValidSlot(slot)) return 1;
    SaveSlotEntry& e = slots[slot];
    if (e.used && ScreenMessageBox("上書きしてよろしいですか？", g_Title, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return 1;
    // The comment: what the player has seen of the first choice, or else of the message.
    const std::string& shown = g_GameState.choiceCount != 0 ? g_ChoiceTexts[0].GetDrawnText() : g_MessageText.GetDrawnText();
    // At most 40 bytes, below the 63 that WriteSaveFile keeps, so the text is not cut a second
    // time.
    const std::string comment = shown.substr(0, kSaveCommentTextMax);
    char file[SAVE_PATH_SIZE];
    if (!FormatSlotPath(file, sizeof file, path, "save", slot) || !WriteSaveFile(file, comment.c_str())) {
        ScreenMessageBox("セーブファイルの保存に失敗しました。", g_Title, MB_ICONSTOP);
        return 2;
    }
    // Waits until the save has succeeded: after a failure the old file is still there and its old
    // picture stays on show.
    ReleaseThumbnail(e);
    char thumbnail[SAVE_PATH_SIZE];
    // A failed picture is reported but does not undo the save, which still counts as done and
    // returns 0.
    if (!FormatSlotPath(thumbnail, sizeof thumbnail, path, "ss", slot) || !g_SaveThumbnail.WriteBMP(thumbnail))
        ScreenMessageBox("スクリーンショットの保存に失敗しました。", g_Title, MB_ICONSTOP);
    // Read back from the file, so that the list shows the date and comment actually stored.
    ReadSaveHeader(&e, file);
    e.used = 1;
    SetLabel(e, slot);
    e.thumbnail = LoadThumbnail(path, slot);
    Redraw(slots, window, top, row, path);
    return 0;
}

// ---- the screens ---------------------------------------------------------------------------

int SaveInitialize() {
    // Folder, top and row are those of the last successful save; SaveTask stores them for both
    // screens, so the load screen opens on that slot as well.
    return OpenListScreen(&g_SaveScreen, WINDOW_SAVE, SaveTask, "SaveInitialize", MODE_SAVE, g_Config.SaveFolder,
                          g_Config.SaveSelectTop, g_Config.SaveSelect);
}

int LoadInitialize() {
    return OpenListScreen(&g_LoadScreen, WINDOW_LOAD, LoadTask, "LoadInitialize", MODE_LOAD, g_Config.LoadFolder,
                          g_Config.LoadSelectTop, g_Config.LoadSelect);
}

int32_t SaveTask(int32_t, int32_t* state, void*) {
    SaveListScreen* s = &g_SaveScreen;
    // Unlike in LoadTask the result is ignored, so a click in the same frame as a wheel turn is
    // still answered.
    HandleWheel(s, WINDOW_SAVE);
    if (ScreenInputLatched(VK_RBUTTON)) {
        g_InputManager->Clear();
        SaveClose();
        *state = TASK_END;
        return 1;
    }
    if (!ScreenInputLatched(VK_LBUTTON)) return 1;
    g_InputManager->Clear();
    const int id = g_Layer5 ? g_Layer5->HitTestCursor() : 0;
    if (HandleListClick(s, WINDOW_SAVE, id)) return 1;
    if (id == SAVE_ACT) {
        // The screen stays open after a save, whether it worked or not.
        if (SaveToSlot(g_SaveSlots, WINDOW_SAVE, s->folderPath, s->top, s->row) == 0) {
            g_Config.SaveFolder = g_Config.LoadFolder = s->folderId;
            g_Config.SaveSelectTop = g_Config.LoadSelectTop = s->top;
            g_Config.SaveSelect = g_Config.LoadSelect = s->row;
        }
        return 1;
    }
    // HandleListClick returns false for the act and close buttons alone, so this can only be the
    // close button.
    SaveClose();  // SAVE_CLOSE
    *state = TASK_END;
    return 1;
}

int32_t LoadTask(int32_t, int32_t* state, void*) {
    SaveListScreen* s = &g_LoadScreen;
    if (HandleWheel(s, WINDOW_LOAD)) return 1;
    if (ScreenInputLatched(VK_RBUTTON)) {
        g_InputManager->Clear();
        g_LoadRequested = 0;
        LoadClose();
        *state = TASK_END;
        return 1;
    }
    if (!ScreenInputLatched(VK_LBUTTON)) return 1;
    g_InputManager->Clear();
    const int id = g_Layer5 ? g_Layer5->HitTestCursor() : 0;
    if (HandleListClick(s, WINDOW_LOAD, id)) return 1;
    if (id == SAVE_ACT) {
        const int slot = s->top + s->row;
        // A click on load with an unused slot selected is ignored and the screen stays open.
        if (!ValidSlot(slot) || !g_SaveSlots[slot].used) return 1;
        g_LoadRequested = 1;
    } else {
        g_LoadRequested = 0;  // SAVE_CLOSE
    }
    // The request flag has to be set by now, since LoadClose decides by it whether to post the
    // load.
    LoadClose();
    *state = TASK_END;
    return 1;
}

void SaveClose() { CloseListScreen(&g_SaveScreen, WINDOW_SAVE); }

void LoadClose() {
    CloseListScreen(&g_LoadScreen, WINDOW_LOAD);
    if (g_LoadRequested != 1) return;
    // The main window loads the slot once this frame's work has unwound.
    PostMessageA(g_hWnd, WM_LOADSAVE, WPARAM(g_LoadScreen.folderPath), LPARAM(g_LoadScreen.top + g_LoadScreen.row));
    g_FrameInterrupt = 1;
}

// Returns 1 even when the window could not be shown; the player is told by the message box
// instead.
int OpenLoadWindow() {
    if (!LoadInitialize()) AppMessageBox("ロードウインドウの表示に失敗しました。", MB_ICONERROR);
    return 1;
}

int32_t sys_OpenLoadWindow(ScriptVm*, int32_t, int32_t, CScriptEngine*) { return OpenLoadWindow(); }
