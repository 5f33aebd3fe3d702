/*
 * Turns window definition files into trees of on-screen elements and keeps the finished windows in
 * a registry by root id. A definition is read from the archive or, failing that, from the Data
 * folder, parsed into records, and built record by record: an element is created by type, loads
 * its sprites, and is then hung under a parent already in the tree. A tree owns its children and
 * sprites, while the layer on which it is shown holds only pointers, so sprites come off the layer
 * before they are deleted. Positions run from parent to child, so a parent is placed first. The
 * functions at the end find an element by window id and element id and act on its sprite, button
 * or scroll bar.
 */
#include "Src/objectwindow.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "Base/Archive.h"
#include "Base/Log.h"
#include "Platform/ByteReader.h"
#include "Platform/Crt.h"
#include "Platform/Path.h"
#include "Src/layer.h"
#include "Src/sprite.h"

// Owns the windows in it, keyed by the root's id. Only roots are entered; an element inside a
// window is reached through FindChild.
std::map<int, CObjectWindow*> g_ObjectWindows;

// Searched from the front by GetWindowName, so the order matters only if an id were entered twice.
// The name gives both the folder and the file of a definition, see GetWindowPath.
const WindowName WINDOW_NAMES[WINDOW_NAME_COUNT] = {
    {100, "win_message"},   {102, "win_popup"},     {117, "win_save"},      {118, "win_load"},
    {121, "win_save_01"},   {122, "win_save_02"},   {123, "win_save_03"},   {124, "win_save_04"},
    {125, "win_save_05"},   {126, "win_save_06"},   {131, "win_load_01"},   {132, "win_load_02"},
    {133, "win_load_03"},   {134, "win_load_04"},   {135, "win_load_05"},   {136, "win_load_06"},
    {105, "win_config"},    {103, "win_log"},       {1200, "win_map"},      {1201, "win_title"},
    {1202, "win_cg"},       {1203, "win_album"},    {1204, "win_music"},    {1901, "win_cg1"},
    {1902, "win_cg2"},      {1903, "win_cg3"},      {1904, "win_cg4"},      {1905, "win_cg5"},
    {1906, "win_cg6"},      {1911, "win_album1"},   {1912, "win_album2"},   {1913, "win_album3"},
    {1914, "win_album4"},   {1915, "win_album5"},   {1916, "win_album6"},   {1921, "win_music1"},
    {1922, "win_music2"},   {1923, "win_music3"},   {1924, "win_music4"},   {1925, "win_music5"},
    {1926, "win_music6"},   {1300, "win_menu"},
};

// ---- the two file formats ---------------------------------------------------------------

