/*
 * Opens, runs and closes the config window, with its sliders and switch buttons as the working
 * copy of the settings. winConfigInitialize sets them from g_Config through two tables that tie
 * control ids to ConfigData fields, and winConfigTask then turns latched clicks into slider steps
 * or switch changes. A volume step goes to g_Config and the sound at once; the other settings
 * reach g_Config when winConfigClose reads the controls back. The colour shown at opening is kept
 * until then, so that texts still drawn in it can take the new one.
 */
#include "Src/configscreen.h"

#include <new>

#include "Base/InputManager.h"
#include "Draw/Graphic.h"
#include "Src/GameState.h"
#include "Src/SndBuffer/snd_buffer.h"
#include "Src/SndBuffer/snd_buffer_internal.h"
#include "Src/appinitialize.h"
#include "Src/bitmapfont.h"
#include "Src/compositor.h"
#include "Src/config.h"
#include "Src/layer.h"
#include "Src/message.h"
#include "Src/objectwindow.h"
#include "Src/setup_game.h"
#include "Src/sprite.h"
#include "Src/systemscreen.h"

const int32_t VOLUME_STEPS[VOLUME_STEP_COUNT] = {0, 14, 28, 42, 56, 70, 84, 98, 112, 127};
CSprite* g_ConfigSampleSprite = nullptr;
int32_t g_ConfigOpenColor = 0;

namespace {

constexpr char kSampleImage[] = "win_config\\FONT.png";
constexpr int kSampleX = 141;
constexpr int kSampleY = 323;
// Positions 0 to 4 stand for the bytes 51, 102, 153, 204 and 255, so a colour slider within its
// range never gives a byte of 0.
constexpr int kColourStep = 51;

// How a slider's position stands for its CONFIG value.
enum class Scale { Plain, Colour, Seconds, Volume };

struct Slider {
    int id;
    int downButton;  // odd: one step towards 0; the even id after it one step up
    int range;
    Scale scale;
    int32_t ConfigData::*value;
    int colourShift;  // Scale::Colour: the byte of RgbTextLook
};

// The three colour sliders share RgbTextLook, one byte each. Their ids 108 to 110 are repeated in
// DrawConfigColorSample and winConfigTask, so a change here has to be made there too.
constexpr Slider kSliders[] = {
    {106, 1117, 4, Scale::Plain, &ConfigData::NormalTextSpeed, 0},
    {107, 1119, 4, Scale::Plain, &ConfigData::NormalEffectSpeed, 0},
    {108, 1121, 4, Scale::Colour, &ConfigData::RgbTextLook, 0},
    {109, 1123, 4, Scale::Colour, &ConfigData::RgbTextLook, 8},
    {110, 1125, 4, Scale::Colour, &ConfigData::RgbTextLook, 16},
    {111, 1127, 4, Scale::Plain, &ConfigData::AutoTextSpeed, 0},
    {112, 1129, 4, Scale::Plain, &ConfigData::AutoEffectSpeed, 0},
    {113, 1131, 4, Scale::Seconds, &ConfigData::AutoChangeSpeed, 0},
    {114, 1137, 9, Scale::Volume, &ConfigData::VolumeVOICE, 0},
    {115, 1139, 9, Scale::Volume, &ConfigData::VolumeBGM, 0},
    {116, 1141, 9, Scale::Volume, &ConfigData::VolumeSE, 0},
};
constexpr int kVoiceSlider = 114;
constexpr int kBgmSlider = 115;
constexpr int kSeSlider = 116;

struct Switch {
    int on, off;
    int32_t ConfigData::*value;
};
constexpr Switch kSwitches[] = {
    {1133, 1134, &ConfigData::SkipNoLook},
    {1135, 1136, &ConfigData::SkipSelectAfter},
    {1143, 1144, &ConfigData::Limitter},
};

SystemScreen g_ConfigScreen;

int Position(int slider) { return ScrollBarGetPos(WINDOW_CONFIG, slider); }

// The reverse of what ApplyConfigWindow stores. The divisions round down, so a value between two
// steps changes on closing: 2500 ms opens at position 2 and is written back as 2000. A volume of
// 127 gives 127 / 14 = 9, the last step.
int OpeningPosition(const Slider& s) {
    const int32_t v = g_Config.*s.value;
    switch (s.scale) {
    case Scale::Colour: return int((v >> s.colourShift) & 0xFF) / kColourStep - 1;
    case Scale::Seconds: return v / 1000;
    case Scale::Volume: return v / 14;
    default: return v;
    }
}

int ColourByte(int slider) { return (Position(slider) + 1) * kColourStep & 0xFF; }

// The clamp keeps the table index valid; a negative position, as for a slider the window lacks,
// reads as volume 0.
int32_t VolumeAt(int slider) {
    const int p = Position(slider);
    return VOLUME_STEPS[p < 0 ? 0 : p >= VOLUME_STEP_COUNT ? VOLUME_STEP_COUNT - 1 : p];
}

// A button the window lacks counts as not selected, so a caller that must tell the two apart has
// to look the button up itself.
bool IsSelected(int id) {
    const CButtonSprite* b = GetWindowButton(WINDOW_CONFIG, id, 0);
    return b && b->IsForced() && b->GetState() == BUTTON_SELECTED;
}

const Slider* SliderOfButton(int id) {
    for (const Slider& s : kSliders)
        if (id == s.downButton || id == s.downButton + 1) return &s;
    return nullptr;
}

const Switch* SwitchOfButton(int id) {
    for (const Switch& s : kSwitches)
        if (id == s.on || id == s.off) return &s;
    return nullptr;
}

// A text still in the colour the screen opened with takes the new one.
void Recolour(CTextArea& text) {
    COLORREF colour = 0;
    text.GetTextColor(&colour);
    // Needs g_Config to hold the new colour already while g_ConfigOpenColor still holds the old
    // one. Texts in other colours stay as they are.
    if (int32_t(colour) == g_ConfigOpenColor) text.SetTextColor(COLORREF(g_Config.RgbTextLook));
}

}  // namespace

