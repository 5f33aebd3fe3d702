// Object windows: every image-made part of the user interface (the message window with its
// buttons, the popup menu, the save, load, config and log screens, the script's own windows)
// is a tree of elements read from a window-definition file (".wdd"): containers, images,
// buttons and scroll bars. Images and buttons are sprites that the window puts on a screen
// layer when shown; a scroll bar takes its four sprites from a scroll-bar definition ("SBD").
// Loaded windows live in a registry by window id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "Platform/WinTypes.h"

class CArchive;
class CLayer;
class CSprite;
class CButtonSprite;

// Element types.
#define WDD_CONTAINER 1
#define WDD_IMAGE 2
#define WDD_BUTTON 3
#define WDD_SCROLLBAR 4

inline constexpr char WDD_MAGIC[4] = {'W', 'D', 'D', '\0'};
inline constexpr char SBD_MAGIC[4] = {'S', 'B', 'D', '\0'};
inline constexpr size_t WDD_RECORD_SIZE_V1 = 108;
inline constexpr size_t WDD_RECORD_SIZE_V2 = 172;
inline constexpr size_t WDD_NAME_OFFSET = 44;
inline constexpr size_t WDD_NAME_SIZE = 128;  // version 1 stores 64 bytes of it
inline constexpr size_t SBD_NAME_SIZE = 64;
inline constexpr size_t SBD_RECORD_SIZE = 268;
// A definition beyond this is damage: real ones hold a few dozen records.
inline constexpr size_t WDD_MAX_FILE_SIZE = 512u * 1024;

// One record of a ".wdd" file, as read (zero-padded to the version-2 size).
struct WddRecord {
    int32_t id;
    int32_t type;
    int32_t x, y, w, h;
    int32_t marginLeft, marginTop, marginRight, marginBottom;
    int32_t parentId;
    char name[WDD_NAME_SIZE];  // always ends in a zero byte
};

// The body of a scroll-bar definition, from offset 8 of the file.
struct SbdRecord {
    int32_t vertical;
    int32_t button1Id;
    int32_t button2Id;
    char button1[SBD_NAME_SIZE];
    char track[SBD_NAME_SIZE];
    char button2[SBD_NAME_SIZE];
    char thumb[SBD_NAME_SIZE];
};
static_assert(sizeof(SbdRecord) == SBD_RECORD_SIZE);

// The readers of both formats on bytes in memory; 1 on success. The .wdd reader refuses a
// bad magic or version, a count of 0 and a count the bytes cannot hold.
int ParseWddFile(const uint8_t* data, size_t size, std::vector<WddRecord>* out);
int ParseSbdFile(const uint8_t* data, size_t size, SbdRecord* out);
// The writers of both formats (tools and tests).
std::vector<uint8_t> WriteWddFile(int version, const std::vector<WddRecord>& records);
// A record for the writer; the name is cut to what the field holds before its zero byte.
WddRecord MakeWddRecord(int32_t id, int32_t type, int32_t x, int32_t y, int32_t w, int32_t h, int32_t parent,
                        const char* name = "", int32_t marginLeft = 0, int32_t marginTop = 0,
                        int32_t marginRight = 0, int32_t marginBottom = 0);
std::vector<uint8_t> WriteSbdFile(const SbdRecord& record);

class CObjectWindow {
public:
    CObjectWindow();
    virtual ~CObjectWindow();
    CObjectWindow(const CObjectWindow&) = delete;
    CObjectWindow& operator=(const CObjectWindow&) = delete;

    virtual int Load(CArchive* archive, const WddRecord* record);
    virtual void Reset();
    virtual void SetParent(CObjectWindow* parent);
    virtual int Move(int x, int y);
    virtual int Show(CLayer* layer, int on);
    virtual void GetSize(int* w, int* h);

    CObjectWindow* FindChild(int id);
    void AddChild(CObjectWindow* child);
    void UpdatePosition();
    void GetMargins(int* left, int* top, int* right, int* bottom) const;
    void GetAbsPosition(int* x, int* y) const;
    int IsShown() const { return m_shown; }
    CLayer* GetLayer() const { return m_layer; }
    int HitTest();

