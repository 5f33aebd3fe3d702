// The DirectSound device: the module loaded at run time, the device with its capability
// report, the primary buffer, and the buffer lock helpers shared with the slots.
#include <cstring>

#include "Sound/Sound.h"
#include "Sound/SoundInternal.h"

namespace {
// The module, device and primary buffer are opened by dsOpen and released by dsClose. A null
// g_DsDevice means closed, and dsOpen clears the module pointer along with it when it fails.
HMODULE g_DsModule = nullptr;
IDirectSound* g_DsDevice = nullptr;
IDirectSoundBuffer* g_DsPrimary = nullptr;
int g_DsSlotCount = 9;
int g_DsCapacity = 0;

// Stands in for the head on the second to fourth answer lines of a buffer kind, so that they line
// up below the first.
const char* kFiller = "                       ";

// Only writes the report and changes no state. A count of zero selects a sentence about the
// missing hardware support instead of a line with numbers.
void ReportCaps(const DSCAPS& c) {
    sndReport("   ---サポートしている機能---\n");
    sndReport("   Microsoftによる試験、保証：");
    sndReport((c.dwFlags & DSCAPS_CERTIFIED) ? "されています。\n" : "されていません。\n");
    sndReport("   DirectSound対応のドライバ：");
    sndReport((c.dwFlags & DSCAPS_EMULDRIVER) ? "エミュレート\n" : "あります。\n");
    if (c.dwMaxHwMixingAllBuffers)
        sndReport("   ---ハードウェアでミキシングできるバッファ数        %d（空き %d）\n",
                  int(c.dwMaxHwMixingAllBuffers), int(c.dwFreeHwMixingAllBuffers));
    else
        sndReport("   ---ハードウェアでミキシングできるバッファはありません。\n");
    if (c.dwMaxHwMixingStaticBuffers)
        sndReport("   ---スタティックバッファの最大数                    %d（空き %d）\n",
                  int(c.dwMaxHwMixingStaticBuffers), int(c.dwFreeHwMixingStaticBuffers));
    else
        sndReport("   ---スタティックバッファはソフトウェアエミュレーションで使用できます。\n");
    if (c.dwMaxHwMixingStreamingBuffers)
        sndReport("   ---ストリームサウンドバッファの最大数              %d（空き %d）\n",
                  int(c.dwMaxHwMixingStreamingBuffers), int(c.dwFreeHwMixingStreamingBuffers));
    else
        sndReport("   ---ストリームサウンドバッファはソフトウェアエミュレーションで使用できます。\n");
    // Prints the head and the 16-bit answer on one line, then the other three answers on lines of
    // their own. The caller passes the flag bits because primary and secondary buffers have
    // separate ones.
    auto four = [&](const char* head, DWORD f16, DWORD f8, DWORD fmono, DWORD fstereo) {
        sndReport("%s", head);
        sndReport((c.dwFlags & f16) ? "16ビットサンプリングをサポート。\n" : "16ビットサンプリングはサポートされていない。\n");
        sndReport("%s", kFiller);
        sndReport((c.dwFlags & f8) ? "8ビットサンプリングをサポート。\n" : "8ビットサンプリングはサポートされていない。\n");
        sndReport("%s", kFiller);
        sndReport((c.dwFlags & fmono) ? "モノラルをサポート。\n" : "モノラルはサポートされていない。\n");
        sndReport("%s", kFiller);
        sndReport((c.dwFlags & fstereo) ? "ステレオをサポート。\n" : "ステレオはサポートされていない。\n");
    };
    four("   プライマリバッファ：", DSCAPS_PRIMARY16BIT, DSCAPS_PRIMARY8BIT, DSCAPS_PRIMARYMONO, DSCAPS_PRIMARYSTEREO);
    four("   セカンダリバッファ：", DSCAPS_SECONDARY16BIT, DSCAPS_SECONDARY8BIT, DSCAPS_SECONDARYMONO,
         DSCAPS_SECONDARYSTEREO);
    // With the flag any rate between the two limits works, shown as a range. Without it the two
    // rates are listed as single values.
    if (c.dwFlags & DSCAPS_CONTINUOUSRATE)
        sndReport("   ---周波数帯  %dHz～%dHz\n", int(c.dwMinSecondarySampleRate), int(c.dwMaxSecondarySampleRate));
    else
        sndReport("   ---周波数帯  %dHz、%dHz\n", int(c.dwMinSecondarySampleRate), int(c.dwMaxSecondarySampleRate));
    if (c.dwTotalHwMemBytes) {
        sndReport("   ---サウンドカード上の搭載メモリ                    %d Kbytes.（空き %d Kbytes.）\n",
                  int(c.dwTotalHwMemBytes / 1024), int(c.dwFreeHwMemBytes / 1024));
        // DirectSound gives this rate in kilobytes per second already, so it is not divided by
        // 1024 as the byte counts above are.
        sndReport("   ---サウンドカード上メモリへの転送速度              %d Kb/s\n", int(c.dwUnlockTransferRateHwBuffers));
    } else {
        sndReport("   ---サウンドカード上の搭載メモリはありません。システムメモリを使用します。\n");
    }
    sndReport("   ---ミキシングに必要なCPU処理のオーバーヘッド       %d\n", int(c.dwPlayCpuOverheadSwBuffers));
}

// Codes outside the list are printed as a bare number. That includes a success code, which arrives
// here when the call succeeded but delivered no buffer.
void ReportPrimaryError(HRESULT hr) {
    const char* name = nullptr;
    switch (hr) {
    case DSERR_ALLOCATED: name = "DSERR_ALLOCATED"; break;
    case DSERR_BADFORMAT: name = "DSERR_BADFORMAT"; break;
    case DSERR_INVALIDPARAM: name = "DSERR_INVALIDPARAM"; break;
    case DSERR_NOAGGREGATION: name = "DSERR_NOAGGREGATION"; break;
    case DSERR_OUTOFMEMORY: name = "DSERR_OUTOFMEMORY"; break;
    case DSERR_UNINITIALIZED: name = "DSERR_UNINITIALIZED"; break;
    case DSERR_UNSUPPORTED: name = "DSERR_UNSUPPORTED"; break;
    default: break;
    }
    if (name) sndReport("  %08x:%s\n", unsigned(hr), name);
    else sndReport("  %08x\n", unsigned(hr));
}
}  // namespace