void DeleteConfigColorSample() {
    if (!g_ConfigSampleSprite) return;
    // Taken off the layer before the delete, so that the layer is not left with a deleted sprite.
    if (g_Layer5) g_Layer5->RemoveObject(g_ConfigSampleSprite);
    delete g_ConfigSampleSprite;
    g_ConfigSampleSprite = nullptr;
}

void SelectConfigSwitch(int onId, int offId) {
    if (IsSelected(onId)) return;
    if (CButtonSprite* b = GetWindowButton(WINDOW_CONFIG, onId, 1)) b->SetState(1, BUTTON_SELECTED);
    if (CButtonSprite* b = GetWindowButton(WINDOW_CONFIG, offId, 1)) b->SetState(0, BUTTON_NORMAL);
}

// Reads the sliders and not g_Config, so the sample can show a colour that is not stored yet. The
// colour is returned even when there is no sprite to draw on.
int32_t DrawConfigColorSample() {
    const int r = ColourByte(108), g = ColourByte(109), b = ColourByte(110);
    if (g_ConfigSampleSprite && g_ConfigSampleSprite->GetImage()) {
        RECT clear{0, 0, 60, 30};
        g_ConfigSampleSprite->GetImage()->Fill(0, &clear);
        if (g_Layer5) g_Layer5->RemoveObject(g_ConfigSampleSprite);
        g_BitmapFont.DrawChar(g_ConfigSampleSprite->GetImage(), 0, 0, "あ", r, g, b, 0, 0, 0);
        g_BitmapFont.DrawChar(g_ConfigSampleSprite->GetImage(), 30, 0, "Ａ", r, g, b, 0, 0, 0);
        // On the first call, from winConfigInitialize, this is what puts the sprite on the layer.
        if (g_Layer5) g_Layer5->AddObject(nullptr, g_ConfigSampleSprite);
    }
    return r | g << 8 | b << 16;
}

// The new master is stored first and then combined with each sound's own volume, which itself
// stays unchanged.
void ApplyConfigVolume(int kind) {
    switch (kind) {
    case CONFIG_VOLUME_VOICE:
        g_Config.VolumeVOICE = VolumeAt(kVoiceSlider);
        sndcall::VoiceSetVolume(CalcSoundVolume(g_Config.VolumeVOICE, g_VoiceBuffer.volume));
        break;
    case CONFIG_VOLUME_BGM:
        g_Config.VolumeBGM = VolumeAt(kBgmSlider);
        // A fading channel takes the new master on its next fade step.
        for (int n = 0; n < SOUND_CHANNELS; ++n)
            if (g_BgmBuffer[n].fadeMode == 0)
                sndcall::StreamSetVolume(n, CalcSoundVolume(g_Config.VolumeBGM, g_BgmBuffer[n].volume));
        break;
    case CONFIG_VOLUME_SE:
        g_Config.VolumeSE = VolumeAt(kSeSlider);
        for (int n = 0; n < SOUND_CHANNELS; ++n)
            if (g_SeBuffer[n].fadeMode == 0)
                sndcall::SeSetVolume(n, CalcSoundVolume(g_Config.VolumeSE, g_SeBuffer[n].volume));
        break;
    default: break;
    }
}

void ApplyConfigWindow() {
    for (const Slider& s : kSliders) {
        const int p = Position(s.id);
        if (p < 0) continue;  // the window lacks it
        int32_t& v = g_Config.*s.value;
        switch (s.scale) {
        case Scale::Colour: {
            // The colour is red | green << 8 | blue << 16: nothing above it is kept.
            const uint32_t mask = 0xFFu << s.colourShift;
            // Replaces one byte and leaves the other two: with 0x00FFFFFF and the green slider at
            // 1, the byte is 2 * 51 = 0x66 and the result 0x00FF66FF.
            v = int32_t((uint32_t(v) & ~mask & 0x00FFFFFFu) | (uint32_t((p + 1) * kColourStep & 0xFF) << s.colourShift));
            break;
        }
        case Scale::Seconds: v = p * 1000; break;
        case Scale::Volume: v = VolumeAt(s.id); break;
        default: v = p; break;
        }
    }
    for (const Switch& s : kSwitches) {
        // Without this check a missing button would read as not selected and switch the setting
        // off.
        if (!GetWindowButton(WINDOW_CONFIG, s.on, 0) || !GetWindowButton(WINDOW_CONFIG, s.off, 0)) continue;
        g_Config.*s.value = IsSelected(s.on) ? 1 : 0;
    }
    SetLimitter(g_Config.Limitter);
}

