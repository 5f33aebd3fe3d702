// Surfaces and textures of the Direct3D 8 device.
#include <algorithm>
#include <cstring>
#include <new>

#include "Platform/DisplayHooks.h"
#include "d3d8/D3D8Internal.h"

namespace plat {
namespace {
size_t g_allocationLimit = 0;  // bytes of one surface's memory; 0 for no limit
}  // namespace
void D3D8SetAllocationLimit(size_t bytes) { g_allocationLimit = bytes; }
}  // namespace plat

namespace plat::d3d8 {

// Keeps the pixels of Direct3D surfaces in CPU memory, in an OpenGL texture or renderbuffer, or in
// both, depending on the surface's kind. Where a CPU copy exists, writes land there and widen one
// dirty rectangle, which Flush later uploads; render-target pixels go straight to and from OpenGL.
// A texture owns a single level surface, and both share the texture's reference count. Allocate
// has to run before pixels can be reached, and MarkLost drops them until it runs again.
bool IsColorFormat(D3DFORMAT f) {
    return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8;
}

// Allocate backs each of these with the same 24-bit depth, 8-bit stencil renderbuffer; D16 differs
// just in the size GetDesc reports.
bool IsDepthFormat(D3DFORMAT f) {
    return f == D3DFMT_D24S8 || f == D3DFMT_D24X8 || f == D3DFMT_D16;
}

GLenum GlInternalFormat(D3DFORMAT f) {
    // Formats without alpha sample and blend with alpha 1, as Direct3D does. The base formats
    // (not GL_RGBA8/GL_RGB8) let the driver keep the pixels in the BGRA order they are handed
    // over in: a sized RGBA format makes a software renderer swizzle every pixel on upload
    // and on every copy to the window, several times the cost of the copy itself.
    return f == D3DFMT_A8R8G8B8 ? GL_RGBA : GL_RGB;
}

// Right and bottom are exclusive: a 64x64 surface accepts {0,0,64,64} but refuses the empty
// {10,10,10,20}.
static bool RectInside(const RECT& r, UINT w, UINT h) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<int64_t>(r.right) <= w && static_cast<int64_t>(r.bottom) <= h;
}

// ---- Surface ----------------------------------------------------------------------------------

Surface::Surface(Device* device, Kind kind, Texture* owner)
    : device_(device), kind_(kind), owner_(owner) {}

Surface::~Surface() { FreeGl(); }

// A texture level has no count of its own, so holding the level keeps the whole texture alive.
ULONG Surface::AddRef() {
    if (owner_) return owner_->AddRef();
    return ++refs_;
}

ULONG Surface::Release() {
    if (owner_) return owner_->Release();
    ULONG r = --refs_;
    if (r == 0) {
        Device* d = device_;
        // Read before the delete, since the members are gone afterwards. The device reference is
        // dropped last because the destructor still uses the device to free OpenGL objects.
        const bool holdsDevice = kind_ == Kind::Image;
        if (d) d->Unregister(this);
        delete this;
        // Image surfaces hold the device; the back buffer and depth surface belong to it.
        if (d && holdsDevice) d->Release();
    }
    return r;
}

HRESULT Surface::GetDevice(IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = device_;
    // A surface without a device hands out null and reports failure, so the caller has no
    // reference to release.
    if (device_) device_->AddRef();
    return device_ ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = format_;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = kind_ == Kind::BackBuffer     ? D3DUSAGE_RENDERTARGET
                  : kind_ == Kind::DepthStencil ? D3DUSAGE_DEPTHSTENCIL
                                                : usage_;
    desc->Pool = pool_;
    // Bytes without row padding: a 256x128 D16 surface gives 65536, any other format 131072.
    desc->Size = (format_ == D3DFMT_D16 ? 2u : 4u) * width_ * height_;
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = width_;
    desc->Height = height_;
    return D3D_OK;
}

bool Surface::TakePixels() {
    const size_t count = static_cast<size_t>(width_) * height_;
    try {
        if (g_allocationLimit != 0 && count > g_allocationLimit / 4) throw std::bad_alloc();
        pixels_.assign(count, 0);
        return true;
    } catch (const std::bad_alloc&) {
        pixels_.clear();
        pixels_.shrink_to_fit();
        return false;
    }
}

bool Surface::Backed() {
    if (kind_ != Kind::Image || !pixels_.empty()) return true;
    return !lost_ && TakePixels();
}