    int GetId() const { return m_id; }
    int GetType() const { return m_type; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    const char* GetName() const { return m_name; }
    CObjectWindow* GetParent() const { return m_parent; }
    const std::vector<CObjectWindow*>& GetChildren() const { return m_children; }

protected:
    void DeleteChildren();

    int32_t m_id;
    int32_t m_type;
    int32_t m_x, m_y;
    int32_t m_w, m_h;
    char m_name[WDD_NAME_SIZE];
    int32_t m_absX, m_absY;
    CObjectWindow* m_parent;
    std::vector<CObjectWindow*> m_children;
    int32_t m_shown;
    CLayer* m_layer;
    int32_t m_marginLeft, m_marginTop, m_marginRight, m_marginBottom;
};

// An image (a CSprite) or a button (a CButtonSprite).
class CPictureWindow : public CObjectWindow {
public:
    CPictureWindow();
    ~CPictureWindow() override;

    int Load(CArchive* archive, const WddRecord* record) override;
    void Reset() override;
    void SetParent(CObjectWindow* parent) override;
    int Move(int x, int y) override;
    int Show(CLayer* layer, int on) override;

    int CreateSprite(CArchive* archive, const char* name);
    CSprite* GetSprite() const { return m_sprite; }

private:
    CSprite* m_sprite;
};

class CScrollBarWindow : public CObjectWindow {
public:
    CScrollBarWindow();
    ~CScrollBarWindow() override;

    int Load(CArchive* archive, const WddRecord* record) override;
    void Reset() override;
    void SetParent(CObjectWindow* parent) override;
    int Move(int x, int y) override;
    int Show(CLayer* layer, int on) override;

    static int ReadSbdFile(CArchive* archive, const char* name, SbdRecord* out);
    int CreateSprites(CArchive* archive, const SbdRecord* record);
    void SetRange(int n);
    void SetPos(int p);
    int GetPos() const { return int(m_position); }
    void Up();
    void Down();

    int GetRange() const { return m_range; }
    float GetStep() const { return m_step; }
    int IsVertical() const { return m_vertical; }
    CSprite* GetTrack() const { return m_track; }
    CSprite* GetThumb() const { return m_thumb; }
    CButtonSprite* GetButton1() const { return m_button1; }
    CButtonSprite* GetButton2() const { return m_button2; }

private:
    void DeleteSprites();
    int TrackLength() const;
    int ThumbLength() const;

    int32_t m_vertical;
    CSprite* m_track;
    CSprite* m_thumb;
    CButtonSprite* m_button1;
    CButtonSprite* m_button2;
    int32_t m_range;
    float m_step;
    float m_position;
};

// The fixed windows and their definition names.
struct WindowName {
    int32_t id;
    const char* name;
};
inline constexpr int WINDOW_NAME_COUNT = 42;
extern const WindowName WINDOW_NAMES[WINDOW_NAME_COUNT];

// The message window.
#define WINDOW_MESSAGE 100

CObjectWindow* NewObjectWindow(const WddRecord* record);
// Reads a definition from the archive, else from "./Data/<path>" (a path that would leave
// the Data folder is not opened as a loose file).
int ReadWddFile(CArchive* archive, const char* path, std::vector<WddRecord>* out);
// Builds and registers a window; its id, or -1 with nothing registered. A window already
// registered under the id is hidden and deleted first.
int LoadWddWindow(CArchive* archive, const char* path);
// The window of WINDOW_NAMES by id: its id, or 0.
int LoadObjectWindow(CArchive* archive, int id);
const char* GetWindowName(int id);
// The definition path of a window name: the name with ".wdd" when it holds a folder, else
// "<name>\<name>.wdd". 0 when it does not fit.
int GetWindowPath(const char* name, char* out, size_t size);

CObjectWindow* GetObjectWindow(int id);
void SetObjectWindow(int id, CObjectWindow* window);
void EraseObjectWindow(int id);
void DeleteObjectWindow(int id);
void DeleteAllObjectWindows();
extern std::map<int, CObjectWindow*> g_ObjectWindows;

// The sprite of an image or button element, or null. With refresh, a shown element is shown
// again (off, then on, on its layer): on top, and its rectangle marked for redrawing.
CSprite* GetWindowSprite(int windowId, int elementId, int refresh);
CButtonSprite* GetWindowButton(int windowId, int elementId, int refresh);

void ScrollBarSetRange(int windowId, int elementId, int n);
void ScrollBarSetPos(int windowId, int elementId, int p);
int ScrollBarGetPos(int windowId, int elementId);
void ScrollBarUp(int windowId, int elementId);
void ScrollBarDown(int windowId, int elementId);
