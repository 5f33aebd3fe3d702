// The objects behind the Direct3D 8 interfaces. Pixels of A8R8G8B8 and X8R8G8B8 resources
// are 32-bit values stored as the bytes blue, green, red, alpha, which is what OpenGL reads
// as BGRA; rows of every GL image here run top-down (row 0 is the top of the picture).
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Platform/D3D8.h"
#include "Platform/DisplayHooks.h"
#include "d3d8/Gl.h"
#include "d3d8/Presenter.h"
#include "system/RefCounted.h"

namespace plat::d3d8 {

class Device;
class Texture;

// Set by tests (DisplayHooks.h): every device creation fails.
extern bool g_deviceCreationFails;

// Whether a format is one the device can hold, and as what.
bool IsColorFormat(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
GLenum GlInternalFormat(D3DFORMAT format);

class Surface final : public IDirect3DSurface8 {
public:
    enum class Kind { Image, TextureLevel, BackBuffer, DepthStencil };

    Surface(Device* device, Kind kind, Texture* owner);
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    // Storage: CPU pixels for image surfaces and lockable texture levels; a GL texture for
    // texture levels, the back buffer; a GL renderbuffer for the depth-stencil surface.
    bool Allocate(UINT width, UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool);
    void FreeGl();

    bool HasPixels() const { return !pixels_.empty(); }
    // The CPU copy's memory, zeroed; false (never an exception) when there is none to be had.
    bool TakePixels();
    // True when the surface can hold its pixels: an image surface takes them on first use.
    bool Backed();
    bool IsRenderable() const { return kind_ == Kind::BackBuffer || (usage_ & D3DUSAGE_RENDERTARGET); }
    // Reads a rectangle into top-down 32-bit pixels (CPU copy or GL read-back).
    bool Read(const RECT& r, uint32_t* out, size_t outPitchPixels);
    // Writes a rectangle of top-down 32-bit pixels.
    bool Write(const RECT& r, const uint32_t* in, size_t inPitchPixels);
    // Uploads the dirty part of the CPU copy to the GL texture.
    void Flush();
    void AddDirty(const RECT& r);

    Kind kind() const { return kind_; }
    UINT width() const { return width_; }
    UINT height() const { return height_; }
    D3DFORMAT format() const { return format_; }
    D3DPOOL pool() const { return pool_; }
    DWORD usage() const { return usage_; }
    GLuint glTexture() const { return tex_; }
    GLuint glRenderbuffer() const { return rb_; }
    bool lost() const { return lost_; }
    void MarkLost();
    uint32_t* pixels() { return pixels_.data(); }

private:
    friend class Device;
    friend class Texture;
    ~Surface() override;

    Device* device_;
    Kind kind_;
    Texture* owner_;
    ULONG refs_ = 1;
    UINT width_ = 0, height_ = 0;
    D3DFORMAT format_ = D3DFMT_UNKNOWN;
    DWORD usage_ = 0;
    D3DPOOL pool_ = D3DPOOL_SYSTEMMEM;
    std::vector<uint32_t> pixels_;
    GLuint tex_ = 0;
    GLuint rb_ = 0;
    bool locked_ = false;
    bool lost_ = false;
    bool dirty_ = false;
    RECT dirtyRect_{};
    // Sampler parameters last set on the GL texture.
    GLint minFilter_ = -1, magFilter_ = -1, wrapS_ = -1, wrapT_ = -1;
};

class Texture final : public IDirect3DTexture8 {
public:
    explicit Texture(Device* device);
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return 1; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT* rect) override;

    Surface* level() { return level_; }

private:
    friend class Device;
    friend class Surface;
    ~Texture() override;

    Device* device_;
    ULONG refs_ = 1;
    Surface* level_ = nullptr;
};

// The compiled programs of the fixed pipeline, one per combination of the stage operations,
// arguments, vertex layout and alpha test in use.
struct PipelineKey {
    std::array<uint8_t, 16> v{};
    bool operator==(const PipelineKey& o) const { return v == o.v; }
};
struct PipelineKeyHash {
    size_t operator()(const PipelineKey& k) const {
        uint64_t h = 1469598103934665603ull;
        for (uint8_t b : k.v) h = (h ^ b) * 1099511628211ull;
        return static_cast<size_t>(h);
    }
};
struct Program {
    GLuint id = 0;
    GLint target = -1, factor = -1, alphaRef = -1, tex0 = -1, tex1 = -1;
};

class Direct3D;

class Device final : public plat::RefCounted<IDirect3DDevice8> {
public:
    static constexpr int kStages = 8;
    static constexpr int kRenderStates = 256;
    static constexpr int kStageStates = 32;

    Device(Direct3D* d3d, WindowPresenter* presenter);
    HRESULT Init(const D3DPRESENT_PARAMETERS& params);

    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture8** texture) override;
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                               IDirect3DSurface8** surface) override;
    HRESULT CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT count,
                      IDirect3DSurface8* dest, const POINT* destPoints) override;
    HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** renderTarget) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** depthStencil) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                            UINT vertexStride) override;

    void ForceState(D3D8DeviceState state) { state_ = state; }
    bool MakeCurrent() { return presenter_->MakeCurrent(); }
    // Binds the framebuffer that reads from or draws into a renderable surface.
    bool BindSurfaceFramebuffer(Surface* s, GLenum target);
    // GL names are reused: after a surface's storage goes, its attachments are made again.
    void ForgetAttachments();

    // Resource bookkeeping: texture memory and the default pool lost on Reset.
    void Register(Surface* s);
    void Unregister(Surface* s);
    void AddTextureBytes(int64_t bytes) { textureBytes_ += bytes; }

private:
    ~Device() override;
    HRESULT ApplyParams(const D3DPRESENT_PARAMETERS& params);
    void SetDefaultStates();
    bool BindTarget();
    void ApplyState();
    Program* CurrentProgram();
    Program* BuildProgram(const PipelineKey& key);

    Direct3D* d3d_;
    WindowPresenter* presenter_;
    D3DPRESENT_PARAMETERS params_{};
    D3D8DeviceState state_ = D3D8DeviceState::Operational;
    bool inScene_ = false;

    Surface* backBuffer_ = nullptr;
    Surface* autoDepth_ = nullptr;
    Surface* target_ = nullptr;     // counted
    Surface* depth_ = nullptr;      // counted, may be null
    GLuint drawFbo_ = 0;
    GLuint readFbo_ = 0;
    struct Attachment {
        GLuint color = 0, depth = 0;
        bool complete = false;
    };
    Attachment drawAttached_, readAttached_;
    GLuint whiteTex_ = 0;
    D3DVIEWPORT8 viewport_{};

    DWORD rs_[kRenderStates]{};
    DWORD tss_[kStages][kStageStates]{};
    Texture* textures_[kStages]{};   // counted
    DWORD fvf_ = 0;
    bool stateDirty_ = true;
    bool programDirty_ = true;
    Program* program_ = nullptr;
    std::unordered_map<PipelineKey, Program, PipelineKeyHash> programs_;

    std::vector<Surface*> resources_;
    int64_t textureBytes_ = 0;
};

class Direct3D final : public plat::RefCounted<IDirect3D8> {
public:
    UINT GetAdapterCount() override { return 1; }
    UINT GetAdapterModeCount(UINT adapter) override;
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                            D3DFORMAT backBufferFormat, BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                       BOOL windowed, D3DMULTISAMPLE_TYPE multiSample) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) override;

private:
    ~Direct3D() override = default;
};

// The desktop's display mode as Direct3D reports it.
bool DesktopMode(D3DDISPLAYMODE* mode);

}  // namespace plat::d3d8