int winConfigInitialize() {
    if (ScreenChangePending()) return 1;
    CObjectWindow* window = LoadScreenWindow(WINDOW_CONFIG);
    if (!window) return 0;
    g_ConfigSampleSprite = new (std::nothrow) CSprite;
    // Loaded before the window is shown, so a failure here only has to delete the window; the
    // later failure path has to close a shown one.
    if (!g_ConfigSampleSprite || !g_ConfigSampleSprite->Load(g_GrpArchive, kSampleImage)) {
        DeleteConfigColorSample();
        DeleteObjectWindow(WINDOW_CONFIG);
        return 0;
    }
    g_ConfigSampleSprite->SetPos(kSampleX, kSampleY);
    window->Show(g_Layer5, 1);
    for (const Slider& s : kSliders) {
        ScrollBarSetRange(WINDOW_CONFIG, s.id, s.range);
        ScrollBarSetPos(WINDOW_CONFIG, s.id, OpeningPosition(s));
    }
    for (const Switch& s : kSwitches) {
        if (g_Config.*s.value) SelectConfigSwitch(s.on, s.off);
        else SelectConfigSwitch(s.off, s.on);
    }
    // Has to follow the slider set-up, because the colour is worked out from the slider positions.
    g_ConfigOpenColor = DrawConfigColorSample();
    if (!PauseForScreen(&g_ConfigScreen, winConfigTask, "winConfigInitialize")) {
        DeleteConfigColorSample();
        CloseScreenWindow(WINDOW_CONFIG, g_Layer5);
        return 0;
    }
    EnterScreenMode(&g_ConfigScreen, MODE_CONFIG);
    return 1;
}

// Each path returns 1; it is TASK_END in the state that marks the end, after winConfigClose has
// run.
int32_t winConfigTask(int32_t, int32_t* state, void*) {
    if (ScreenInputLatched(VK_RBUTTON)) {
        g_InputManager->Clear();
        winConfigClose();
        *state = TASK_END;
        return 1;
    }
    if (!ScreenInputLatched(VK_LBUTTON)) return 1;
    g_InputManager->Clear();
    // Without layer 5 the id is 0, which matches no button, and the click has no effect.
    const int id = g_Layer5 ? g_Layer5->HitTestCursor() : 0;
    if (id == CONFIG_CLOSE) {
        winConfigClose();
        *state = TASK_END;
        return 1;
    }
    if (const Switch* s = SwitchOfButton(id)) {
        // Either button of a pair can be clicked: 1134 selects itself and sets 1133 back to
        // normal.
        SelectConfigSwitch(id, id == s->on ? s->off : s->on);
        return 1;
    }
    const Slider* s = SliderOfButton(id);
    if (!s) return 1;
    // Up means towards 0: button 1117 lowers slider 106 and 1118 raises it.
    if (id == s->downButton) ScrollBarUp(WINDOW_CONFIG, s->id);
    else ScrollBarDown(WINDOW_CONFIG, s->id);
    switch (s->id) {
    case 108:
    case 109:
    case 110: DrawConfigColorSample(); break;
    case kVoiceSlider: ApplyConfigVolume(CONFIG_VOLUME_VOICE); break;  // also while the voice fades
    case kBgmSlider: ApplyConfigVolume(CONFIG_VOLUME_BGM); break;
    case kSeSlider: ApplyConfigVolume(CONFIG_VOLUME_SE); break;
    default: break;
    }
    return 1;
}

void winConfigClose() {
    // Has to come before the window is closed, since the values are read from its controls.
    ApplyConfigWindow();
    DeleteConfigColorSample();
    CloseScreenWindow(WINDOW_CONFIG, g_Layer5);
    ResumeAfterScreen(&g_ConfigScreen);
    if (g_Config.RgbTextLook != g_ConfigOpenColor) {
        Recolour(g_NameText);
        Recolour(g_MessageText);
        for (int i = 0; i < ShownChoiceCount(); ++i) Recolour(g_ChoiceTexts[i]);
        ClearTextLayer();
        RedrawScreenTexts();
    }
    LeaveScreenMode(&g_ConfigScreen);
}

// Returns 1 after a failure too; the message box is the only sign of it, and the script command
// passes on the same 1.
int OpenConfigWindow() {
    if (!winConfigInitialize()) AppMessageBox("コンフィグウインドウの表示に失敗しました。", MB_ICONERROR);
    return 1;
}

int32_t sys_OpenConfigWindow(ScriptVm*, int32_t, int32_t, CScriptEngine*) { return OpenConfigWindow(); }