namespace {

// Any version but 1 gets the version-2 size, so the caller has to check the version itself, as
// ParseWddFile does before it asks.
size_t RecordSize(uint32_t version) { return version == 1 ? WDD_RECORD_SIZE_V1 : WDD_RECORD_SIZE_V2; }

// Put together byte by byte, lowest first, so that neither the alignment of p nor the byte order
// of the machine matters: 2C 01 00 00 gives 300, FF FF FF FF gives -1.
int32_t I32At(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

template <class Buffer>
void PutI32(Buffer& b, int32_t v) { plat::PutU32(b, uint32_t(v)); }

// The bytes of an archive entry, else of the loose file "<folder><name>"; false when
// neither can be read or the size is beyond any definition's. A name that would leave the
// Data folder is not opened as a loose file.
bool ReadDefinition(CArchive* archive, const char* folder, const char* name,
                    std::vector<uint8_t>* out) {
    if (!name || !*name) return false;
    FILE* entry = nullptr;
    DWORD size = 0;
    // An entry found in the archive decides the result: when it is too large or comes up short,
    // the loose file is not tried. The entry's FILE is not closed here, unlike the loose file
    // opened below.
    if (archive && archive->Find(name, &entry, &size)) {
        if (size > WDD_MAX_FILE_SIZE) return false;
        out->resize(size);
        // An empty entry counts as read, without a call to fread on an empty buffer; the parsers
        // then refuse it for its missing magic.
        return size == 0 || std::fread(out->data(), 1, size, entry) == size;
    }
    if (!plat::IsSafeRelativePath(name)) return false;
    char path[MAX_PATH * 2];
    int n = std::snprintf(path, sizeof path, "%s%s", folder, name);
    if (n <= 0 || size_t(n) >= sizeof path) return false;
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    bool ok = true;
    uint8_t chunk[4096];
    size_t got;
    // The size is tested before each chunk is appended, so the buffer never grows past the limit,
    // whatever the length of the file.
    while (ok && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (out->size() + got > WDD_MAX_FILE_SIZE)
            ok = false;
        else
            out->insert(out->end(), chunk, chunk + got);
    }
    // fread returns 0 both at the end and on an error; only ferror tells a complete file from a
    // broken read.
    if (std::ferror(file)) ok = false;
    std::fclose(file);
    return ok;
}

}  // namespace

// All or nothing: on failure out keeps what it held, on success the records are appended to it. At
// least one is then added, because a count of 0 is refused; LoadWddWindow relies on that when it
// takes the first record.
int ParseWddFile(const uint8_t* data, size_t size, std::vector<WddRecord>* out) {
    if (!out) return 0;
    plat::ByteReader r(data, size);
    char magic[4];
    uint32_t version, count;
    if (!r.bytes(magic, 4) || std::memcmp(magic, WDD_MAGIC, 4) != 0) return 0;
    if (!r.u32(version) || (version != 1 && version != 2)) return 0;
    // The count is checked by dividing the bytes left by this size, since count times size could
    // overflow. With a size of 100 and 250 bytes left, a count of 2 passes and 3 fails. Bytes
    // after the last record are ignored.
    const size_t recordSize = RecordSize(version);
    // The count is bounded by the bytes that follow it.
    if (!r.u32(count) || count == 0 || count > r.left() / recordSize) return 0;
    std::vector<WddRecord> records;
    records.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Sized for version 2 and zeroed for each record, so the shorter version-1 record leaves
        // zeros behind its name and the same offsets serve both versions.
        uint8_t raw[WDD_RECORD_SIZE_V2] = {};
        if (!r.bytes(raw, recordSize)) return 0;
        WddRecord rec;
        // Eleven 32-bit values fill offsets 0 to 43, in the order in which WriteWddFile puts them
        // out; a change to one needs the same change to the other.
        rec.id = I32At(raw + 0);
        rec.type = I32At(raw + 4);
        rec.x = I32At(raw + 8);
        rec.y = I32At(raw + 12);
        rec.w = I32At(raw + 16);
        rec.h = I32At(raw + 20);
        rec.marginLeft = I32At(raw + 24);
        rec.marginTop = I32At(raw + 28);
        rec.marginRight = I32At(raw + 32);
        rec.marginBottom = I32At(raw + 36);
        rec.parentId = I32At(raw + 40);
        std::memcpy(rec.name, raw + WDD_NAME_OFFSET, WDD_NAME_SIZE);
        // A version-2 name that fills its field gets its end here; a version-1 name is
        // followed by the zero padding.
        rec.name[WDD_NAME_SIZE - 1] = '\0';
        records.push_back(rec);
    }
    out->insert(out->end(), records.begin(), records.end());
    return 1;
}

// Reads into a local record, so out is written only when the whole definition was there. The
// fields have no tags: their order alone gives them meaning and has to match WriteSbdFile.
int ParseSbdFile(const uint8_t* data, size_t size, SbdRecord* out) {
    if (!out) return 0;
    plat::ByteReader r(data, size);
    char magic[4];
    uint32_t version;
    if (!r.bytes(magic, 4) || std::memcmp(magic, SBD_MAGIC, 4) != 0) return 0;
    if (!r.u32(version) || version != 1) return 0;
    SbdRecord rec;
    if (!r.i32(rec.vertical) || !r.i32(rec.button1Id) || !r.i32(rec.button2Id) ||
        !r.bytes(rec.button1, SBD_NAME_SIZE) || !r.bytes(rec.track, SBD_NAME_SIZE) ||
        !r.bytes(rec.button2, SBD_NAME_SIZE) || !r.bytes(rec.thumb, SBD_NAME_SIZE))
        return 0;
    // A name that fills its field gives up its last byte to the terminator, so that the sprite
    // loaders get proper strings.
    rec.button1[SBD_NAME_SIZE - 1] = '\0';
    rec.track[SBD_NAME_SIZE - 1] = '\0';
    rec.button2[SBD_NAME_SIZE - 1] = '\0';
    rec.thumb[SBD_NAME_SIZE - 1] = '\0';
    *out = rec;
    return 1;
}

// The parent and the name come before the margins here, unlike the order in the file. The record
// starts zeroed and at most the field size less one is copied, so the name is always terminated; a
// null name stays empty.
WddRecord MakeWddRecord(int32_t id, int32_t type, int32_t x, int32_t y, int32_t w, int32_t h, int32_t parent,
                        const char* name, int32_t marginLeft, int32_t marginTop, int32_t marginRight,
                        int32_t marginBottom) {
    WddRecord r{};
    r.id = id;
    r.type = type;
    r.x = x;
    r.y = y;
    r.w = w;
    r.h = h;
    r.marginLeft = marginLeft;
    r.marginTop = marginTop;
    r.marginRight = marginRight;
    r.marginBottom = marginBottom;
    r.parentId = parent;
    if (name) std::strncpy(r.name, name, sizeof r.name - 1);
    return r;
}