bool Surface::Allocate(UINT width, UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool) {
    width_ = width;
    height_ = height;
    format_ = format;
    usage_ = usage;
    pool_ = pool;
    lost_ = false;
    locked_ = false;
    dirty_ = false;
    pixels_.clear();
    // An image surface takes its memory when it is first written, read or locked, so that a
    // surface made for a picture that then fails to decode never holds any.
    if (kind_ == Kind::Image) return true;
    if (kind_ == Kind::TextureLevel && !(usage & D3DUSAGE_RENDERTARGET) && !TakePixels()) return false;
    if (!device_ || !device_->MakeCurrent()) return false;
    while (gl::GetError() != GL_NO_ERROR) {
    }
    if (kind_ == Kind::DepthStencil) {
        gl::GenRenderbuffers(1, &rb_);
        gl::BindRenderbuffer(GL_RENDERBUFFER, rb_);
        gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    } else {
        gl::GenTextures(1, &tex_);
        gl::BindTexture(GL_TEXTURE_2D, tex_);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl::TexImage2D(GL_TEXTURE_2D, 0, GlInternalFormat(format), width, height, 0, GL_BGRA,
                       GL_UNSIGNED_BYTE, nullptr);
        minFilter_ = magFilter_ = wrapS_ = wrapT_ = -1;
        if (!pixels_.empty()) AddDirty(RECT{0, 0, (LONG)width, (LONG)height});
    }
    return gl::GetError() == GL_NO_ERROR;
}

void Surface::FreeGl() {
    // The device is told before the names go, because OpenGL may hand a deleted name out again.
    if ((tex_ || rb_) && device_) device_->ForgetAttachments();
    if ((tex_ || rb_) && device_ && device_->MakeCurrent()) {
        if (tex_) gl::DeleteTextures(1, &tex_);
        if (rb_) gl::DeleteRenderbuffers(1, &rb_);
    }
    // Zeroed names make a second call do nothing, as when the destructor follows MarkLost.
    tex_ = 0;
    rb_ = 0;
}

// Size and format stay, so GetDesc still answers, while LockRect, Read and Write fail until
// Allocate clears the flag.
void Surface::MarkLost() {
    FreeGl();
    pixels_.clear();
    pixels_.shrink_to_fit();
    lost_ = true;
    dirty_ = false;
}

// Clips to the surface and ignores what is empty afterwards. One bounding box is kept: {0,0,10,10}
// followed by {50,50,60,60} becomes {0,0,60,60}, which uploads more than was touched but in one
// call.
void Surface::AddDirty(const RECT& r) {
    RECT c{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0),
           std::min<LONG>(r.right, (LONG)width_), std::min<LONG>(r.bottom, (LONG)height_)};
    if (c.left >= c.right || c.top >= c.bottom) return;
    if (!dirty_) {
        dirtyRect_ = c;
        dirty_ = true;
        return;
    }
    dirtyRect_.left = std::min(dirtyRect_.left, c.left);
    dirtyRect_.top = std::min(dirtyRect_.top, c.top);
    dirtyRect_.right = std::max(dirtyRect_.right, c.right);
    dirtyRect_.bottom = std::max(dirtyRect_.bottom, c.bottom);
}

// Needs the context to be current already, unlike Read and Write, and leaves this texture bound.
void Surface::Flush() {
    if (!dirty_ || pixels_.empty() || !tex_) return;
    const RECT& r = dirtyRect_;
    gl::BindTexture(GL_TEXTURE_2D, tex_);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The source rows are as wide as the surface, not the rectangle. In a 64-pixel-wide surface, a
    // rectangle at (10,5) starts at pixel 5 * 64 + 10 = 330.
    gl::PixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(width_));
    gl::TexSubImage2D(GL_TEXTURE_2D, 0, r.left, r.top, r.right - r.left, r.bottom - r.top,
                      GL_BGRA, GL_UNSIGNED_BYTE,
                      pixels_.data() + static_cast<size_t>(r.top) * width_ + r.left);
    // Back to the default, or later tightly packed uploads would be read with this row width.
    gl::PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    dirty_ = false;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (!locked || lost_ || locked_) return D3DERR_INVALIDCALL;
    if (!Backed()) return E_OUTOFMEMORY;
    if (pixels_.empty()) return D3DERR_INVALIDCALL;
    RECT r = rect ? *rect : RECT{0, 0, (LONG)width_, (LONG)height_};
    if (!RectInside(r, width_, height_)) return D3DERR_INVALIDCALL;
    locked->Pitch = static_cast<INT>(width_ * 4);
    locked->pBits = pixels_.data() + static_cast<size_t>(r.top) * width_ + r.left;
    if (kind_ == Kind::TextureLevel && !(flags & (D3DLOCK_NO_DIRTY_UPDATE | D3DLOCK_READONLY)))
        AddDirty(r);
    locked_ = true;
    return D3D_OK;
}