int dsSetSlotCount(int n) {
    // One slot is added to the caller's number: 8 gives 9, the initial value. Only dsOpen reads
    // the count, when it really opens, so a change made while the device is open waits for the
    // next dsClose and dsOpen.
    g_DsSlotCount = n + 1;
    return 1;
}

// True when the device mixes at most one buffer of the asked kind in hardware. A null device or a
// failed query gives false, so the caller then forces no location.
bool dsUseSoftwareBuffers(IDirectSound* device, bool staticBuffers) {
    DSCAPS caps{};
    // DirectSound requires the structure size to be filled in before the call.
    caps.dwSize = sizeof caps;
    if (!device || FAILED(device->GetCaps(&caps))) return false;
    return (staticBuffers ? caps.dwMaxHwMixingStaticBuffers : caps.dwMaxHwMixingAllBuffers) <= 1;
}

HMODULE dsLoadModule() {
    HMODULE m = LoadLibraryA("DSOUND.DLL");
    if (!m)
        sndReport("● DirectSoundのモジュールがロードできません。\n   DirectXがインストールされていない可能性があります。\n");
    return m;
}

// The caller owns the returned device and must release it before freeing the module, whose code it
// runs.
IDirectSound* dsCreateDevice(HMODULE module) {
    auto create = reinterpret_cast<LPDIRECTSOUNDCREATE>(GetProcAddress(module, "DirectSoundCreate"));
    if (!create) {
        sndReport("● DirectSpundCreate関数が見つかりません。\n   DirectX5と互換のあるシステムで動作させてください。\n");
        return nullptr;
    }
    IDirectSound* ds = nullptr;
    if (FAILED(create(nullptr, &ds, nullptr)) || !ds) {
        sndReport("● DirectSoundのオブジェクトが作成できません。\n   DirectX5と互換のあるシステムで動作させてください。\n");
        return nullptr;
    }
    sndReport("● DirectSoundの能力を診断します。\n");
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    if (FAILED(ds->GetCaps(&caps))) {
        sndReport("   と、思ったがデバイス能力の取得に失敗したようだ。\n");
        // The capabilities are only informative, so the device is still returned; g_DsCapacity
        // keeps its earlier value.
        return ds;
    }
    ReportCaps(caps);
    g_DsCapacity = int(caps.dwMaxHwMixingStaticBuffers);
    return ds;
}

IDirectSoundBuffer* dsCreatePrimaryBuffer(IDirectSound* device) {
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    // A primary buffer must be described with zero size and no format, which the cleared structure
    // provides. The format is set afterwards by dsSetPrimaryFormat.
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    if (dsUseSoftwareBuffers(device, false)) {
        desc.dwFlags |= DSBCAPS_LOCSOFTWARE;
        sndReport("プライマリバッファはソフトウェアエミュレーションで作動します。\n");
    }
    IDirectSoundBuffer* b = nullptr;
    HRESULT hr = device->CreateSoundBuffer(&desc, &b, nullptr);
    if (FAILED(hr) || !b) {
        sndReport("● DirectSoundプライマリバッファが作成できません。\n   DirectX5と互換のあるシステム、又はDirectXをサポートしているシステムで動作させてください。\n");
        ReportPrimaryError(hr);
        return nullptr;
    }
    return b;
}

