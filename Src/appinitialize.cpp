#include "Src/appinitialize.h"
#include "Src/browserwindow.h"

#include <ctime>
#include <initializer_list>
#include <new>

#include "Base/Archive.h"
#include "Base/InputManager.h"
#include "Base/MoviePlayer.h"
#include "Base/Log.h"
#include "Base/Timing.h"
#include "Base/WindowHelpers.h"
#include "Draw/DirectDraw.h"
#include "Draw/Display.h"
#include "Draw/GraphicCache.h"
#include "Draw/kvlCDirect3D.h"
#include "Platform/Crt.h"
#include "Src/GameState.h"
#include "Src/ScriptEngine.h"
#include "Src/bitmapfont.h"
#include "Src/compositor.h"
#include "Src/textcanvas.h"
#include "Src/config.h"
#include "Src/configscreen.h"
#include "Src/message.h"
#include "Src/savescreen.h"
#include "Src/messageskip.h"
#include "Src/objectwindow.h"
#include "Src/particle.h"
#include "Src/resource.h"
#include "Src/savethumbnail.h"
#include "Sound/Sound.h"
#include "Src/setup_game.h"
#include "Src/subgrp.h"
#include "Src/winmain.h"

HMENU g_hMenu = nullptr;
CArchive* g_GrpArchive = nullptr;
CArchive* g_SndArchive = nullptr;