// The counterpart of ParseWddFile. The version should be 1 or 2, as the parser refuses others, and
// an empty list gives a file that it refuses too.
std::vector<uint8_t> WriteWddFile(int version, const std::vector<WddRecord>& records) {
    std::vector<uint8_t> b;
    plat::PutBytes(b, WDD_MAGIC, 4);
    plat::PutU32(b, uint32_t(version));
    plat::PutU32(b, uint32_t(records.size()));
    // What is left of a record after the fixed values is the name, so its length in the file
    // depends on the version.
    const size_t nameSize = RecordSize(uint32_t(version)) - WDD_NAME_OFFSET;
    for (const WddRecord& rec : records) {
        for (int32_t v : {rec.id, rec.type, rec.x, rec.y, rec.w, rec.h, rec.marginLeft,
                          rec.marginTop, rec.marginRight, rec.marginBottom, rec.parentId})
            PutI32(b, v);
        // Cleared for each record, so a short name is followed by zeros. A name as long as the
        // file's field is written without a terminator, which the parser supplies.
        char name[WDD_NAME_SIZE] = {};
        std::strncpy(name, rec.name, nameSize);
        plat::PutBytes(b, name, nameSize);
    }
    return b;
}

// The names go out as whole fixed-size fields, including the bytes behind their terminators,
// because ParseSbdFile finds each one by position.
std::vector<uint8_t> WriteSbdFile(const SbdRecord& rec) {
    std::vector<uint8_t> b;
    plat::PutBytes(b, SBD_MAGIC, 4);
    plat::PutU32(b, 1);
    PutI32(b, rec.vertical);
    PutI32(b, rec.button1Id);
    PutI32(b, rec.button2Id);
    plat::PutBytes(b, rec.button1, SBD_NAME_SIZE);
    plat::PutBytes(b, rec.track, SBD_NAME_SIZE);
    plat::PutBytes(b, rec.button2, SBD_NAME_SIZE);
    plat::PutBytes(b, rec.thumb, SBD_NAME_SIZE);
    return b;
}

// ---- CObjectWindow ----------------------------------------------------------------------

CObjectWindow::CObjectWindow()
    : m_id(-1),
      m_type(0),
      m_x(0),
      m_y(0),
      m_w(0),
      m_h(0),
      m_name{},
      m_absX(0),
      m_absY(0),
      m_parent(nullptr),
      m_shown(0),
      m_layer(nullptr),
      m_marginLeft(0),
      m_marginTop(0),
      m_marginRight(0),
      m_marginBottom(0) {}

// By now a derived destructor has already dealt with its own sprites. The children go last, and
// each takes its sprites off the layer in its own destructor.
CObjectWindow::~CObjectWindow() { DeleteChildren(); }

// The list is emptied before the first delete, so m_children never holds a pointer to a deleted
// child.
void CObjectWindow::DeleteChildren() {
    std::vector<CObjectWindow*> children;
    children.swap(m_children);
    for (CObjectWindow* child : children) delete child;
}

// Fills in the part common to all element types, so the derived Loads call it first and then use
// m_name and m_id. Without a parent yet, the absolute position is the element's own; SetParent
// corrects it later.
int CObjectWindow::Load(CArchive* archive, const WddRecord* record) {
    (void)archive;
    if (!record) return 0;
    m_id = record->id;
    m_type = record->type;
    m_x = record->x;
    m_y = record->y;
    m_w = record->w;
    m_h = record->h;
    m_marginLeft = record->marginLeft;
    m_marginTop = record->marginTop;
    m_marginRight = record->marginRight;
    m_marginBottom = record->marginBottom;
    std::memcpy(m_name, record->name, sizeof m_name);
    m_name[sizeof m_name - 1] = '\0';
    m_absX = m_x;
    m_absY = m_y;
    return 1;
}

// Hides first, while m_layer and the children still exist. The derived Resets hide and delete
// their sprites before they call this, so m_shown is already 0 then and nothing is taken off
// twice.
void CObjectWindow::Reset() {
    if (m_shown) Show(m_layer, 0);
    DeleteChildren();
    m_id = -1;
    m_type = 0;
    m_x = m_y = m_w = m_h = 0;
    std::memset(m_name, 0, sizeof m_name);
    m_absX = m_absY = 0;
    m_parent = nullptr;
    m_shown = 0;
    m_layer = nullptr;
    m_marginLeft = m_marginTop = m_marginRight = m_marginBottom = 0;
}

// A position is relative to the parent's inner corner: a parent at 100 with a left margin of 8
// puts a child with x 20 at 128. The parent must be up to date first. The sum is made in 64 bits
// so that extreme values cannot overflow before the clamp.
void CObjectWindow::UpdatePosition() {
    if (m_parent) {
        // Positions and margins come from definitions as any int32.
        m_absX = ClampScreenPos(int64_t(m_parent->m_absX) + m_parent->m_marginLeft + m_x);
        m_absY = ClampScreenPos(int64_t(m_parent->m_absY) + m_parent->m_marginTop + m_y);
    } else {
        m_absX = m_x;
        m_absY = m_y;
    }
}

