// The component object model's small services: interface ids, CoInitialize, automation
// strings and variants.
#include <cstdlib>
#include <cstring>

#include "Platform/ExDisp.h"
#include "Platform/ObjBase.h"

// Strings and variants share one ownership scheme. SysAllocStringLen builds the block,
// SysFreeString steps back over the length prefix to release it, and VariantClear frees a string
// that way or calls Release on an interface pointer. The initialization depth is kept per thread,
// and nothing else here consults it.
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IProvideClassInfo = {0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IConnectionPointContainer = {0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IConnectionPoint = {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IProvideClassInfo2 = {0xA6BC3AC0, 0xDBAA, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
const IID IID_IWebBrowser2 = {0xD30C1661, 0xCDAF, 0x11D0, {0x8A, 0x3E, 0x00, 0xC0, 0x4F, 0xC9, 0xE2, 0x6E}};
const IID DIID_DWebBrowserEvents2 = {0x34A715A0, 0x6587, 0x11D0, {0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC, 0x4D}};
const CLSID CLSID_WebBrowser = {0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};

namespace {
thread_local int t_comDepth = 0;
}

// The old depth decides the result: the first call on a thread gives S_OK, a nested one S_FALSE.
// Both add to the depth, so each needs its own CoUninitialize.
HRESULT CoInitialize(LPVOID) { return t_comDepth++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
    // Without the test an unmatched call would leave -1, and the next CoInitialize would answer
    // S_FALSE.
    if (t_comDepth > 0) --t_comDepth;
}

// A string is its length in bytes (32 bits) followed by the characters and a NUL; the
// handle points at the characters.
BSTR SysAllocStringLen(const OLECHAR* text, UINT len) {
    // Even at four bytes a character the largest length accepted gives 0xFFFFFFC0 bytes, which
    // still fits the 32-bit prefix.
    if (len > 0x3FFFFFF0u) return nullptr;
    const size_t bytes = size_t(len) * sizeof(OLECHAR);
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR)));
    if (!block) return nullptr;
    const uint32_t stored = uint32_t(bytes);
    std::memcpy(block, &stored, sizeof stored);
    BSTR s = reinterpret_cast<BSTR>(block + sizeof(uint32_t));
    // Copied by length, so NULs inside the text survive; null text gives len zeroed characters.
    if (text) std::memcpy(s, text, bytes);
    else std::memset(s, 0, bytes);
    s[len] = 0;
    return s;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    UINT n = 0;
    while (text[n]) ++n;
    return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR text) {
    if (text) std::free(reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t));
}

UINT SysStringLen(BSTR text) {
    if (!text) return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t), sizeof bytes);
    return bytes / sizeof(OLECHAR);
}

void VariantInit(VARIANTARG* v) {
    if (!v) return;
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* v) {
    if (!v) return E_INVALIDARG;
    // The whole tag is compared, so VT_BSTR combined with VT_BYREF matches no case and the
    // caller's string is left alone.
    switch (v->vt) {
    case VT_BSTR: SysFreeString(v->bstrVal); break;
    case VT_DISPATCH:
        if (v->pdispVal) v->pdispVal->Release();
        break;
    case VT_UNKNOWN:
        if (v->punkVal) v->punkVal->Release();
        break;
    default: break;  // references and plain values own nothing
    }
    // Back to VT_EMPTY, so a second clear releases nothing.
    VariantInit(v);
    return S_OK;
}