HRESULT Surface::UnlockRect() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

bool Surface::Read(const RECT& r, uint32_t* out, size_t outPitch) {
    if (lost_ || !RectInside(r, width_, height_) || !Backed()) return false;
    const size_t w = r.right - r.left;
    if (!pixels_.empty()) {
        for (LONG y = r.top; y < r.bottom; ++y)
            std::memcpy(out + (y - r.top) * outPitch, pixels_.data() + size_t(y) * width_ + r.left,
                        w * 4);
        return true;
    }
    if (!tex_ || !device_ || !device_->MakeCurrent()) return false;
    if (!device_->BindSurfaceFramebuffer(this, GL_READ_FRAMEBUFFER)) return false;
    gl::PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl::PixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(outPitch));
    gl::ReadPixels(r.left, r.top, (GLsizei)w, r.bottom - r.top, GL_BGRA, GL_UNSIGNED_BYTE, out);
    gl::PixelStorei(GL_PACK_ROW_LENGTH, 0);
    return true;
}

bool Surface::Write(const RECT& r, const uint32_t* in, size_t inPitch) {
    if (lost_ || !RectInside(r, width_, height_) || !Backed()) return false;
    const size_t w = r.right - r.left;
    if (!pixels_.empty()) {
        for (LONG y = r.top; y < r.bottom; ++y)
            std::memcpy(pixels_.data() + size_t(y) * width_ + r.left, in + (y - r.top) * inPitch,
                        w * 4);
        AddDirty(r);
        return true;
    }
    if (!tex_ || !device_ || !device_->MakeCurrent()) return false;
    gl::BindTexture(GL_TEXTURE_2D, tex_);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl::PixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(inPitch));
    gl::TexSubImage2D(GL_TEXTURE_2D, 0, r.left, r.top, (GLsizei)w, r.bottom - r.top, GL_BGRA,
                      GL_UNSIGNED_BYTE, in);
    gl::PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return true;
}

// ---- Texture ----------------------------------------------------------------------------------

Texture::Texture(Device* device) : device_(device) {}

Texture::~Texture() { delete level_; }

ULONG Texture::AddRef() { return ++refs_; }

ULONG Texture::Release() {
    ULONG r = --refs_;
    if (r == 0) {
        Device* d = device_;
        if (level_) {
            d->Unregister(level_);
            // Takes back 4 bytes per pixel, 262144 for a 256x256 texture. The signed 64-bit factor
            // comes first so that the product can be negative.
            d->AddTextureBytes(-int64_t(4) * level_->width() * level_->height());
        }
        delete this;
        // Comes after the delete, because destroying the level still needs the device and its
        // context.
        d->Release();
    }
    return r;
}

HRESULT Texture::GetDevice(IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = device_;
    device_->AddRef();
    return D3D_OK;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level != 0) return D3DERR_INVALIDCALL;
    return level_->GetDesc(desc);
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
    if (level != 0 || !surface) return D3DERR_INVALIDCALL;
    *surface = level_;
    // Counts on the texture, matching the level's Release, which is forwarded there.
    AddRef();
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (level != 0) return D3DERR_INVALIDCALL;
    return level_->LockRect(locked, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level) {
    if (level != 0) return D3DERR_INVALIDCALL;
    return level_->UnlockRect();
}

HRESULT Texture::AddDirtyRect(const RECT* rect) {
    if (level_->lost()) return D3DERR_INVALIDCALL;
    // A null rectangle marks the whole level; one reaching outside is clipped by AddDirty.
    level_->AddDirty(rect ? *rect : RECT{0, 0, (LONG)level_->width(), (LONG)level_->height()});
    return D3D_OK;
}

}  // namespace plat::d3d8