// LoadWddWindow calls this before the element has children, so there the loop has nothing to do.
void CObjectWindow::SetParent(CObjectWindow* parent) {
    m_parent = parent;
    UpdatePosition();
    for (CObjectWindow* child : m_children) child->UpdatePosition();
}

// Only a root takes x and y. They are passed down the tree, but an element with a parent ignores
// them and works out its place from the parent, which has just moved: with no margins, a root
// moved to (50, 40) brings a child at (10, 5) to (60, 45). A child that fails does not stop the
// others.
int CObjectWindow::Move(int x, int y) {
    if (!m_parent) {
        m_x = x;
        m_y = y;
    }
    UpdatePosition();
    int ok = 1;
    for (CObjectWindow* child : m_children)
        if (!child->Move(x, y)) ok = 0;
    return ok;
}

// The state is set before the children are asked. If a child refuses, the rest are not tried and 0
// is returned, but this element counts as shown, so a later hide still reaches the children that
// were added.
int CObjectWindow::Show(CLayer* layer, int on) {
    m_layer = layer;
    m_shown = on ? 1 : 0;
    for (CObjectWindow* child : m_children)
        if (!child->Show(layer, on)) return 0;
    return 1;
}

void CObjectWindow::GetSize(int* w, int* h) {
    if (w) *w = m_w;
    if (h) *h = m_h;
}

// Depth first, beginning with the element itself, so the root's own id finds the root; of elements
// with the same id, the first in this order wins.
CObjectWindow* CObjectWindow::FindChild(int id) {
    if (m_id == id) return this;
    for (CObjectWindow* child : m_children)
        if (CObjectWindow* found = child->FindChild(id)) return found;
    return nullptr;
}

// Passes ownership to this element, which deletes the child later. The child's parent pointer is
// not set here; SetParent does that.
void CObjectWindow::AddChild(CObjectWindow* child) {
    if (child) m_children.push_back(child);
}

void CObjectWindow::GetMargins(int* left, int* top, int* right, int* bottom) const {
    if (left) *left = m_marginLeft;
    if (top) *top = m_marginTop;
    if (right) *right = m_marginRight;
    if (bottom) *bottom = m_marginBottom;
}

void CObjectWindow::GetAbsPosition(int* x, int* y) const {
    if (x) *x = m_absX;
    if (y) *y = m_absY;
}

// The layer makes the test for the cursor; this adds only that the window must be shown and have a
// layer.
int CObjectWindow::HitTest() {
    if (!m_shown || !m_layer) return 0;
    return m_layer->HitTestCursor();
}

// ---- CPictureWindow ---------------------------------------------------------------------

CPictureWindow::CPictureWindow() : m_sprite(nullptr) {}

// The sprite leaves the layer before it is deleted, or the layer would keep a pointer to freed
// memory.
CPictureWindow::~CPictureWindow() {
    if (m_sprite) {
        if (m_shown && m_layer) m_layer->RemoveObject(m_sprite);
        delete m_sprite;
        m_sprite = nullptr;
    }
}

// The new sprite is loaded completely before the old one is deleted, so a failure leaves the
// element with the sprite it had. A button also gets the element's id. GetWindowButton relies on
// the type and the sprite's class agreeing.
int CPictureWindow::CreateSprite(CArchive* archive, const char* name) {
    CSprite* sprite = nullptr;
    int ok = 0;
    if (m_type == WDD_BUTTON) {
        auto* button = new (std::nothrow) CButtonSprite;
        sprite = button;
        ok = button && button->Load(archive, name, m_id);
    } else {
        sprite = new (std::nothrow) CSprite;
        ok = sprite && sprite->Load(archive, name);
    }
    if (!ok) {
        delete sprite;
        return 0;
    }
    delete m_sprite;
    m_sprite = sprite;
    m_sprite->SetPos(m_absX, m_absY);
    return 1;
}

int CPictureWindow::Load(CArchive* archive, const WddRecord* record) {
    if (!CObjectWindow::Load(archive, record)) return 0;
    if (!CreateSprite(archive, m_name)) {
        ErrorLogPrintf("ピクチャウインドウスプライト : (%p)%s のロードに失敗しました。\n",
                       static_cast<const void*>(record->name), record->name);
        // Comes after the log line and undoes the base Load, so a failed element does not keep the
        // id and name of its record.
        Reset();
        return 0;
    }
    return 1;
}

