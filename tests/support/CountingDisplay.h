// A display that only counts its presents and answers boxes as the layer does: for tests of
// what a frame draws, without a device.
#pragma once

#include "Draw/Display.h"
#include "Platform/Win32.h"

class CountingDisplay : public CDisplay {
public:
    bool Initialize(HWND, HINSTANCE, HMENU) override { return true; }
    void Cleanup() override {}
    bool InitWindowMode() override { return true; }
    bool InitFullScreenMode() override { return true; }
    bool ChangeScreenMode() override {
        m_windowed = !m_windowed;
        return true;
    }
    bool Present() override {
        ++presents;
        return true;
    }
    int MessageBox(const char* text, const char* caption, UINT type) override {
        return ::MessageBoxA(nullptr, text, caption, type);
    }
    int DialogBox(const char*, DLGPROC) override { return -1; }
    void Clear(uint32_t) override {}
    int presents = 0;
};
