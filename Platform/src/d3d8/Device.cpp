// The Direct3D 8 device on OpenGL. Pre-transformed vertices are placed so that Direct3D's
// pixel centres (integer coordinates) land on OpenGL's (half-integer ones); the fixed
// texture stages, the alpha test and the vertex layout are turned into small GLSL programs,
// one per combination in use; blending, depth and stencil map onto OpenGL's own.
#include <algorithm>
#include <cstring>
#include <string>

#include "d3d8/D3D8Internal.h"

namespace plat::d3d8 {

namespace {

// Keeps Direct3D 8 state on the CPU and turns it into OpenGL calls when something is cleared,
// drawn or shown. The setters mostly record values, and DrawPrimitiveUP then binds the target,
// picks or builds the GLSL program for the recorded stages and vertex format, applies blending,
// depth and stencil, and draws. Everything is drawn into a back buffer texture, which Present
// copies to the presenter's front framebuffer. Init must succeed before other calls, since
// ApplyParams makes the target they rely on. Each path that reaches OpenGL makes the context
// current first, and a device that is not operational draws nothing.
constexpr int64_t kDefaultVideoMemory = int64_t(256) << 20;
int64_t g_videoMemory = 0;  // a test's, 0 for the default

// Read on each call, so a change of g_videoMemory counts at once, even for a device that already
// holds textures.
int64_t TextureBudget() { return g_videoMemory > 0 ? g_videoMemory : kDefaultVideoMemory; }

// Serves both the depth and the stencil test. A value outside the enumeration falls to the default
// and passes everything, as D3DCMP_ALWAYS does.
GLenum GlCompare(DWORD f) {
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// Translates one factor on its own. The two BOTH... modes set source and destination together, so
// they have no case here and ApplyState overrides the result for them.
GLenum GlBlend(DWORD b) {
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum GlBlendOp(DWORD op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// The names cross over: OpenGL's plain GL_INCR and GL_DECR stop at the ends of the range, so they
// match the SAT operations, while Direct3D's plain INCR and DECR wrap round. With 8 stencil bits,
// 255 stays 255 under INCRSAT and becomes 0 under INCR.
GLenum GlStencilOp(DWORD op) {
    switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

GLint GlWrap(DWORD a) {
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

// No mipmap variant is chosen, because textures here have a single level and OpenGL treats a
// texture with missing levels as incomplete under a mipmap filter.
GLint GlFilter(DWORD f) { return f == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST; }

// One argument of a texture stage as a GLSL expression.
std::string ArgExpr(uint8_t code, bool alpha) {
    // Indexed by the D3DTA_ selector, so the order must follow those values: diffuse, current,
    // texture, factor, specular, temp. Specular reads as zero because the shader has no such
    // input, and ParseFvf skips its bytes. The names are variables and uniforms declared in
    // BuildProgram's fragment shader and must match it.
    static const char* const kBase[] = {"diffuse", "current", "tex", "uFactor", "vec4(0.0)", "temp"};
    const uint8_t sel = code & D3DTA_SELECTMASK;
    std::string e = sel < 6 ? kBase[sel] : "current";
    // The modifiers wrap the whole vec4 before the final swizzle. D3DTA_TFACTOR with
    // D3DTA_COMPLEMENT for the colour part gives "((vec4(1.0) - uFactor)).rgb", and the same code
    // for the alpha part ends in ".a".
    if (code & D3DTA_COMPLEMENT) e = "(vec4(1.0) - " + e + ")";
    if (code & D3DTA_ALPHAREPLICATE) e = "vec4((" + e + ").a)";
    return "(" + e + (alpha ? ").a" : ").rgb");
}

// Builds the GLSL for one stage operation, as a vec3 for colour or a float for alpha. Arguments
// arrive already bracketed by ArgExpr, so they can be joined with operators directly. Only
// operations that can leave 0..1 are clamped: a product of two values in range stays in range,
// while 0.75 + 0.5 does not.
std::string OpExpr(uint8_t op, uint8_t arg1, uint8_t arg2, bool alpha) {
    const std::string a = ArgExpr(arg1, alpha), b = ArgExpr(arg2, alpha);
    auto sat = [](const std::string& x) { return "clamp(" + x + ", 0.0, 1.0)"; };
    switch (op) {
    case D3DTOP_DISABLE: return alpha ? "current.a" : "current.rgb";
    case D3DTOP_SELECTARG1: return a;
    case D3DTOP_SELECTARG2: return b;
    case D3DTOP_MODULATE: return a + " * " + b;
    case D3DTOP_MODULATE2X: return sat(a + " * " + b + " * 2.0");
    case D3DTOP_MODULATE4X: return sat(a + " * " + b + " * 4.0");
    case D3DTOP_ADD: return sat(a + " + " + b);
    case D3DTOP_ADDSIGNED: return sat(a + " + " + b + " - 0.5");
    case D3DTOP_ADDSIGNED2X: return sat("(" + a + " + " + b + " - 0.5) * 2.0");
    case D3DTOP_SUBTRACT: return sat(a + " - " + b);
    case D3DTOP_ADDSMOOTH: return sat(a + " + " + b + " - " + a + " * " + b);
    // GLSL's mix(x, y, t) is x * (1 - t) + y * t, so the second argument comes first: at alpha 1
    // the result is the first argument, at alpha 0 the second, as Direct3D defines the blend.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + b + ", " + a + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + b + ", " + a + ", tex.a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + b + ", " + a + ", uFactor.a)";
    default: return a;
    }
}

// Null means that no comparison is to be written. That covers D3DCMP_ALWAYS and the 0 that
// CurrentProgram stores when the alpha test is off, but also D3DCMP_NEVER, which BuildProgram must
// therefore handle before asking here.
const char* CompareOp(uint8_t f) {
    switch (f) {
    case D3DCMP_LESS: return "<";
    case D3DCMP_EQUAL: return "==";
    case D3DCMP_LESSEQUAL: return "<=";
    case D3DCMP_GREATER: return ">";
    case D3DCMP_NOTEQUAL: return "!=";
    case D3DCMP_GREATEREQUAL: return ">=";
    default: return nullptr;
    }
}

// Returns 0 on failure, after logging the compiler's message and deleting the shader, so the
// caller has only a non-zero name to clean up.
GLuint Compile(GLenum type, const std::string& src) {
    GLuint s = gl::CreateShader(type);
    const char* p = src.c_str();
    gl::ShaderSource(s, 1, &p, nullptr);
    gl::CompileShader(s);
    GLint ok = 0;
    gl::GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl::GetShaderInfoLog(s, sizeof log, nullptr, log);
        SDL_Log("d3d8: shader compile failed: %s", log);
        gl::DeleteShader(s);
        return 0;
    }
    return s;
}

// Byte offsets inside one vertex, with -1 for a part the format lacks. The position needs no field
// because it is always at offset 0.
struct VertexLayout {
    UINT size = 0;
    int diffuse = -1;
    int tex[2] = {-1, -1};
    int texCount = 0;
};

// Works out where each part lies in a vertex. Direct3D fixes the order as position, diffuse,
// specular, texture coordinates, so offsets follow from the flags alone. XYZRHW with DIFFUSE and
// one texture set gives diffuse at 16, tex[0] at 20 and a size of 28. False is returned for any
// position type other than the pre-transformed one, and out may then be partly filled.
bool ParseFvf(DWORD fvf, VertexLayout* out) {
    if ((fvf & 0x00E) != D3DFVF_XYZRHW) return false;
    UINT off = 16;
    if (fvf & D3DFVF_DIFFUSE) {
        out->diffuse = static_cast<int>(off);
        off += 4;
    }
    // Specular is not handed to the shader, but its four bytes must be stepped over or the texture
    // coordinates would be read from the wrong place.
    if (fvf & D3DFVF_SPECULAR) off += 4;
    const int n = static_cast<int>((fvf >> 8) & 0xF);
    if (n > 8) return false;
    for (int i = 0; i < n; ++i) {
        // Sets after the second are not drawn with, yet they still add 8 bytes each to the size,
        // so that the caller's stride check covers the whole vertex.
        if (i < 2) out->tex[i] = static_cast<int>(off);
        off += 8;
    }
    out->texCount = n;
    out->size = off;
    return true;
}

}  // namespace

// ---- life -------------------------------------------------------------------------------------

Device::Device(Direct3D* d3d, WindowPresenter* presenter) : d3d_(d3d), presenter_(presenter) {
    // Keeps the Direct3D object alive for as long as the device. The presenter gets no AddRef here
    // although the destructor calls Release on it, so the caller's hold on it passes to the
    // device.
    d3d_->AddRef();
}

HRESULT Device::Init(const D3DPRESENT_PARAMETERS& params) {
    if (!MakeCurrent()) return D3DERR_NOTAVAILABLE;
    gl::GenFramebuffers(1, &drawFbo_);
    gl::GenFramebuffers(1, &readFbo_);
    // A single white pixel stands in for a stage with no usable texture: multiplying by it changes
    // nothing, so the shaders need no variant for an untextured stage.
    gl::GenTextures(1, &whiteTex_);
    gl::BindTexture(GL_TEXTURE_2D, whiteTex_);
    const uint32_t white = 0xFFFFFFFFu;
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    // OpenGL's default minifying filter expects mipmaps, and without this the one-level texture
    // would be incomplete and would not sample as white.
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The back buffer object is made once and has no storage yet. It must exist before
    // ApplyParams, which frees and reallocates the storage of this same object.
    backBuffer_ = new Surface(this, Surface::Kind::BackBuffer, nullptr);
    return ApplyParams(params);
}

Device::~Device() {
    // OpenGL deletes names in whichever context is current, so this comes before anything that may
    // free GL storage.
    MakeCurrent();
    for (Texture*& t : textures_) {
        if (t) t->Release();
        t = nullptr;
    }
    // These are the counted references for the current target and depth buffer. They are separate
    // from the device's own hold on backBuffer_ and autoDepth_, which the loop below gives up even
    // when both name the same surface.
    if (target_) target_->Release();
    if (depth_) depth_->Release();
    for (Surface* s : {backBuffer_, autoDepth_}) {
        if (!s) continue;
        s->FreeGl();
        s->device_ = nullptr;  // a reference still held elsewhere keeps only the description
        s->Release();
    }
    for (auto& [key, p] : programs_) gl::DeleteProgram(p.id);
    if (drawFbo_) gl::DeleteFramebuffers(1, &drawFbo_);
    if (readFbo_) gl::DeleteFramebuffers(1, &readFbo_);
    if (whiteTex_) gl::DeleteTextures(1, &whiteTex_);
    // The presenter goes only after every GL name has been deleted, because MakeCurrent and the
    // context are reached through it.
    presenter_->Release();
    d3d_->Release();
}

// The list holds plain pointers without a reference, so a surface must be taken out with
// Unregister before it is destroyed, or Reset would walk over a dead pointer.
void Device::Register(Surface* s) { resources_.push_back(s); }

void Device::Unregister(Surface* s) {
    auto it = std::find(resources_.begin(), resources_.end(), s);
    if (it != resources_.end()) resources_.erase(it);
}

// Fills in what the parameters leave to the device, then (re)makes the back buffer, the
// automatic depth-stencil surface and the window's picture of their size.
HRESULT Device::ApplyParams(const D3DPRESENT_PARAMETERS& in) {
    // Works on a copy, and every check of the parameters comes before the first change to the
    // device, so refused parameters leave the current buffers and states as they were.
    D3DPRESENT_PARAMETERS p = in;
    if (p.BackBufferCount > 1 || p.MultiSampleType != D3DMULTISAMPLE_NONE ||
        p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY_VSYNC)
        return D3DERR_INVALIDCALL;
    if (p.BackBufferCount == 0) p.BackBufferCount = 1;
    // Only a windowed device may leave its size or format open. A zero width or height is taken
    // from the client area, so a client area of 800 by 600 gives an 800 by 600 back buffer, and an
    // unknown format becomes the desktop's.
    if (p.Windowed) {
        NativeWindowInfo info{};
        if (ResolveNativeWindow(p.hDeviceWindow, &info)) {
            if (p.BackBufferWidth == 0) p.BackBufferWidth = info.client.right - info.client.left;
            if (p.BackBufferHeight == 0) p.BackBufferHeight = info.client.bottom - info.client.top;
        }
        if (p.BackBufferFormat == D3DFMT_UNKNOWN) {
            D3DDISPLAYMODE m{};
            if (!DesktopMode(&m)) return D3DERR_NOTAVAILABLE;
            p.BackBufferFormat = m.Format;
        }
    }
    // This also catches sizes that are still zero: a full-screen device that gave none, a window
    // that could not be resolved, or one with an empty client area.
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0 || p.BackBufferWidth > 8192 ||
        p.BackBufferHeight > 8192)
        return D3DERR_INVALIDCALL;
    if (!IsColorFormat(p.BackBufferFormat) && p.BackBufferFormat != D3DFMT_R5G6B5 &&
        p.BackBufferFormat != D3DFMT_X1R5G5B5)
        return D3DERR_INVALIDCALL;
    if (p.EnableAutoDepthStencil && !IsDepthFormat(p.AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;
    if (!MakeCurrent()) return D3DERR_NOTAVAILABLE;

    // The old references go before the storage is remade. The back buffer object itself stays, so
    // a pointer the program got from GetRenderTarget still names the back buffer after a reset.
    if (target_) target_->Release();
    if (depth_) depth_->Release();
    target_ = depth_ = nullptr;
    backBuffer_->FreeGl();
    if (!backBuffer_->Allocate(p.BackBufferWidth, p.BackBufferHeight, p.BackBufferFormat,
                               D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT))
        return D3DERR_OUTOFVIDEOMEMORY;
    if (p.EnableAutoDepthStencil) {
        if (!autoDepth_) autoDepth_ = new Surface(this, Surface::Kind::DepthStencil, nullptr);
        autoDepth_->FreeGl();
        if (!autoDepth_->Allocate(p.BackBufferWidth, p.BackBufferHeight, p.AutoDepthStencilFormat,
                                  D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT))
            return D3DERR_OUTOFVIDEOMEMORY;
    } else if (autoDepth_) {
        // The program may still hold this surface, so its storage is freed and its device pointer
        // cleared before the device drops its own reference.
        autoDepth_->FreeGl();
        autoDepth_->device_ = nullptr;
        autoDepth_->Release();
        autoDepth_ = nullptr;
    }
    // Both current surfaces take a reference of their own, as SetRenderTarget does, so later
    // changes of target can release them without asking where they came from.
    target_ = backBuffer_;
    target_->AddRef();
    if (autoDepth_) {
        depth_ = autoDepth_;
        depth_->AddRef();
    }
    presenter_->SetFullScreen(!p.Windowed);
    if (!presenter_->SetLogicalSize(p.BackBufferWidth, p.BackBufferHeight))
        return D3DERR_NOTAVAILABLE;
    // Only a full-screen device waits for the vertical retrace, and only when it did not ask for
    // immediate presentation. A windowed one always gets interval 0.
    presenter_->SetSwapInterval(p.FullScreen_PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ||
                                        p.Windowed
                                    ? 0
                                    : 1);
    // Order matters from here: SetDefaultStates reads params_ for the depth default and target_
    // for the viewport, and the Clear below is cut to that viewport.
    params_ = p;
    SetDefaultStates();
    inScene_ = false;
    // A new back buffer starts black, as does its picture in the window.
    Clear(0, nullptr, D3DCLEAR_TARGET | (depth_ ? D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL : 0),
          0xFF000000u, 1.0f, 0);
    return D3D_OK;
}

// Puts back the state a new device starts with, so it serves creation and reset alike. Needs
// target_ and params_ to be set. States not named below read as 0.
void Device::SetDefaultStates() {
    std::fill(std::begin(rs_), std::end(rs_), 0u);
    rs_[D3DRS_ZENABLE] = params_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs_[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs_[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs_[D3DRS_ZWRITEENABLE] = TRUE;
    rs_[D3DRS_ALPHATESTENABLE] = FALSE;
    rs_[D3DRS_LASTPIXEL] = TRUE;
    rs_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs_[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs_[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs_[D3DRS_ALPHAREF] = 0;
    rs_[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs_[D3DRS_DITHERENABLE] = FALSE;
    rs_[D3DRS_ALPHABLENDENABLE] = FALSE;
    rs_[D3DRS_FOGENABLE] = FALSE;
    rs_[D3DRS_SPECULARENABLE] = FALSE;
    rs_[D3DRS_STENCILENABLE] = FALSE;
    rs_[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    rs_[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    rs_[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs_[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs_[D3DRS_STENCILREF] = 0;
    rs_[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
    rs_[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs_[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs_[D3DRS_LIGHTING] = TRUE;
    rs_[D3DRS_COLORVERTEX] = TRUE;
    rs_[D3DRS_COLORWRITEENABLE] = 0xF;
    rs_[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    for (int s = 0; s < kStages; ++s) {
        std::fill(std::begin(tss_[s]), std::end(tss_[s]), 0u);
        // Only stage 0 starts active, multiplying its texture by the diffuse colour. The first
        // disabled stage ends the chain.
        tss_[s][D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        tss_[s][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        tss_[s][D3DTSS_COLORARG2] = D3DTA_CURRENT;
        tss_[s][D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        tss_[s][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        tss_[s][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        tss_[s][D3DTSS_TEXCOORDINDEX] = s;
        tss_[s][D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        tss_[s][D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        tss_[s][D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        tss_[s][D3DTSS_MINFILTER] = D3DTEXF_POINT;
        tss_[s][D3DTSS_MIPFILTER] = D3DTEXF_NONE;
    }
    // A reset also unbinds every texture and gives back the reference that SetTexture took.
    for (Texture*& t : textures_) {
        if (t) t->Release();
        t = nullptr;
    }
    // Zero names no vertex format, so ParseFvf refuses it and draws fail until SetVertexShader is
    // called.
    fvf_ = 0;
    viewport_ = D3DVIEWPORT8{0, 0, target_->width(), target_->height(), 0.0f, 1.0f};
    programDirty_ = true;
}

// ---- cooperative level, reset, present --------------------------------------------------------

HRESULT Device::TestCooperativeLevel() {
    switch (state_) {
    case D3D8DeviceState::Lost: return D3DERR_DEVICELOST;
    case D3D8DeviceState::NotReset: return D3DERR_DEVICENOTRESET;
    default: return D3D_OK;
    }
}

UINT Device::GetAvailableTextureMem() {
    // The estimate is rounded down to whole megabytes and never goes below zero. With the default
    // 256 MB and one 512 by 256 texture (524288 bytes) in use, 267911168 bytes are left and
    // 267386880, or 255 MB, are reported.
    int64_t left = std::max<int64_t>(0, TextureBudget() - textureBytes_);
    return static_cast<UINT>(left & ~int64_t(0xFFFFF));
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params) {
    if (!params) return D3DERR_INVALIDCALL;
    // A lost device cannot be reset yet. The program has to wait until TestCooperativeLevel
    // answers D3DERR_DEVICENOTRESET.
    if (state_ == D3D8DeviceState::Lost) return D3DERR_DEVICELOST;
    // What lives in the default pool does not survive a reset; managed and system-memory
    // resources keep their CPU copies and are uploaded again when used.
    for (Surface* s : resources_)
        if (s->kind() == Surface::Kind::TextureLevel && s->pool() == D3DPOOL_DEFAULT) s->MarkLost();
    D3DPRESENT_PARAMETERS p = *params;
    // A reset that names no window keeps the one the device already had.
    if (!p.hDeviceWindow) p.hDeviceWindow = params_.hDeviceWindow;
    // Must come before ApplyParams, whose final Clear does nothing unless the device is
    // operational; the new back buffer would then keep undefined contents. A failure turns the
    // state to NotReset, so the program can try again. On success the caller's structure receives
    // the sizes and format that were filled in.
    state_ = D3D8DeviceState::Operational;
    HRESULT hr = ApplyParams(p);
    if (FAILED(hr)) {
        state_ = D3D8DeviceState::NotReset;
        return hr;
    }
    *params = params_;
    return D3D_OK;
}

// Clamps each edge separately, so a rectangle wholly outside collapses to an empty one instead of
// turning inside out: left 700 and right 800 against a width of 640 both become 640, and Present
// then skips the copy.
static RECT ClipRect(const RECT& r, LONG w, LONG h) {
    return RECT{std::clamp<LONG>(r.left, 0, w), std::clamp<LONG>(r.top, 0, h),
                std::clamp<LONG>(r.right, 0, w), std::clamp<LONG>(r.bottom, 0, h)};
}

// Copies the back buffer to the presenter's front framebuffer and then has it shown. No vertical
// flip is needed because both hold row 0 at the top. The back buffer itself is left unchanged.
HRESULT Device::Present(const RECT* source, const RECT* dest, HWND, const RGNDATA*) {
    if (state_ != D3D8DeviceState::Operational) return D3DERR_DEVICELOST;
    if (!MakeCurrent()) return D3DERR_DRIVERINVALIDCALL;
    const LONG bw = backBuffer_->width(), bh = backBuffer_->height();
    const LONG fw = presenter_->width(), fh = presenter_->height();
    RECT src = source ? ClipRect(*source, bw, bh) : RECT{0, 0, bw, bh};
    RECT dst = dest ? ClipRect(*dest, fw, fh) : RECT{0, 0, fw, fh};
    if (src.left < src.right && src.top < src.bottom && dst.left < dst.right && dst.top < dst.bottom) {
        if (!BindSurfaceFramebuffer(backBuffer_, GL_READ_FRAMEBUFFER)) return D3DERR_DRIVERINVALIDCALL;
        gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, presenter_->frontFramebuffer());
        // A blit obeys the scissor test, so the rectangle left by the last draw or clear would cut
        // the picture.
        gl::Disable(GL_SCISSOR_TEST);
        gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // At equal size pixels are copied exactly; only a real change of size is filtered.
        const bool same = src.right - src.left == dst.right - dst.left &&
                          src.bottom - src.top == dst.bottom - dst.top;
        gl::BlitFramebuffer(src.left, src.top, src.right, src.bottom, dst.left, dst.top, dst.right,
                            dst.bottom, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
        presenter_->MarkPictureChanged();
    }
    // Runs even when the rectangles were empty and nothing was copied, so the last picture is
    // shown again.
    presenter_->Show();
    return D3D_OK;
}

// ---- resources --------------------------------------------------------------------------------

HRESULT Device::CreateTexture(UINT width, UINT height, UINT, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture8** texture) {
    // The result is set to null as soon as the pointer is known to be good, so each later failure
    // leaves the caller with null. The level count the caller asks for is ignored: every texture
    // gets one level.
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (width == 0 || height == 0 || width > 8192 || height > 8192) return D3DERR_INVALIDCALL;
    if (usage & ~(DWORD)(D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
    const bool rt = usage & D3DUSAGE_RENDERTARGET;
    // A render target's contents exist only on the GL side, so Direct3D allows it in the default
    // pool alone.
    if (rt && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if (!IsColorFormat(format) && !(rt && (format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5)))
        return D3DERR_INVALIDCALL;
    if (pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    // Counts four bytes a pixel for every format, in 64 bits. The largest texture, 8192 by 8192,
    // comes to 268435456 bytes, which is exactly the default budget, so it fits only when no other
    // texture is counted.
    const int64_t bytes = int64_t(4) * width * height;
    if (textureBytes_ + bytes > TextureBudget()) return D3DERR_OUTOFVIDEOMEMORY;
    auto* t = new Texture(this);
    t->level_ = new Surface(this, Surface::Kind::TextureLevel, t);
    // Each texture keeps a reference on the device, so the device outlives what it created. The
    // failure path below gives this reference back.
    AddRef();
    if (!t->level_->Allocate(width, height, format, usage, pool)) {
        delete t;  // never registered: no bookkeeping to undo but the device reference
        Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    // Registered and counted only once the storage exists, so a failed creation leaves the list
    // and the byte total untouched.
    Register(t->level_);
    textureBytes_ += bytes;
    *texture = t;
    return D3D_OK;
}

// Image surfaces live in system memory, so they are not counted against the texture budget and may
// be larger than a texture. Like textures, they take a reference on the device and are registered.
HRESULT Device::CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                   IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || !IsColorFormat(format))
        return D3DERR_INVALIDCALL;
    auto* s = new Surface(this, Surface::Kind::Image, nullptr);
    if (!s->Allocate(width, height, format, 0, D3DPOOL_SYSTEMMEM)) {
        delete s;
        return E_OUTOFMEMORY;
    }
    AddRef();
    Register(s);
    *surface = s;
    return D3D_OK;
}

// Copies rectangles pixel for pixel, without scaling or conversion, which is why both formats must
// match. Each one is read into a temporary buffer and written from there, so CPU surfaces and GL
// textures combine freely. Rectangles are checked one at a time: when a later one is refused, the
// earlier ones have already been copied.
HRESULT Device::CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT count,
                          IDirect3DSurface8* dest, const POINT* destPoints) {
    auto* src = static_cast<Surface*>(source);
    auto* dst = static_cast<Surface*>(dest);
    if (!src || !dst || src == dst || src->format() != dst->format()) return D3DERR_INVALIDCALL;
    if (src->kind() == Surface::Kind::DepthStencil || dst->kind() == Surface::Kind::DepthStencil ||
        src->lost() || dst->lost())
        return D3DERR_INVALIDCALL;
    const RECT whole{0, 0, (LONG)src->width(), (LONG)src->height()};
    // A count of zero means the whole source as one rectangle. destPoints[0] still applies then if
    // points were given.
    const UINT n = count == 0 ? 1 : count;
    if (count > 0 && !sourceRects) return D3DERR_INVALIDCALL;
    std::vector<uint32_t> tmp;
    for (UINT i = 0; i < n; ++i) {
        const RECT r = count == 0 ? whole : sourceRects[i];
        // Without points, each rectangle lands at its own coordinates in the destination.
        const POINT at = destPoints ? destPoints[i] : POINT{r.left, r.top};
        // Widths and sums are taken in 64 bits so that extreme coordinates cannot overflow and
        // slip past the checks. A rectangle 10,10 to 74,42 placed at 100,50 is 64 by 32 and fills
        // 100,50 to 164,82.
        const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
        if (w <= 0 || h <= 0 || r.left < 0 || r.top < 0 || r.right > whole.right ||
            r.bottom > whole.bottom || at.x < 0 || at.y < 0 || at.x + w > dst->width() ||
            at.y + h > dst->height())
            return D3DERR_INVALIDCALL;
        tmp.resize(static_cast<size_t>(w * h));
        const RECT to{at.x, at.y, (LONG)(at.x + w), (LONG)(at.y + h)};
        if (!src->Read(r, tmp.data(), (size_t)w) || !dst->Write(to, tmp.data(), (size_t)w))
            return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

// ---- render target and viewport ---------------------------------------------------------------

bool Device::BindSurfaceFramebuffer(Surface* s, GLenum target) {
    // A surface without a GL texture, such as an image surface or a depth-stencil surface, cannot
    // be bound this way.
    if (!s->glTexture()) return false;
    const bool read = target == GL_READ_FRAMEBUFFER;
    GLuint fbo = read ? readFbo_ : drawFbo_;
    gl::BindFramebuffer(target, fbo);
    // Attaching again, even the same image, makes the renderer start a new frame: only a
    // change of target is attached.
    Attachment& a = read ? readAttached_ : drawAttached_;
    // Only the drawing framebuffer carries depth, and it is always the device's current depth
    // surface rather than one belonging to s. A name of 0 detaches the previous one.
    const GLuint depth = !read && depth_ ? depth_->glRenderbuffer() : 0;
    // An incomplete framebuffer is attached and checked again on every call, so a failure is not
    // remembered as final.
    if (a.color != s->glTexture() || (!read && a.depth != depth) || !a.complete) {
        gl::FramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->glTexture(), 0);
        if (!read) gl::FramebufferRenderbuffer(target, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        a.color = s->glTexture();
        a.depth = depth;
        a.complete = gl::CheckFramebufferStatus(target) == GL_FRAMEBUFFER_COMPLETE;
    }
    return a.complete;
}

void Device::ForgetAttachments() {
    // Zero matches no live texture and complete is false, so the next bind attaches anew. Without
    // this, a new texture that got the old one's name would look already attached.
    drawAttached_ = Attachment{};
    readAttached_ = Attachment{};
}

bool Device::BindTarget() { return BindSurfaceFramebuffer(target_, GL_DRAW_FRAMEBUFFER); }

// Null for the target keeps the current one, but null for the depth surface removes it. Nothing is
// bound in OpenGL here; the next draw or clear does that through BindTarget.
HRESULT Device::SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) {
    auto* rt = renderTarget ? static_cast<Surface*>(renderTarget) : target_;
    auto* ds = static_cast<Surface*>(depthStencil);
    if (!rt->IsRenderable() || rt->lost() || !rt->glTexture()) return D3DERR_INVALIDCALL;
    // The depth surface may be larger than the target but not smaller in either direction.
    if (ds && (ds->kind() != Surface::Kind::DepthStencil || ds->width() < rt->width() ||
               ds->height() < rt->height()))
        return D3DERR_INVALIDCALL;
    // New references are taken before the old ones are released, so that setting the surface that
    // is already current cannot destroy it in between.
    rt->AddRef();
    if (ds) ds->AddRef();
    target_->Release();
    if (depth_) depth_->Release();
    target_ = rt;
    depth_ = ds;
    // As in Direct3D, a new target resets the viewport to its full size, so a viewport must be set
    // after the target.
    viewport_ = D3DVIEWPORT8{0, 0, rt->width(), rt->height(), 0.0f, 1.0f};
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(IDirect3DSurface8** renderTarget) {
    if (!renderTarget) return D3DERR_INVALIDCALL;
    *renderTarget = target_;
    // The caller owns this reference and must release it.
    target_->AddRef();
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface8** depthStencil) {
    if (!depthStencil) return D3DERR_INVALIDCALL;
    *depthStencil = depth_;
    // The caller's pointer has already been set to null when this answer is given.
    if (!depth_) return D3DERR_NOTFOUND;
    depth_->AddRef();
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT8* v) {
    // The sums are made in 64 bits: X = 0xFFFFFFF0 with Width = 0x20 would wrap to 0x10 in 32 bits
    // and pass. The limit is the current target's size, not the back buffer's.
    if (!v || v->Width == 0 || v->Height == 0 ||
        uint64_t(v->X) + v->Width > target_->width() ||
        uint64_t(v->Y) + v->Height > target_->height() || v->MinZ < 0.0f || v->MaxZ > 1.0f ||
        v->MinZ > v->MaxZ)
        return D3DERR_INVALIDCALL;
    viewport_ = *v;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* v) {
    if (!v) return D3DERR_INVALIDCALL;
    *v = viewport_;
    return D3D_OK;
}

// ---- scenes and clearing ----------------------------------------------------------------------

HRESULT Device::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) {
    // The arguments are checked before the device state, so a wrong call fails even on a lost
    // device, while a correct one then succeeds without doing anything. The accepted flag bits are
    // target, depth and stencil.
    if ((count > 0 && !rects) || (flags & ~7u) || flags == 0) return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth_) return D3DERR_INVALIDCALL;
    if (z < 0.0f || z > 1.0f) return D3DERR_INVALIDCALL;
    if (state_ != D3D8DeviceState::Operational) return D3D_OK;
    if (!MakeCurrent() || !BindTarget()) return D3DERR_DRIVERINVALIDCALL;
    // OpenGL's clear obeys the write masks, Direct3D's does not. They are opened here and not put
    // back, since ApplyState sets the colour and depth masks on every draw and the stencil mask
    // whenever the stencil test is on.
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl::DepthMask(GL_TRUE);
    gl::StencilMask(0xFF);
    // Splits the colour from its alpha, red, green, blue order: 0xFF000000 gives red, green and
    // blue 0 with alpha 1, which is opaque black.
    gl::ClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
                   (color & 0xFF) / 255.0f, (color >> 24) / 255.0f);
    gl::ClearDepth(z);
    gl::ClearStencil(static_cast<GLint>(stencil & 0xFF));
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
    if (flags & D3DCLEAR_ZBUFFER) mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & D3DCLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
    // OpenGL clears the whole framebuffer unless scissored, so the scissor carries both the
    // viewport and the caller's rectangles. In a 640 by 480 viewport at the origin, a rectangle
    // 600,400 to 700,500 is cut to 600,400 with size 40 by 80.
    gl::Enable(GL_SCISSOR_TEST);
    const LONG vx = viewport_.X, vy = viewport_.Y;
    const LONG vr = vx + (LONG)viewport_.Width, vb = vy + (LONG)viewport_.Height;
    const DWORD n = count == 0 ? 1 : count;
    for (DWORD i = 0; i < n; ++i) {
        LONG l = vx, t = vy, r = vr, b = vb;
        if (count > 0) {
            l = std::max(l, rects[i].x1);
            t = std::max(t, rects[i].y1);
            r = std::min(r, rects[i].x2);
            b = std::min(b, rects[i].y2);
        }
        // An empty overlap is skipped, because a negative size is an error for glScissor.
        if (l >= r || t >= b) continue;
        gl::Scissor(l, t, r - l, b - t);
        gl::Clear(mask);
    }
    return D3D_OK;
}

// ---- states -----------------------------------------------------------------------------------

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (static_cast<DWORD>(state) >= kRenderStates) return D3DERR_INVALIDCALL;
    // Only these two render states are compiled into the shader. The alpha reference and texture
    // factor are passed as uniforms, and the rest is read again by ApplyState on each draw.
    if (state == D3DRS_ALPHATESTENABLE || state == D3DRS_ALPHAFUNC) programDirty_ = true;
    rs_[state] = value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (static_cast<DWORD>(state) >= kRenderStates || !value) return D3DERR_INVALIDCALL;
    *value = rs_[state];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    if (stage >= kStages) return D3DERR_INVALIDCALL;
    auto* t = static_cast<Texture*>(texture);
    // A texture whose contents went with a reset is refused. Null is accepted and empties the
    // stage.
    if (t && t->level()->lost()) return D3DERR_INVALIDCALL;
    // Taking the new reference first keeps the texture alive when it is set again on the stage
    // that already holds it.
    if (t) t->AddRef();
    if (textures_[stage]) textures_[stage]->Release();
    textures_[stage] = t;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (stage >= kStages || static_cast<DWORD>(type) >= kStageStates || !value)
        return D3DERR_INVALIDCALL;
    *value = tss_[stage][type];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= kStages || static_cast<DWORD>(type) >= kStageStates) return D3DERR_INVALIDCALL;
    // The operations and arguments have the lowest type numbers, up to D3DTSS_ALPHAARG2, and form
    // the program key together with the coordinate index. Filters and address modes are texture
    // parameters, so changing them needs no other program.
    if (type <= D3DTSS_ALPHAARG2 || type == D3DTSS_TEXCOORDINDEX) programDirty_ = true;
    tss_[stage][type] = value;
    return D3D_OK;
}

HRESULT Device::SetVertexShader(DWORD handle) {
    // The handle is taken as a vertex format and not checked here; one that ParseFvf cannot read
    // makes the draw fail instead.
    fvf_ = handle;
    programDirty_ = true;
    return D3D_OK;
}

// ---- drawing ----------------------------------------------------------------------------------

void Device::ApplyState() {
    const LONG tw = target_->width(), th = target_->height();
    // The GL viewport spans the whole target because pre-transformed vertices are in target
    // pixels, not relative to the Direct3D viewport. That viewport only cuts the drawing, through
    // the scissor.
    gl::Viewport(0, 0, tw, th);
    gl::Enable(GL_SCISSOR_TEST);
    gl::Scissor(viewport_.X, viewport_.Y, viewport_.Width, viewport_.Height);
    const DWORD cw = rs_[D3DRS_COLORWRITEENABLE];
    // The bits are red 1, green 2, blue 4 and alpha 8, so 0xF writes all and 7 leaves the alpha
    // alone.
    gl::ColorMask(cw & 1 ? GL_TRUE : GL_FALSE, cw & 2 ? GL_TRUE : GL_FALSE,
                  cw & 4 ? GL_TRUE : GL_FALSE, cw & 8 ? GL_TRUE : GL_FALSE);
    if (rs_[D3DRS_ALPHABLENDENABLE]) {
        gl::Enable(GL_BLEND);
        GLenum s = GlBlend(rs_[D3DRS_SRCBLEND]), d = GlBlend(rs_[D3DRS_DESTBLEND]);
        // These two source modes decide both factors, so whatever was set as the destination blend
        // is overridden.
        if (rs_[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) s = GL_SRC_ALPHA, d = GL_ONE_MINUS_SRC_ALPHA;
        if (rs_[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) s = GL_ONE_MINUS_SRC_ALPHA, d = GL_SRC_ALPHA;
        gl::BlendFunc(s, d);
        gl::BlendEquation(GlBlendOp(rs_[D3DRS_BLENDOP]));
    } else {
        gl::Disable(GL_BLEND);
    }
    if (depth_ && rs_[D3DRS_ZENABLE]) {
        gl::Enable(GL_DEPTH_TEST);
        gl::DepthFunc(GlCompare(rs_[D3DRS_ZFUNC]));
        gl::DepthMask(rs_[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    } else {
        gl::Disable(GL_DEPTH_TEST);
        gl::DepthMask(GL_FALSE);
    }
    if (depth_ && rs_[D3DRS_STENCILENABLE]) {
        gl::Enable(GL_STENCIL_TEST);
        // The reference is cut to the 8 bits that the stencil buffer holds.
        gl::StencilFunc(GlCompare(rs_[D3DRS_STENCILFUNC]), static_cast<GLint>(rs_[D3DRS_STENCILREF] & 0xFF),
                        rs_[D3DRS_STENCILMASK]);
        gl::StencilOp(GlStencilOp(rs_[D3DRS_STENCILFAIL]), GlStencilOp(rs_[D3DRS_STENCILZFAIL]),
                      GlStencilOp(rs_[D3DRS_STENCILPASS]));
        gl::StencilMask(rs_[D3DRS_STENCILWRITEMASK]);
    } else {
        gl::Disable(GL_STENCIL_TEST);
    }
    // Rows run top-down in every framebuffer here, which turns Direct3D's clockwise
    // triangles into OpenGL's counter-clockwise ones.
    switch (rs_[D3DRS_CULLMODE]) {
    case D3DCULL_NONE: gl::Disable(GL_CULL_FACE); break;
    // Clockwise triangles arrive as OpenGL's front faces, so culling them means culling GL_FRONT.
    case D3DCULL_CW:
        gl::Enable(GL_CULL_FACE);
        gl::FrontFace(GL_CCW);
        gl::CullFace(GL_FRONT);
        break;
    default:
        gl::Enable(GL_CULL_FACE);
        gl::FrontFace(GL_CCW);
        gl::CullFace(GL_BACK);
        break;
    }
}

// Packs the states that shape the shader into a 16-byte key and looks it up, building a program
// only for a new combination. Null means that the vertex format cannot be used or the build
// failed; programDirty_ then stays set, so the next draw tries again.
Program* Device::CurrentProgram() {
    if (!programDirty_ && program_) return program_;
    VertexLayout layout;
    if (!ParseFvf(fvf_, &layout)) return nullptr;
    PipelineKey key;
    auto& v = key.v;
    const bool stage0 = tss_[0][D3DTSS_COLOROP] != D3DTOP_DISABLE;
    for (int s = 0; s < 2; ++s) {
        // A disabled stage ends the chain, so stage 1 counts only when stage 0 is on. Skipped
        // stages leave zeros in the key, and their leftover settings do not lead to duplicate
        // programs.
        const bool on = stage0 && (s == 0 || tss_[1][D3DTSS_COLOROP] != D3DTOP_DISABLE);
        if (!on) continue;
        // Relies on the six types from COLOROP to ALPHAARG2 being consecutive. Stage 0 fills bytes
        // 0 to 5 and stage 1 bytes 6 to 11, each as operation, first argument, second argument for
        // colour and then for alpha.
        for (int i = 0; i < 6; ++i) v[s * 6 + i] = static_cast<uint8_t>(tss_[s][D3DTSS_COLOROP + i]);
        // The upper half of the value holds flags for generated coordinates, so only the lower
        // half is an index. It is limited to the two sets the vertex shader passes on.
        DWORD ci = tss_[s][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
        v[14 + s] = static_cast<uint8_t>(std::min<DWORD>(ci, 1));
    }
    v[12] = rs_[D3DRS_ALPHATESTENABLE] ? static_cast<uint8_t>(rs_[D3DRS_ALPHAFUNC]) : 0;
    // Bit 0 says that there is a diffuse colour and the bits above hold the number of texture
    // sets, at most 2. A format with diffuse and one set gives 1 | (1 << 1) = 3, which
    // BuildProgram takes apart the same way.
    v[13] = static_cast<uint8_t>((layout.diffuse >= 0 ? 1 : 0) | (std::min(layout.texCount, 2) << 1));
    auto it = programs_.find(key);
    if (it == programs_.end()) {
        Program* p = BuildProgram(key);
        if (!p) return nullptr;
        program_ = p;
    } else {
        // The pointer may be kept between draws because elements of an unordered_map stay where
        // they are when others are added.
        program_ = &it->second;
    }
    programDirty_ = false;
    return program_;
}

Program* Device::BuildProgram(const PipelineKey& key) {
    const auto& v = key.v;
    const bool hasDiffuse = v[13] & 1;
    const int texCount = v[13] >> 1;
    // Turns target pixels into clip space. In a target 640 wide, x = 0 gives (0.5 * 2 / 640) - 1,
    // which OpenGL maps back to 0.5, the centre of the first column. Position w holds 1/w, so
    // multiplying by its inverse cancels the later division but lets OpenGL interpolate texture
    // coordinates in perspective. Depth 0..1 is stretched to OpenGL's -1..1.
    std::string vs =
        "#version 120\n"
        "attribute vec4 aPos;\nattribute vec4 aColor;\nattribute vec2 aTex0;\nattribute vec2 aTex1;\n"
        "uniform vec2 uTarget;\n"
        "varying vec4 vColor;\nvarying vec2 vTex0;\nvarying vec2 vTex1;\n"
        "void main() {\n"
        "  float w = aPos.w > 0.0 ? 1.0 / aPos.w : 1.0;\n"
        // Direct3D samples pixel (i, j) at (i, j); OpenGL at (i + 0.5, j + 0.5).
        "  vec2 ndc = (aPos.xy + 0.5) * 2.0 / uTarget - 1.0;\n"
        "  gl_Position = vec4(ndc * w, (aPos.z * 2.0 - 1.0) * w, w);\n";
    // The colour's bytes lie in memory as blue, green, red, alpha, so x and z are swapped. Pure
    // red, 0xFFFF0000, arrives as (0, 0, 1, 1) and becomes (1, 0, 0, 1).
    vs += hasDiffuse ? "  vColor = aColor.zyxw;\n" : "  vColor = vec4(1.0);\n";
    vs += texCount > 0 ? "  vTex0 = aTex0;\n" : "  vTex0 = vec2(0.0);\n";
    // With a single coordinate set, a stage that asks for the second one gets the first.
    vs += texCount > 1 ? "  vTex1 = aTex1;\n" : "  vTex1 = vTex0;\n";
    vs += "}\n";

    std::string fs =
        "#version 120\n"
        "uniform sampler2D uTex0;\nuniform sampler2D uTex1;\nuniform vec4 uFactor;\n"
        "uniform float uAlphaRef;\n"
        "varying vec4 vColor;\nvarying vec2 vTex0;\nvarying vec2 vTex1;\n"
        "void main() {\n"
        "  vec4 diffuse = vColor;\n  vec4 current = diffuse;\n  vec4 temp = vec4(0.0);\n"
        "  vec4 tex;\n";
    for (int s = 0; s < 2; ++s) {
        const uint8_t* st = &v[s * 6];
        // A first byte of 0 marks a stage that CurrentProgram left out.
        if (st[0] == 0 || st[0] == D3DTOP_DISABLE) break;
        fs += "  tex = texture2D(uTex" + std::to_string(s) + ", " +
              (v[14 + s] ? "vTex1" : "vTex0") + ");\n";
        // Colour and alpha are assigned in one vec4, so the alpha expression still sees the
        // previous stage's current and not the colour just computed.
        fs += "  current = vec4(" + OpExpr(st[0], st[1], st[2], false) + ", " +
              OpExpr(st[3], st[4], st[5], true) + ");\n";
    }
    const uint8_t af = v[12];
    if (af == D3DCMP_NEVER) {
        fs += "  discard;\n";
    } else if (const char* op = CompareOp(af)) {
        // The alpha is rounded to a whole 0..255 value before comparing, since the reference is
        // given in that scale and an exact test on fractions would be unreliable. An alpha of
        // 128/255 becomes 128 and passes GREATEREQUAL against a reference of 128.
        fs += std::string("  if (!(floor(current.a * 255.0 + 0.5) ") + op + " uAlphaRef)) discard;\n";
    }
    fs += "  gl_FragColor = current;\n}\n";

    GLuint vsh = Compile(GL_VERTEX_SHADER, vs), fsh = Compile(GL_FRAGMENT_SHADER, fs);
    if (!vsh || !fsh) {
        if (vsh) gl::DeleteShader(vsh);
        if (fsh) gl::DeleteShader(fsh);
        return nullptr;
    }
    GLuint id = gl::CreateProgram();
    gl::AttachShader(id, vsh);
    gl::AttachShader(id, fsh);
    // Locations take effect only at linking, so they are set before it. DrawPrimitiveUP feeds
    // these same four numbers.
    gl::BindAttribLocation(id, 0, "aPos");
    gl::BindAttribLocation(id, 1, "aColor");
    gl::BindAttribLocation(id, 2, "aTex0");
    gl::BindAttribLocation(id, 3, "aTex1");
    gl::LinkProgram(id);
    // An attached shader is only marked for deletion, and OpenGL frees it when the program goes,
    // so this is right whether or not the link succeeded.
    gl::DeleteShader(vsh);
    gl::DeleteShader(fsh);
    GLint ok = 0;
    gl::GetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
        gl::DeleteProgram(id);
        return nullptr;
    }
    Program p;
    p.id = id;
    p.target = gl::GetUniformLocation(id, "uTarget");
    p.factor = gl::GetUniformLocation(id, "uFactor");
    p.alphaRef = gl::GetUniformLocation(id, "uAlphaRef");
    p.tex0 = gl::GetUniformLocation(id, "uTex0");
    p.tex1 = gl::GetUniformLocation(id, "uTex1");
    // Sampler uniforms belong to the program and keep their values, so they are set once here;
    // glUniform acts on the program in use.
    gl::UseProgram(id);
    if (p.tex0 >= 0) gl::Uniform1i(p.tex0, 0);
    if (p.tex1 >= 0) gl::Uniform1i(p.tex1, 1);
    return &programs_.emplace(key, p).first->second;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) {
    VertexLayout layout;
    // The stride may be larger than the format needs, but a smaller one would make vertices
    // overlap and the last one run past the data.
    if (!data || count == 0 || !ParseFvf(fvf_, &layout) || stride < layout.size)
        return D3DERR_INVALIDCALL;
    GLenum mode;
    // Counted in 64 bits so that a huge primitive count cannot wrap to a small one before the
    // limit below. 100 triangles need 300 vertices as a list and 102 as a strip or fan.
    uint64_t vertices;
    switch (type) {
    case D3DPT_POINTLIST: mode = GL_POINTS, vertices = count; break;
    case D3DPT_LINELIST: mode = GL_LINES, vertices = uint64_t(count) * 2; break;
    case D3DPT_LINESTRIP: mode = GL_LINE_STRIP, vertices = uint64_t(count) + 1; break;
    case D3DPT_TRIANGLELIST: mode = GL_TRIANGLES, vertices = uint64_t(count) * 3; break;
    case D3DPT_TRIANGLESTRIP: mode = GL_TRIANGLE_STRIP, vertices = uint64_t(count) + 2; break;
    case D3DPT_TRIANGLEFAN: mode = GL_TRIANGLE_FAN, vertices = uint64_t(count) + 2; break;
    default: return D3DERR_INVALIDCALL;
    }
    if (vertices > 0x1000000) return D3DERR_INVALIDCALL;
    // Drawing on a lost device succeeds without effect; the program learns of the loss from
    // Present or TestCooperativeLevel.
    if (state_ != D3D8DeviceState::Operational) return D3D_OK;
    if (!MakeCurrent() || !BindTarget()) return D3DERR_DRIVERINVALIDCALL;
    Program* p = CurrentProgram();
    if (!p) return D3DERR_INVALIDCALL;
    ApplyState();
    // The program must be in use before its uniforms are set. The locations tested below are -1
    // when the shader does not use that uniform.
    gl::UseProgram(p->id);
    gl::Uniform2f(p->target, static_cast<float>(target_->width()), static_cast<float>(target_->height()));
    const DWORD f = rs_[D3DRS_TEXTUREFACTOR];
    if (p->factor >= 0)
        gl::Uniform4f(p->factor, ((f >> 16) & 0xFF) / 255.0f, ((f >> 8) & 0xFF) / 255.0f,
                      (f & 0xFF) / 255.0f, (f >> 24) / 255.0f);
    if (p->alphaRef >= 0) gl::Uniform1f(p->alphaRef, static_cast<float>(rs_[D3DRS_ALPHAREF] & 0xFF));
    for (int s = 0; s < 2; ++s) {
        gl::ActiveTexture(GL_TEXTURE0 + s);
        Surface* level = textures_[s] ? textures_[s]->level() : nullptr;
        // The white pixel also replaces a texture that is the current render target, since reading
        // from the image being drawn into gives undefined results in OpenGL.
        if (!level || !level->glTexture() || level == target_) {
            gl::BindTexture(GL_TEXTURE_2D, whiteTex_);
            continue;
        }
        // Sends pending changes of the CPU copy to the texture before it is sampled. This happens
        // here and not in UnlockRect, so several locks between draws can share one upload.
        level->Flush();
        gl::BindTexture(GL_TEXTURE_2D, level->glTexture());
        const GLint minF = GlFilter(tss_[s][D3DTSS_MINFILTER]), magF = GlFilter(tss_[s][D3DTSS_MAGFILTER]);
        const GLint ws = GlWrap(tss_[s][D3DTSS_ADDRESSU]), wt = GlWrap(tss_[s][D3DTSS_ADDRESSV]);
        // Filter and wrap settings belong to the texture object, not to the stage, so the last
        // values are remembered on the surface and only changes are sent.
        if (level->minFilter_ != minF) gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, level->minFilter_ = minF);
        if (level->magFilter_ != magF) gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, level->magFilter_ = magF);
        if (level->wrapS_ != ws) gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, level->wrapS_ = ws);
        if (level->wrapT_ != wt) gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, level->wrapT_ = wt);
    }
    gl::ActiveTexture(GL_TEXTURE0);
    const auto* bytes = static_cast<const uint8_t*>(data);
    gl::EnableVertexAttribArray(0);
    // The pointers lead straight into the caller's memory, which requires that no GL_ARRAY_BUFFER
    // is bound. OpenGL reads the vertices during glDrawArrays, so the caller may reuse the memory
    // after the return.
    gl::VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, bytes);
    if (layout.diffuse >= 0) {
        gl::EnableVertexAttribArray(1);
        gl::VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, bytes + layout.diffuse);
    } else {
        // An array left enabled by an earlier draw would make OpenGL read through an old pointer,
        // so unused ones are switched off.
        gl::DisableVertexAttribArray(1);
    }
    for (int t = 0; t < 2; ++t) {
        if (layout.tex[t] >= 0) {
            gl::EnableVertexAttribArray(2 + t);
            gl::VertexAttribPointer(2 + t, 2, GL_FLOAT, GL_FALSE, stride, bytes + layout.tex[t]);
        } else {
            gl::DisableVertexAttribArray(2 + t);
        }
    }
    gl::DrawArrays(mode, 0, static_cast<GLsizei>(vertices));
    return D3D_OK;
}

}  // namespace plat::d3d8

namespace plat {

// The cast assumes that the interface was made by this implementation. Only the state changes and
// no resource is touched; null is ignored.
void D3D8ForceDeviceState(IDirect3DDevice8* device, D3D8DeviceState state) {
    if (device) static_cast<d3d8::Device*>(device)->ForceState(state);
}

// Zero or a negative number brings back the default budget. Textures already made stay even when
// they exceed a smaller one; only new ones are refused.
void D3D8SetVideoMemory(int64_t bytes) { d3d8::g_videoMemory = bytes > 0 ? bytes : 0; }

void D3D8SetDeviceCreationFails(bool fail) { d3d8::g_deviceCreationFails = fail; }

}  // namespace plat