// Hiding needs the sprite, since Show takes it off the layer by its pointer; only then may it be
// deleted.
void CPictureWindow::Reset() {
    if (m_shown) Show(m_layer, 0);
    delete m_sprite;
    m_sprite = nullptr;
    CObjectWindow::Reset();
}

// Load placed the sprite as if there were no parent. The base call works out the real position,
// and the sprite follows.
void CPictureWindow::SetParent(CObjectWindow* parent) {
    CObjectWindow::SetParent(parent);
    if (m_sprite) m_sprite->SetPos(m_absX, m_absY);
}

int CPictureWindow::Move(int x, int y) {
    int ok = CObjectWindow::Move(x, y);
    if (m_sprite) m_sprite->SetPos(m_absX, m_absY);
    return ok;
}

// The sprite is added only on the change from hidden to shown, so showing twice does not add it
// twice. It goes on the layer before the base call shows the children. On refusal the element
// stays hidden.
int CPictureWindow::Show(CLayer* layer, int on) {
    if (on) {
        if (!m_shown) {
            if (!layer || !m_sprite || !layer->AddObject(nullptr, m_sprite)) return 0;
        }
    } else if (m_shown && m_layer && m_sprite) {
        // Taken off the layer it was put on, not the one passed in; the base call below then
        // overwrites m_layer.
        m_layer->RemoveObject(m_sprite);
    }
    return CObjectWindow::Show(layer, on);
}

// ---- CScrollBarWindow -------------------------------------------------------------------

CScrollBarWindow::CScrollBarWindow()
    : m_vertical(0),
      m_track(nullptr),
      m_thumb(nullptr),
      m_button1(nullptr),
      m_button2(nullptr),
      m_range(0),
      m_step(0.0f),
      m_position(0.0f) {}

// The thumb is on the layer only while the range is above 0, a rule kept by Show and SetRange, so
// it is removed on that condition alone.
CScrollBarWindow::~CScrollBarWindow() {
    if (m_shown && m_layer) {
        for (CSprite* s : {static_cast<CSprite*>(m_button1), m_track, static_cast<CSprite*>(m_button2)})
            if (s) m_layer->RemoveObject(s);
        if (m_range > 0 && m_thumb) m_layer->RemoveObject(m_thumb);
    }
    DeleteSprites();
}

// The pointers are nulled, so a second call does nothing and the methods that test for missing
// sprites see that they are gone.
void CScrollBarWindow::DeleteSprites() {
    delete m_track;
    delete m_thumb;
    delete m_button1;
    delete m_button2;
    m_track = m_thumb = nullptr;
    m_button1 = m_button2 = nullptr;
}