HRESULT dsSetPrimaryFormat(IDirectSoundBuffer* primary) {
    WAVEFORMATEX f = SoundOutputFormat();
    return primary->SetFormat(&f);
}

// A repeated call while open only hands out the capacity again and ignores the window. On failure
// everything acquired is undone and *capacity is left unwritten.
int dsOpen(HWND window, int* capacity) {
    if (g_DsDevice) {
        if (capacity) *capacity = g_DsCapacity;
        return 1;
    }
    g_DsModule = dsLoadModule();
    if (g_DsModule) g_DsDevice = dsCreateDevice(g_DsModule);
    // The cooperative level has to be set before the primary format, because SetFormat is refused
    // at the normal level.
    if (!g_DsDevice || FAILED(g_DsDevice->SetCooperativeLevel(window, DSSCL_EXCLUSIVE))) {
        if (g_DsDevice) g_DsDevice->Release();
        g_DsDevice = nullptr;
        if (g_DsModule) FreeLibrary(g_DsModule);
        g_DsModule = nullptr;
        sndReport("DirectSound は使用できません。\n");
        return 0;
    }
    // The primary buffer is optional: without it the open still succeeds, just without setting an
    // output format.
    g_DsPrimary = dsCreatePrimaryBuffer(g_DsDevice);
    if (g_DsPrimary) dsSetPrimaryFormat(g_DsPrimary);
    dsstrInit(g_DsDevice, 4);
    dsbufInit(g_DsDevice, g_DsSlotCount);
    if (capacity) *capacity = g_DsCapacity;
    return 1;
}

void dsClose() {
    // The streaming thread reads the voice slot for ducking: it ends before the slots go.
    dsstrTerm();
    dsbufTerm();
    // Both term calls above run even when nothing is open. Without a module there is no device or
    // primary buffer either, so nothing remains to release.
    if (!g_DsModule) return;
    // The order is buffer, device, library: the objects' code lives in the DLL, so it must stay
    // loaded until the last Release.
    if (g_DsPrimary) g_DsPrimary->Release();
    g_DsPrimary = nullptr;
    if (g_DsDevice) g_DsDevice->Release();
    g_DsDevice = nullptr;
    FreeLibrary(g_DsModule);
    g_DsModule = nullptr;
}

void dsShutdown() { dsClose(); }

// The buffer is circular, so a range that passes its end comes back in two parts. In a 1000-byte
// buffer, offset 900 with 300 bytes gives 100 bytes in part1 and 200 at the buffer's start in
// part2. Without a wrap part2 is null. A lost buffer returns 0 and is not restored here.
int dsLockBuffer(IDirectSoundBuffer* buffer, DWORD offset, DWORD bytes, SoundLock* lock) {
    std::memset(lock, 0, sizeof *lock);
    if (!buffer) return 0;
    return SUCCEEDED(buffer->Lock(offset, bytes, &lock->part1, &lock->size1, &lock->part2, &lock->size2, 0)) ? 1 : 0;
}

// Takes the lock exactly as dsLockBuffer filled it, since DirectSound needs the same pointers
// back. Call it only after a lock that returned 1.
int dsUnlockBuffer(IDirectSoundBuffer* buffer, const SoundLock* lock) {
    if (!buffer) return 0;
    return SUCCEEDED(buffer->Unlock(lock->part1, lock->size1, lock->part2, lock->size2)) ? 1 : 0;
}

// Only reports; the caller decides how to go on. Codes without a case are printed in hexadecimal.
void dsReportVolumeError(HRESULT hr) {
    sndReport("● SetVolumeが失敗しました。\n");
    switch (hr) {
    case DSERR_CONTROLUNAVAIL: sndReport("   result:DSERR_CONTROLUNAVAIL\n"); break;
    case DSERR_GENERIC: sndReport("   result:DSERR_GENERIC\n"); break;
    case DSERR_INVALIDPARAM: sndReport("   result:DSERR_INVALIDPARAM\n"); break;
    case DSERR_PRIOLEVELNEEDED: sndReport("   result:DSERR_PRIOLEVELNEEDED\n"); break;
    default: sndReport("   result:%08x\n", unsigned(hr)); break;
    }
}