namespace {

constexpr char kNoMemory[] = "メモリが足りません。";
constexpr char kSysConfigFile[] = "SYSCONFIG.INI";
constexpr char kConfigFile[] = "CONFIG.INI";
constexpr char kMessageSkipFile[] = "MSKIP.DAT";
constexpr char kScriptArchive[] = "./Data/SCR.ARC";
constexpr char kEntryScript[] = "main";
constexpr DWORD kFramesPerSecond = 60;

// A fatal failure: the message, then the start ends.
int Fatal(const char* text) {
    // Returning 0 lets a step write return Fatal(...) and so report and stop in one expression.
    AppMessageBox(text, MB_ICONERROR);
    return 0;
}

// ---- the steps of the start, in their order ------------------------------------------------
// Each returns 1 to go on, 0 after a fatal failure it has shown.

int SeedRandom() {
    srand(unsigned(std::time(nullptr)));
    return 1;
}

int LoadSettings() {
    // Each file falls back to its defaults on its own, so a failed CONFIG.INI leaves the system
    // settings as loaded. Nothing before this step can fail, and that matters: CleanupApp also
    // runs after a failed start and saves these settings, so a failure ahead of the load would
    // write unloaded values over the files.
    if (!SysConfigLoad(kSysConfigFile)) SysConfigDefault();
    if (!ConfigLoad(kConfigFile)) ConfigDefault();
    return 1;
}

// The read-message data; a missing or damaged file starts with none read.
int LoadMessageSkipData() {
    g_MessageSkipData.Load(kMessageSkipFile);
    return 1;
}

int LoadMainMenu() {
    g_hMenu = LoadMenuA(g_hInstance, MAKEINTRESOURCEA(IDR_MENU));
    return g_hMenu ? 1 : Fatal("システムメニューがロードできませんでした。");
}

int OpenGraphicsArchive() {
    g_GrpArchive = new (std::nothrow) CArchive;
    if (!g_GrpArchive) return Fatal(kNoMemory);
    // On failure the object stays in g_GrpArchive, to be closed and deleted later by
    // DeleteGraphicsArchive.
    if (!g_GrpArchive->Open("./Data/GRP.ARC"))
        return Fatal("グラフィックアーカイブのセットアップに失敗しました。\n『GRP.ARC』が存在しないか、破損しています。\nゲームを再インストールしてください。");
    return 1;
}

// Not fatal: the game goes on with an archive that finds nothing (loose files still play).
int OpenSoundArchive() {
    g_SndArchive = new (std::nothrow) CArchive;
    if (!g_SndArchive) return Fatal(kNoMemory);
    if (!g_SndArchive->Open("./Data/SND.ARC"))
        AppMessageBox("サウンドアーカイブのセットアップに失敗しました。\n『SND.ARC』が存在しないか、破損しています。\nゲームを再インストールしてください。",
                      MB_ICONERROR);
    return 1;
}

// A desktop of exactly the window's size leaves no room for the window's frame.
int OfferFullScreen() {
    int width = 0, height = 0;
    GetScreenWidth(&width);
    GetScreenHeight(&height);
    // Asked only in window mode, and before CreateDisplayStep reads ScreenMode; the answer yes
    // also reaches SYSCONFIG.INI, because SaveSysConfig writes g_SysConfig at shutdown.
    if (width == 800 && height == 600 && g_SysConfig.ScreenMode == 0 &&
        AppMessageBox("800×600ドットの解像度ではウインドウモードが正常に動作しない可能性があります。\nフルスクリーンモードに変更しますか？",
                      MB_ICONASTERISK | MB_YESNO) == IDYES)
        g_SysConfig.ScreenMode = 1;
    return 1;
}

// 16 MB of texture memory or less, in whole megabytes as the device reports it.
bool LowTextureMemory() {
    // The cast gives null for the 2D display, so the answer is then false.
    auto* d3d = dynamic_cast<CDirect3D*>(g_Display);
    IDirect3DDevice8* device = d3d ? d3d->GetDevice() : nullptr;
    // The shift drops the fraction: 17,000,000 bytes give 16 and count as low, while 17 full
    // megabytes, 17,825,792 bytes, do not.
    return device && (device->GetAvailableTextureMem() >> 20) <= 16;
}

// Direct3D first when the settings ask for it; a failed 3D start may go on in 2D emulation,
// and a 3D device with little texture memory asks before it is used.
int CreateDisplayStep() {
    if (g_SysConfig.DrawMode == 0) {
        // The 3D start has three ends: success, failure with an offer of 2D, and success with too
        // little memory. In both questions No is the default button, and any answer but Yes ends
        // the start with no further message, since the user has just decided it.
        if (!CreateDisplay(g_hWnd, g_hInstance, g_hMenu, 0, g_SysConfig.ScreenMode)) {
            if (AppMessageBox("3Dモードでの初期化に失敗しました。システム環境設定を確認してください。\n2Dエミュレーションモードに変更して初期化を続けますか？",
                              MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
                return 0;
            // Sends the flow into the 2D attempt below, and makes CreateGraphicCache choose
            // MODE_DIB32 afterwards.
            g_SysConfig.DrawMode = 1;
        } else if (LowTextureMemory()) {
            g_Display->Clear(0);
            if (AppMessageBox(
                    "3Dデバイスの初期化には成功しましたが、ビデオメモリ容量が十分ではありません。\nこのまま処理を続けた場合、テクスチャメモリを確保できず正しくゲームが実行できなくなる可能性が高いと思われます。\nシステム環境設定で2Dエミュレーションモードに設定することを推奨しますが、このまま強制的に実行しますか？",
                    MB_YESNO | MB_ICONASTERISK | MB_DEFBUTTON2) != IDYES)
                return 0;
        }
    }
    // Reached with DrawMode other than 0 either from the settings or from the fallback above; a 3D
    // display already made skips it.
    if (g_SysConfig.DrawMode != 0 &&
        !CreateDisplay(g_hWnd, g_hInstance, g_hMenu, g_SysConfig.DrawMode, g_SysConfig.ScreenMode))
        return Fatal("2Dエミュレーションモードでの初期化に失敗しました。");
    g_Display->Clear(0);
    return 1;
}

int CreateGraphicCache() {
    // Reads DrawMode after CreateDisplayStep, which may have changed it from 0 to 1, so that the
    // cache's kind matches the display.
    g_GraphicCache = new (std::nothrow)
        CGraphicCache(g_SysConfig.DrawMode == 0 ? CGraphicCache::MODE_D3DIMAGE : CGraphicCache::MODE_DIB32);
    return g_GraphicCache ? 1 : Fatal(kNoMemory);
}

int InitializeLayers() {
    return LayerInitialize() ? 1
                             : Fatal("レイヤ構造の初期化に失敗しました。\nビデオメモリが不足している可能性があります。");
}

int LoadMessageWindow() {
    return LoadObjectWindow(g_GrpArchive, WINDOW_MESSAGE) ? 1 : Fatal("メッセージウインドウの初期化に失敗しました。");
}

int LoadFont() {
    return g_BitmapFont.Load(g_GrpArchive, BITMAPFONT_SHEET0, BITMAPFONT_SHEET1, BITMAPFONT_SHEET2, 29, 29)
               ? 1
               : Fatal("ビットマップフォントの作成に失敗しました。");
}

int InitializeChoices() {
    return ChoiceInitialize(g_GrpArchive, g_Layer4) ? 1 : Fatal("選択肢の初期化に失敗しました。");
}

// The message and name texts on layer 4, then the GDI text canvas of the save and load
// screens and their folder number; their results are not tested.
int CreateTextAreas() {
    constexpr int kPitch = 24;
    g_MessageText.Attach(&g_BitmapFont, g_Layer4);
    // The corners are left, top, right, bottom: this area ends at 720 and 594, inside the 800 x
    // 600 screen, and the name area below ends at 266 and 469.
    g_MessageText.SetArea(80, 493, 80 + 640, 493 + 101, kPitch, kPitch);
    g_NameText.Attach(&g_BitmapFont, g_Layer4);
    g_NameText.SetArea(37, 440, 37 + 229, 440 + 29, kPitch, kPitch);
    g_TextCanvas.Create(800, 600);
    g_FolderNumberText.Attach(&g_BitmapFont, g_Layer4);
    g_FolderNumberText.SetArea(281, 196, 281 + 77, 196 + 29, kPitch, kPitch);
    return 1;
}

// The screen thumbnail of the save files; its result is not tested.
int CreateSaveThumbnail() {
    g_SaveThumbnail.Create(g_hWnd, SAVE_THUMBNAIL_WIDTH, SAVE_THUMBNAIL_HEIGHT, SAVE_THUMBNAIL_BPP);
    return 1;
}

// Not fatal: the game goes on without sound.
int StartSound() {
    if (!SoundInitialize(g_hWnd)) {
        AppMessageBox("サウンドドライバの初期化に失敗しました。", MB_ICONERROR);
        return 1;
    }
    // Empty braces zero the fields not set below; ducking follows g_Config, so LoadSettings has to
    // come first.
    SoundOption option{};
    option.mask = 7;
    option.ducking = g_Config.Limitter ? 1 : 0;
    option.reserved[0] = 50;
    option.reserved[1] = 200;
    sndSetOption(&option);
    return 1;
}

// Not fatal: without the driver, Ogg Vorbis sounds do not play and all else does.
int StartVorbisAcm() {
    if (!VorbisAcmInitialize()) AppMessageBox("vorbis.acmのインストールに失敗しました。", MB_ICONERROR);
    return 1;
}

int CreateMoviePlayer() {
    g_MoviePlayer = new (std::nothrow) CMoviePlayer;
    return g_MoviePlayer ? 1 : Fatal(kNoMemory);
}

int CreateInputManager() {
    g_InputManager = new (std::nothrow) CInputManager(g_hWnd);
    return g_InputManager ? 1 : Fatal(kNoMemory);
}

int OpenScript() {
    return g_ScriptEngine.Open(kScriptArchive, kEntryScript, nullptr) ? 1
                                                                      : Fatal("スクリプトドライバの初期化に失敗しました。");
}

int SetFrameRate() {
    g_FrameLimiter.SetFps(kFramesPerSecond);
    return 1;
}

int ResetState() {
    ResetGameState(&g_GameState);
    return 1;
}

// The order of the start.
int (*const kStartSteps[])() = {
    SeedRandom,
    LoadSettings,
    LoadMessageSkipData,
    LoadMainMenu,
    OpenGraphicsArchive,
    OpenSoundArchive,
    OfferFullScreen,
    CreateDisplayStep,
    CreateGraphicCache,
    InitializeLayers,
    LoadMessageWindow,
    LoadFont,
    InitializeChoices,
    CreateTextAreas,
    CreateSaveThumbnail,
    StartSound,
    StartVorbisAcm,
    CreateInputManager,
    CreateMoviePlayer,
    OpenScript,
    SetFrameRate,
    ResetState,
    GameInitialize,
};

// ---- the steps of the shutdown ----------------------------------------------------------------

void SaveMessageSkipData() {
    // A failed save shows a box and no more, so the shutdown goes on; the box can use the display,
    // which DeleteDisplay removes only later.
    if (!g_MessageSkipData.Save(kMessageSkipFile)) AppMessageBox("既読メッセージデータの保存に失敗しました。", MB_ICONERROR);
}

void SaveConfig() {
    if (!ConfigSave(kConfigFile)) AppMessageBox("コンフィグデータの保存に失敗しました。", MB_ICONERROR);
}

void SaveSysConfig() {
    if (!SysConfigSave(kSysConfigFile)) AppMessageBox("システム環境設定データの保存に失敗しました。", MB_ICONERROR);
}


// The text areas drawn on layer 4 live on after it: they let go of it before it goes.
void DestroyLayers() {
    for (CTextArea* text : {&g_MessageText, &g_NameText, &g_FolderNumberText}) text->Attach(nullptr, nullptr);
    LayerCleanup();
}

void DeleteMoviePlayer() {
    delete g_MoviePlayer;
    g_MoviePlayer = nullptr;
}

void DeleteInputManager() {
    delete g_InputManager;
    g_InputManager = nullptr;
}

// Takes the pointer by reference so that the global itself becomes null, and a second cleanup
// finds nothing to close.
void DeleteArchive(CArchive*& archive) {
    if (archive) archive->Close();
    delete archive;
    archive = nullptr;
}
void DeleteGraphicsArchive() { DeleteArchive(g_GrpArchive); }
void DeleteSoundArchive() { DeleteArchive(g_SndArchive); }

void DeleteGraphicCache() {
    delete g_GraphicCache;
    g_GraphicCache = nullptr;
}

void DeleteDisplay() {
    delete g_Display;
    g_Display = nullptr;
}

void DestroyMainMenu() {
    if (g_hMenu) DestroyMenu(g_hMenu);
    g_hMenu = nullptr;
}

// The steps of the shutdown in their order, each announced in REPORT.log first.
void CleanupSteps() {
    REPORT_STEP("CleanupApp", "コンフィグウインドウで作成されている可能性があるオブジェクトを破棄しています。");
    DeleteConfigColorSample();
    REPORT_STEP("CleanupApp", "パーティクルを破棄しています。");
    ParticleRelease();
    REPORT_STEP("CleanupApp", "ウェブブラウザを破棄しています。");
    DeleteBrowser();
    REPORT_STEP("CleanupApp", "背景アニメーションフレームデータを破棄しています。");
    FreeGaniEntries();
    REPORT_STEP("CleanupApp", "セーブファイルリストを破棄しています。");
    ClearSaveList(g_SaveSlots);  // of a save or load screen left open
    REPORT_STEP("CleanupApp", "メッセージスキップデータを保存しています。");
    SaveMessageSkipData();
    REPORT_STEP("CleanupApp", "コンフィグデータを保存しています。");
    SaveConfig();
    REPORT_STEP("CleanupApp", "システム環境設定データを保存しています。");
    SaveSysConfig();
    REPORT_STEP("CleanupApp", "<GameCleanup>を開始します。");
    GameCleanup();
    REPORT_STEP("CleanupApp", "<GameCleanup>は完了しました。");
    REPORT_STEP("CleanupApp", "ムービー管理のインスタンスを破棄しています。");
    DeleteMoviePlayer();
    REPORT_STEP("CleanupApp", "入力管理のインスタンスを破棄しています。");
    DeleteInputManager();
    REPORT_STEP("CleanupApp", "サウンドの解放中です。");
    SoundCleanup();
    REPORT_STEP("CleanupApp", "オブジェクトウインドウを破棄しています。");
    DeleteAllObjectWindows();
    REPORT_STEP("CleanupApp", "選択肢を破棄しています。");
    ChoiceCleanup();
    REPORT_STEP("CleanupApp", "レイヤー構造を破棄しています。");
    DestroyLayers();
    REPORT_STEP("CleanupApp", "グラフィックのアーカイブファイルを解放しています。");
    DeleteGraphicsArchive();
    REPORT_STEP("CleanupApp", "サウンドのアーカイブファイルを解放しています。");
    DeleteSoundArchive();
    REPORT_STEP("CleanupApp", "サーフェス管理のインスタンスを破棄しています。");
    DeleteGraphicCache();
    REPORT_STEP("CleanupApp", "描画関係のインスタンスを破棄しています。");
    DeleteDisplay();
    REPORT_STEP("CleanupApp", "メニューを破棄しています。");
    DestroyMainMenu();
    REPORT_STEP("CleanupApp", "VORBIS.ACMを破棄しています。");
    VorbisAcmCleanup();
}

}  // namespace

int CreateDisplay(HWND window, HINSTANCE instance, HMENU menu, int drawMode, int screenMode) {
    // An earlier display goes first, so the function can also replace a live one; when there is
    // none, delete on null does nothing. Whatever fails after that leaves g_Display null, and
    // AppMessageBox then shows a plain box.
    delete g_Display;
    g_Display = drawMode != 0 ? static_cast<CDisplay*>(new (std::nothrow) CDirectDraw)
                              : static_cast<CDisplay*>(new (std::nothrow) CDirect3D);
    if (!g_Display) return 0;
    int bpp = 0;
    GetScreenBpp(&bpp);
    g_Display->SetMode(800, 600, bpp);
    // The mode is tried only after Initialize succeeds; either failure deletes the half-made
    // object.
    if (!g_Display->Initialize(window, instance, menu) ||
        !(screenMode != 0 ? g_Display->InitFullScreenMode() : g_Display->InitWindowMode())) {
        delete g_Display;
        g_Display = nullptr;
        return 0;
    }
    return 1;
}

int AppMessageBox(const char* text, UINT type) {
    if (g_Display) return g_Display->MessageBox(text, g_Title, type);
    return MessageBoxA(g_hWnd, text, g_Title, type);
}

int AppInitialize() {
    for (int (*step)() : kStartSteps) {
        if (!step()) return 0;
    }
    return 1;
}

void CleanupApp() {
    try {
        CleanupSteps();
    } catch (...) {
        ReportPrintf("CleanupApp():例外がスローされました。\n");
    }
}