// Running out of memory while reading is reported like an unreadable file, as 0.
int CScrollBarWindow::ReadSbdFile(CArchive* archive, const char* name, SbdRecord* out) {
    std::vector<uint8_t> bytes;
    try {
        if (!ReadDefinition(archive, ".\\Data\\", name, &bytes)) return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return ParseSbdFile(bytes.data(), bytes.size(), out);
}

// Stops at the first sprite that fails and logs its name. The sprites made until then stay in the
// members; Load frees them through Reset.
int CScrollBarWindow::CreateSprites(CArchive* archive, const SbdRecord* record) {
    if (!record) return 0;
    DeleteSprites();
    const char* failed = nullptr;
    m_track = new (std::nothrow) CSprite;
    if (!m_track || !m_track->Load(archive, record->track)) failed = record->track;
    if (!failed) {
        m_thumb = new (std::nothrow) CSprite;
        if (!m_thumb || !m_thumb->Load(archive, record->thumb)) failed = record->thumb;
    }
    if (!failed) {
        m_button1 = new (std::nothrow) CButtonSprite;
        if (!m_button1 || !m_button1->Load(archive, record->button1, record->button1Id))
            failed = record->button1;
    }
    if (!failed) {
        m_button2 = new (std::nothrow) CButtonSprite;
        if (!m_button2 || !m_button2->Load(archive, record->button2, record->button2Id))
            failed = record->button2;
    }
    if (failed) {
        ErrorLogPrintf("スクロールバースプライト : %s の作成に失敗しました。\n", failed);
        return 0;
    }
    return 1;
}

// For a scroll bar the record's name is that of a second definition, which lists the sprites. The
// direction must be set before Move, which lays the parts out by it.
int CScrollBarWindow::Load(CArchive* archive, const WddRecord* record) {
    if (!CObjectWindow::Load(archive, record)) return 0;
    SbdRecord sbd;
    if (!ReadSbdFile(archive, m_name, &sbd)) {
        // Logged before Reset, which clears m_name.
        ErrorLogPrintf("スクロールバー定義ファイル : %s のロードに失敗しました。\n", m_name);
        Reset();
        return 0;
    }
    m_vertical = sbd.vertical;
    if (!CreateSprites(archive, &sbd)) {
        Reset();
        return 0;
    }
    Move(m_x, m_y);
    return 1;
}

void CScrollBarWindow::Reset() {
    // Must come before m_range is cleared: Show takes the thumb off only while the range is above
    // 0, and otherwise the layer would keep a thumb that is deleted next.
    if (m_shown) Show(m_layer, 0);
    DeleteSprites();
    m_range = 0;
    m_step = 0.0f;
    m_position = 0.0f;
    m_vertical = 0;
    CObjectWindow::Reset();
}

void CScrollBarWindow::SetParent(CObjectWindow* parent) {
    CObjectWindow::SetParent(parent);
    // Lays the sprites out at the new absolute position. With a parent the arguments are ignored,
    // and without one they set the values already there.
    Move(m_x, m_y);
}

// Measured along the direction of scrolling, like ThumbLength; the difference of the two is the
// distance the thumb can travel.
int CScrollBarWindow::TrackLength() const {
    if (!m_track) return 0;
    return m_vertical ? m_track->GetH() : m_track->GetW();
}

int CScrollBarWindow::ThumbLength() const {
    if (!m_thumb) return 0;
    return m_vertical ? m_thumb->GetH() : m_thumb->GetW();
}

// Places the parts in a row, each from the end of the one before: a vertical bar at y 100 with a
// button 16 high and a track 200 high has its track at 116 and the second button at 316. The thumb
// is centred across the track, so one 12 wide on a track 16 wide sits 2 in; SetPos gives its place
// along it.
int CScrollBarWindow::Move(int x, int y) {
    CObjectWindow::Move(x, y);
    if (!m_track || !m_thumb || !m_button1 || !m_button2) return 0;
    const int ax = m_absX, ay = m_absY;
    m_button1->SetPos(ax, ay);
    if (m_vertical) {
        m_track->SetPos(ax, m_button1->GetY() + m_button1->GetH());
        m_button2->SetPos(ax, m_track->GetY() + m_track->GetH());
        m_thumb->SetPos(m_track->GetX() + (m_track->GetW() - m_thumb->GetW()) / 2,
                        m_thumb->GetY());
    } else {
        m_track->SetPos(m_button1->GetX() + m_button1->GetW(), ay);
        m_button2->SetPos(m_track->GetX() + m_track->GetW(), ay);
        m_thumb->SetPos(m_thumb->GetX(),
                        m_track->GetY() + (m_track->GetH() - m_thumb->GetH()) / 2);
    }
    // The thumb follows the track to the current position.
    SetPos(int(m_position));
    return 1;
}

int CScrollBarWindow::Show(CLayer* layer, int on) {
    if (on) {
        if (!m_shown) {
            if (!layer || !m_track || !m_thumb || !m_button1 || !m_button2) return 0;
            // The thumb stands last and is null when there is nothing to scroll, which ends the
            // loop below after the three fixed parts.
            CSprite* const parts[] = {m_button1, m_track, m_button2, m_range > 0 ? m_thumb : nullptr};
            for (size_t i = 0; i < std::size(parts) && parts[i]; ++i) {
                if (layer->AddObject(nullptr, parts[i])) continue;
                // A part the layer refuses (a button reaching off the screen) takes the ones
                // already added back off: the bar is not shown, so its hide would skip them.
                while (i-- > 0) layer->RemoveObject(parts[i]);
                return 0;
            }
        }
    } else if (m_shown && m_layer) {
        for (CSprite* s : {static_cast<CSprite*>(m_button1), m_track, static_cast<CSprite*>(m_button2)})
            if (s) m_layer->RemoveObject(s);
        if (m_range > 0 && m_thumb) m_layer->RemoveObject(m_thumb);
    }
    return CObjectWindow::Show(layer, on);
}

// Call this before SetPos, which limits the position to the range and uses the step worked out
// here. The thumb is not moved by this method.
void CScrollBarWindow::SetRange(int n) {
    if (n < 0) n = 0;
    if (m_shown && m_layer && m_thumb) {
        // Only a change between zero and non-zero concerns the layer; going from 5 to 9 leaves the
        // thumb where it is. For a hidden bar, Show decides later from m_range.
        if (m_range == 0 && n > 0)
            m_layer->AddObject(m_button2, m_thumb);
        else if (m_range > 0 && n == 0)
            m_layer->RemoveObject(m_thumb);
    }
    m_range = n;
    // Pixels per position: a track of 200 and a thumb of 20 leave 180, so a range of 9 gives a
    // step of 20. A range of 0 would divide by zero.
    m_step = n == 0 ? 0.0f : float(TrackLength() - ThumbLength()) / float(n);
}

// Clamps to 0 up to and including the range, then measures from the start of the track. With a
// step of 180 / 7, position 3 on a track at 116 gives 193.14, cut to 193. The position is kept
// even when there are no sprites.
void CScrollBarWindow::SetPos(int p) {
    if (p < 0) p = 0;
    if (p > m_range) p = m_range;
    m_position = float(p);
    if (!m_thumb || !m_track) return;
    if (m_vertical)
        m_thumb->SetPos(m_thumb->GetX(), int(float(p) * m_step + float(m_track->GetY())));
    else
        m_thumb->SetPos(int(float(p) * m_step + float(m_track->GetX())), m_thumb->GetY());
}

// The thumb is off the layer while its position changes and is added again at the new place. At
// position 0 the step back gives -1, which is limited to 0.
void CScrollBarWindow::Up() {
    if (m_range <= 0 || !m_thumb) return;
    const bool onLayer = m_shown && m_layer;
    if (onLayer) m_layer->RemoveObject(m_thumb);
    float p = m_position - 1.0f;
    if (p < 0.0f) p = 0.0f;
    SetPos(int(p));
    if (onLayer) m_layer->AddObject(nullptr, m_thumb);
}

// The mirror of Up: with a range of 9, a step from 9 gives 10 and is limited to 9.
void CScrollBarWindow::Down() {
    if (m_range <= 0 || !m_thumb) return;
    const bool onLayer = m_shown && m_layer;
    if (onLayer) m_layer->RemoveObject(m_thumb);
    float p = m_position + 1.0f;
    if (p > float(m_range)) p = float(m_range);
    SetPos(int(p));
    if (onLayer) m_layer->AddObject(nullptr, m_thumb);
}

// ---- files and the registry -------------------------------------------------------------

CObjectWindow* NewObjectWindow(const WddRecord* record) {
    if (!record) return nullptr;
    // The casts in GetWindowSprite and FindScrollBar rest on this pairing of type and class, so a
    // new type has to be considered there too. An unknown type gives null, just like a lack of
    // memory.
    switch (record->type) {
        case WDD_CONTAINER: return new (std::nothrow) CObjectWindow;
        case WDD_IMAGE:
        case WDD_BUTTON: return new (std::nothrow) CPictureWindow;
        case WDD_SCROLLBAR: return new (std::nothrow) CScrollBarWindow;
        default: return nullptr;
    }
}

int ReadWddFile(CArchive* archive, const char* path, std::vector<WddRecord>* out) {
    std::vector<uint8_t> bytes;
    try {
        if (!ReadDefinition(archive, "./Data/", path, &bytes)) return 0;
        return ParseWddFile(bytes.data(), bytes.size(), out);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Builds the tree from the first record as the root. A parent must stand before its children in
// the file, because it is looked up among the elements attached so far. One bad element fails the
// whole window with -1.
int LoadWddWindow(CArchive* archive, const char* path) {
    std::vector<WddRecord> records;
    if (!ReadWddFile(archive, path, &records)) return -1;
    // A root id of -1 could not be told from a failure.
    if (records[0].id == -1) return -1;
    CObjectWindow* root = NewObjectWindow(&records[0]);
    if (!root) return -1;
    if (!root->Load(archive, &records[0])) {
        delete root;
        return -1;
    }
    for (size_t i = 1; i < records.size(); ++i) {
        const WddRecord& rec = records[i];
        // The element loads before its parent is looked up, so that an element that fails
        // to load leaves its own line in the error log whatever its parent.
        CObjectWindow* element = NewObjectWindow(&rec);
        const bool loaded = element && element->Load(archive, &rec);
        CObjectWindow* parent = loaded ? root->FindChild(rec.parentId) : nullptr;
        // The element is not in the tree yet, so deleting the root would not free it; it has to be
        // deleted separately.
        if (!parent) {
            delete element;
            delete root;
            return -1;
        }
        // The parent is set first, so the element has its final position by the time it joins the
        // tree.
        element->SetParent(parent);
        parent->AddChild(element);
    }
    const int id = root->GetId();
    // Registered only when complete: a failed load leaves a window already registered under this
    // id untouched, and a successful one replaces it.
    SetObjectWindow(id, root);
    return id;
}

const char* GetWindowName(int id) {
    for (const WindowName& w : WINDOW_NAMES)
        if (w.id == id) return w.name;
    return nullptr;
}

// A plain name doubles as its folder, so "win_save" becomes "win_save\win_save.wdd", while a name
// with a backslash only gets the extension. A path that does not fit gives 0, and out should not
// be used then.
int GetWindowPath(const char* name, char* out, size_t size) {
    if (!name || !out || size == 0) return 0;
    int n = std::strchr(name, '\\') ? std::snprintf(out, size, "%s.wdd", name)
                                     : std::snprintf(out, size, "%s\\%s.wdd", name, name);
    return n > 0 && size_t(n) < size ? 1 : 0;
}

// The id passed in only selects the file. The window is registered under the root id in that file,
// which is the value returned and the one to use for later lookups.
int LoadObjectWindow(CArchive* archive, int id) {
    const char* name = GetWindowName(id);
    if (!name) return 0;
    char path[MAX_PATH];
    if (!GetWindowPath(name, path, sizeof path)) return 0;
    const int loaded = LoadWddWindow(archive, path);
    if (loaded == -1) return 0;
    // A root id of 0 cannot be told from a failure here: such a window is not kept.
    if (loaded == 0) DeleteObjectWindow(0);
    return loaded;
}

// Uses find because the index operator would insert a null window for an unknown id. The window
// still belongs to the registry.
CObjectWindow* GetObjectWindow(int id) {
    auto it = g_ObjectWindows.find(id);
    return it == g_ObjectWindows.end() ? nullptr : it->second;
}

// The registry takes ownership, and a different window under the same id is hidden and deleted.
// Setting the same window again changes nothing.
void SetObjectWindow(int id, CObjectWindow* window) {
    auto it = g_ObjectWindows.find(id);
    if (it != g_ObjectWindows.end() && it->second != window) {
        // The old window would otherwise stay on its layer with nobody to take it off.
        CObjectWindow* old = it->second;
        g_ObjectWindows.erase(it);
        if (old->IsShown()) old->Show(old->GetLayer(), 0);
        delete old;
    }
    g_ObjectWindows[id] = window;
}

// Drops the entry without deleting the window, which whoever holds the pointer then has to do.
void EraseObjectWindow(int id) { g_ObjectWindows.erase(id); }

// The entry goes first, so the id no longer finds the window while it is being taken apart.
void DeleteObjectWindow(int id) {
    auto it = g_ObjectWindows.find(id);
    if (it == g_ObjectWindows.end()) return;
    CObjectWindow* window = it->second;
    g_ObjectWindows.erase(it);
    if (window) {
        window->Reset();
        delete window;
    }
}

void DeleteAllObjectWindows() {
    while (!g_ObjectWindows.empty()) DeleteObjectWindow(g_ObjectWindows.begin()->first);
}

CSprite* GetWindowSprite(int windowId, int elementId, int refresh) {
    CObjectWindow* window = GetObjectWindow(windowId);
    CObjectWindow* element = window ? window->FindChild(elementId) : nullptr;
    if (!element || (element->GetType() != WDD_IMAGE && element->GetType() != WDD_BUTTON))
        return nullptr;
    auto* picture = static_cast<CPictureWindow*>(element);
    // A refresh takes a shown picture off its layer and puts it back, children included; a hidden
    // one stays hidden.
    if (refresh && picture->IsShown()) {
        CLayer* layer = picture->GetLayer();
        picture->Show(layer, 0);
        picture->Show(layer, 1);
    }
    return picture->GetSprite();
}

// The type is checked before GetWindowSprite is called, so a plain image is neither refreshed nor
// cast to a button.
CButtonSprite* GetWindowButton(int windowId, int elementId, int refresh) {
    CObjectWindow* window = GetObjectWindow(windowId);
    CObjectWindow* element = window ? window->FindChild(elementId) : nullptr;
    if (!element || element->GetType() != WDD_BUTTON) return nullptr;
    return static_cast<CButtonSprite*>(GetWindowSprite(windowId, elementId, refresh));
}

namespace {

// Null when the window or element is missing or is no scroll bar; the functions below then do
// nothing.
CScrollBarWindow* FindScrollBar(int windowId, int elementId) {
    CObjectWindow* window = GetObjectWindow(windowId);
    CObjectWindow* element = window ? window->FindChild(elementId) : nullptr;
    if (!element || element->GetType() != WDD_SCROLLBAR) return nullptr;
    return static_cast<CScrollBarWindow*>(element);
}

}  // namespace

void ScrollBarSetRange(int windowId, int elementId, int n) {
    if (CScrollBarWindow* bar = FindScrollBar(windowId, elementId)) bar->SetRange(n);
}

void ScrollBarSetPos(int windowId, int elementId, int p) {
    if (CScrollBarWindow* bar = FindScrollBar(windowId, elementId)) bar->SetPos(p);
}

// SetPos never stores a negative position, so -1 clearly means that no such bar was found.
int ScrollBarGetPos(int windowId, int elementId) {
    CScrollBarWindow* bar = FindScrollBar(windowId, elementId);
    return bar ? bar->GetPos() : -1;
}

void ScrollBarUp(int windowId, int elementId) {
    if (CScrollBarWindow* bar = FindScrollBar(windowId, elementId)) bar->Up();
}

void ScrollBarDown(int windowId, int elementId) {
    if (CScrollBarWindow* bar = FindScrollBar(windowId, elementId)) bar->Down();
}
