// Desktop events as window messages: virtual keys, repeats, the mouse in client
// coordinates, the wheel, focus as activation, the accelerator, the menu bar, boxes.
#include <gtest/gtest.h>

#include <vector>

#include "Base/InputManager.h"
#include "Base/WindowHelpers.h"
#include "Platform/Resource.h"
#include "Platform/TestUser.h"
#include "Platform/Win32.h"
#include "Src/resource.h"
#include "Platform/src/user/WindowInternal.h"

namespace {

// Injects desktop events into a window, pumps them through the program's kind of loop and checks
// which messages reached the window procedure. Proc appends each message to the global g_got,
// SetUp empties that list once the creation messages are through, and Of picks entries out of it
// by message number. An injected event counts only after Pump has run, so each test injects, pumps
// and then reads. The Desktop tests do without the fixture and call the helper functions directly.
std::vector<MSG> g_got;

// Records before the default handling, so a message sent from inside DefWindowProcA stands after
// the one that caused it.
LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    g_got.push_back(m);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class Input : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the LoadAcceleratorsA and LoadMenuA calls, which pass a null module
        // and name their resources by id only.
        plat::SetModuleResources(&ProgramResources());
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "InputTestWindow";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        // Runs for each test while the class stays registered, so the result is ignored: the
        // earlier registration has the same procedure and brush.
        RegisterClassExA(&wc);
        RECT r{0, 0, 800, 600};
        // TRUE counts a menu bar into the outer size, so that the client area still measures 800 x
        // 600 after SetMenu, as the menu test checks.
        AdjustWindowRectEx(&r, WS_CAPTION | WS_SYSMENU, TRUE, 0);
        hwnd = CreateWindowExA(0, "InputTestWindow", "input", WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0,
                               r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        accel = LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(IDR_ACCELERATOR));
        // Takes out what creation left in the queue, such as activation and painting. Without this
        // the exact message counts in the tests would be off.
        Pump();
        g_got.clear();
    }
    void TearDown() override {
        // TearDown also runs when the ASSERT in SetUp has failed, and then hwnd is still null.
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
    // The program's loop: accelerators first, then translate and dispatch.
    void Pump() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) break;
            // A nonzero result means the key has already been turned into a WM_COMMAND for hwnd.
            // Dispatching it as well would deliver the same key twice.
            if (!TranslateAcceleratorA(hwnd, accel, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
    }
    // Gives copies in order of arrival, so index 0 is the oldest. The result does not grow with
    // later messages; call it again after another Pump.
    std::vector<MSG> Of(UINT message) const {
        std::vector<MSG> out;
        for (const MSG& m : g_got)
            if (m.message == message) out.push_back(m);
        return out;
    }
    HWND hwnd = nullptr;
    HACCEL accel = nullptr;
};

}  // namespace

TEST_F(Input, KeysArriveWithVirtualKeyCodesAndRepeatsAsKeyDowns) {
    plat::test::InjectKey(hwnd, VK_CONTROL, true);
    plat::test::InjectKey(hwnd, VK_CONTROL, true, true);  // auto-repeat
    plat::test::InjectKey(hwnd, VK_CONTROL, false);
    plat::test::InjectKey(hwnd, VK_CONTROL, true, false, true);  // the right Ctrl
    plat::test::InjectKey(hwnd, VK_CONTROL, false, false, true);
    plat::test::InjectKey(hwnd, VK_NEXT, true);
    plat::test::InjectKey(hwnd, 'A', true);
    Pump();
    std::vector<MSG> downs = Of(WM_KEYDOWN);
    // Three are Ctrl (press, repeat, right-hand key), then VK_NEXT and 'A'. The right Ctrl reports
    // the common code 17 as well.
    ASSERT_EQ(downs.size(), 5u);
    EXPECT_EQ(downs[0].wParam, 17u);
    EXPECT_EQ(downs[1].wParam, 17u);
    EXPECT_EQ(downs[0].lParam & (1 << 30), 0);  // first press: was up
    EXPECT_NE(downs[1].lParam & (1 << 30), 0);  // repeat: was down
    EXPECT_EQ(downs[2].wParam, 17u);
    EXPECT_EQ(downs[3].wParam, UINT(VK_NEXT));
    EXPECT_EQ(downs[4].wParam, UINT('A'));
    // Both releases are Ctrl, left and right; VK_NEXT and 'A' are still held here.
    EXPECT_EQ(Of(WM_KEYUP).size(), 2u);
    // The keyboard state follows: 'A' is down, Ctrl is up.
    EXPECT_EQ(IsKeyDown('A'), 1);
    EXPECT_EQ(IsKeyDown(VK_CONTROL), 0);
    // Only the low byte of the code may count: 'A' + 256 is 321 and must read the same key as 65.
    EXPECT_EQ(IsKeyDown('A' + 256), 1);
    plat::test::InjectKey(hwnd, 'A', false);
    Pump();
    EXPECT_EQ(IsKeyDown('A'), 0);
}

TEST_F(Input, MouseInClientCoordinatesAndWheelInStepsOf120) {
    plat::test::InjectMove(hwnd, 100, 200);
    plat::test::InjectButton(hwnd, 1, true, 10, 20);
    plat::test::InjectButton(hwnd, 1, false, 10, 20);
    // The last pixel of an 800 x 600 client area. It is also the final mouse position, which
    // GetMousePos has to return below.
    plat::test::InjectButton(hwnd, 2, true, 799, 599);
    plat::test::InjectButton(hwnd, 2, false, 799, 599);
    plat::test::InjectWheel(hwnd, 1);
    plat::test::InjectWheel(hwnd, -2);
    Pump();
    ASSERT_EQ(Of(WM_MOUSEMOVE).size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(Of(WM_MOUSEMOVE)[0].lParam), 100);
    EXPECT_EQ(GET_Y_LPARAM(Of(WM_MOUSEMOVE)[0].lParam), 200);
    ASSERT_EQ(Of(WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(Of(WM_LBUTTONDOWN)[0].lParam), 10);
    EXPECT_EQ(GET_Y_LPARAM(Of(WM_LBUTTONDOWN)[0].lParam), 20);
    EXPECT_EQ(Of(WM_LBUTTONDOWN)[0].wParam & MK_LBUTTON, UINT(MK_LBUTTON));
    EXPECT_EQ(Of(WM_LBUTTONUP).size(), 1u);
    ASSERT_EQ(Of(WM_RBUTTONDOWN).size(), 1u);
    EXPECT_EQ(GET_Y_LPARAM(Of(WM_RBUTTONDOWN)[0].lParam), 599);
    EXPECT_EQ(Of(WM_RBUTTONUP).size(), 1u);
    std::vector<MSG> wheel = Of(WM_MOUSEWHEEL);
    // One message per injection, however many steps it holds: -2 arrives as a single delta of
    // -240, not as two of -120.
    ASSERT_EQ(wheel.size(), 2u);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].wParam), 120);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[1].wParam), -240);
    // The cursor as the input manager reads it, in client coordinates.
    CInputManager in(hwnd);
    int x = 0, y = 0;
    ASSERT_EQ(in.GetMousePos(&x, &y), 1);
    EXPECT_EQ(x, 799);
    EXPECT_EQ(y, 599);
}

TEST_F(Input, FocusIsActivationOfTheApplicationAndTheWindow) {
    // The window is active after SetUp, so it has to lose the focus first for the gain to be a
    // change.
    plat::test::InjectFocus(hwnd, false);
    Pump();
    plat::test::InjectFocus(hwnd, true);
    Pump();
    std::vector<UINT> order;
    for (const MSG& m : g_got)
        if (m.message == WM_ACTIVATE || m.message == WM_ACTIVATEAPP) order.push_back(m.message);
    // The order mirrors itself: on loss the window hears before the application, on gain the
    // application before the window. g_got is not cleared in between, so index 0 below is the loss
    // and index 1 the gain.
    ASSERT_EQ(order, (std::vector<UINT>{WM_ACTIVATE, WM_ACTIVATEAPP, WM_ACTIVATEAPP, WM_ACTIVATE}));
    EXPECT_EQ(Of(WM_ACTIVATEAPP)[0].wParam, 0u);
    EXPECT_EQ(LOWORD(Of(WM_ACTIVATE)[0].wParam), WA_INACTIVE);
    EXPECT_EQ(Of(WM_ACTIVATEAPP)[1].wParam, 1u);
    EXPECT_EQ(LOWORD(Of(WM_ACTIVATE)[1].wParam), WA_ACTIVE);
}

TEST_F(Input, MinimiseAndRestoreArriveAsSystemCommands) {
    plat::test::InjectMinimize(hwnd);
    Pump();
    EXPECT_TRUE(IsIconic(hwnd));
    plat::test::InjectRestore(hwnd);
    Pump();
    EXPECT_FALSE(IsIconic(hwnd));
    std::vector<MSG> sys = Of(WM_SYSCOMMAND);
    ASSERT_EQ(sys.size(), 2u);
    // Compares the whole wParam, including the four low bits that Windows keeps for itself, so
    // these must be zero here.
    EXPECT_EQ(sys[0].wParam, UINT(SC_MINIMIZE));
    EXPECT_EQ(sys[1].wParam, UINT(SC_RESTORE));
}

TEST_F(Input, AltEnterBecomesTheScreenModeCommand) {
    // Alt has to be down before Enter and released after it, because the accelerator matches the
    // key together with its modifier.
    plat::test::InjectKey(hwnd, VK_MENU, true);
    plat::test::InjectKey(hwnd, VK_RETURN, true);
    plat::test::InjectKey(hwnd, VK_RETURN, false);
    plat::test::InjectKey(hwnd, VK_MENU, false);
    plat::test::InjectKey(hwnd, VK_RETURN, true);  // Enter alone is a key, not the command
    Pump();
    std::vector<MSG> cmds = Of(WM_COMMAND);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(LOWORD(cmds[0].wParam), ID_SCREENMODE);
    EXPECT_EQ(HIWORD(cmds[0].wParam), 1);  // from an accelerator
    // Only the last Enter counts. Keys pressed with Alt held are WM_SYSKEYDOWN, and the first
    // Enter was used up by the accelerator.
    ASSERT_EQ(Of(WM_KEYDOWN).size(), 1u);
    EXPECT_EQ(Of(WM_KEYDOWN)[0].wParam, UINT(VK_RETURN));
}

TEST_F(Input, MenuBarClicksOpenTheMenuAndSendTheCommand) {
    HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(IDR_MENU));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(SetMenu(hwnd, menu));
    RECT c;
    GetClientRect(hwnd, &c);
    EXPECT_EQ(c.right, 800);
    EXPECT_EQ(c.bottom, 600);
    RECT bar, item;
    // Item -1 asks for the entry on the bar itself, 0 and up for the lines of the menu that opens
    // below it.
    ASSERT_TRUE(plat::test::MenuItemRect(hwnd, 1, -1, &bar));       // "設定(&C)"
    ASSERT_TRUE(plat::test::MenuItemRect(hwnd, 1, 0, &item));       // screen mode switch
    EXPECT_LT(bar.bottom, 21);
    // Clicks the middle of a rectangle. InjectButtonAt takes the coordinates MenuItemRect gives,
    // which include the menu bar, while InjectButton takes client coordinates.
    auto click = [&](const RECT& r) {
        int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        plat::test::InjectButtonAt(hwnd, 1, true, x, y);
        plat::test::InjectButtonAt(hwnd, 1, false, x, y);
    };
    // Both clicks are queued before Pump, so the second is already waiting when the first has
    // opened the menu.
    click(bar);
    click(item);
    Pump();
    ASSERT_EQ(Of(WM_ENTERMENULOOP).size(), 1u);
    ASSERT_EQ(Of(WM_EXITMENULOOP).size(), 1u);
    std::vector<MSG> cmds = Of(WM_COMMAND);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(LOWORD(cmds[0].wParam), ID_SCREENMODE);
    // 0 marks a command chosen from a menu; the accelerator test expects 1 for the same id.
    EXPECT_EQ(HIWORD(cmds[0].wParam), 0);
    // The clicks went to the menu, not to the client area.
    EXPECT_TRUE(Of(WM_LBUTTONDOWN).empty());

    // A greyed item sends nothing; a press outside closes the menu.
    HMENU file = GetSubMenu(menu, 0);
    // EnableMenuItem returns the state before the call: enabled here, greyed when it is switched
    // back below, and -1 for position 9, which does not exist.
    EXPECT_EQ(EnableMenuItem(file, 0, MF_BYPOSITION | MF_GRAYED), UINT(MF_ENABLED));
    EXPECT_EQ(GetMenuState(file, 0, MF_BYPOSITION) & MF_GRAYED, UINT(MF_GRAYED));
    g_got.clear();
    ASSERT_TRUE(plat::test::MenuItemRect(hwnd, 0, -1, &bar));
    ASSERT_TRUE(plat::test::MenuItemRect(hwnd, 0, 0, &item));
    click(bar);
    click(item);
    plat::test::InjectButton(hwnd, 1, true, 700, 500);
    plat::test::InjectButton(hwnd, 1, false, 700, 500);
    Pump();
    EXPECT_EQ(Of(WM_ENTERMENULOOP).size(), 1u);
    EXPECT_TRUE(Of(WM_COMMAND).empty());
    EXPECT_EQ(EnableMenuItem(file, 0, MF_BYPOSITION | MF_ENABLED), UINT(MF_GRAYED));
    EXPECT_EQ(EnableMenuItem(file, 9, MF_BYPOSITION | MF_ENABLED), UINT(-1));
    // Detach first: DestroyWindow in TearDown frees a menu that is still attached, and this one is
    // freed by DestroyMenu.
    SetMenu(hwnd, nullptr);
    DestroyMenu(menu);
}

TEST_F(Input, ScriptedMessageBoxesAnswerAndRecord) {
    plat::test::ScriptedMessageBoxes boxes;
    // Queues a single reply, which the first box uses up. The other three fall back to their
    // default: the second button, No, then the first, Yes, then OK.
    boxes.Answer(IDNO);
    EXPECT_EQ(MessageBoxA(hwnd, "本当に終了しますか？", "t", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
    // Out of answers: the default button.
    EXPECT_EQ(MessageBoxA(nullptr, "x", "t", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "x", "t", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "x", "t", MB_OK), IDOK);
    ASSERT_EQ(boxes.calls().size(), 4u);
    EXPECT_EQ(boxes.calls()[0].owner, hwnd);
    EXPECT_EQ(boxes.calls()[0].text, "本当に終了しますか？");
}

TEST_F(Input, PaintingFillsWithTheBlackStockBrush) {
    HDC dc = GetDC(hwnd);
    ASSERT_NE(dc, nullptr);
    RECT all{0, 0, 800, 600};
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(FillRect(dc, &all, white), 1);
    ReleaseDC(hwnd, dc);
    InvalidateRect(hwnd, nullptr, TRUE);
    PAINTSTRUCT ps;
    // BeginPaint has WM_ERASEBKGND sent through Proc to DefWindowProcA, which fills with the class
    // brush. fErase would be set only if the background still needed erasing. The call also
    // validates the window, hence no WM_PAINT at the end.
    dc = BeginPaint(hwnd, &ps);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(ps.rcPaint.right, 800);
    EXPECT_FALSE(ps.fErase);  // the class brush erased it
    RECT part{10, 10, 20, 20};
    FillRect(dc, &part, white);
    EndPaint(hwnd, &ps);
    // Nothing left to paint.
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, hwnd, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST(Desktop, MetricsAndTheInformationContextReadTheDesktop) {
    // Fixes the desktop at a known size and depth so the numbers below hold on any machine;
    // ClearDesktop has to follow so that later tests do not inherit it.
    plat::test::SetDesktop(800, 600, 8);
    int w = 0, h = 0, bpp = 0;
    GetScreenWidth(&w);
    GetScreenHeight(&h);
    GetScreenBpp(&bpp);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(bpp, 8);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 20);
    RECT r{0, 0, 1000, 700};
    CenterRect(&r);
    // (800 - 1000) / 2 = -100 and (600 - 700) / 2 = -50. The size is kept and nothing is clamped
    // to the screen, so right is -100 + 1000 = 900.
    EXPECT_EQ(r.left, -100);
    EXPECT_EQ(r.top, -50);
    EXPECT_EQ(r.right, 900);
    RECT odd{0, 0, 801, 601};
    CenterRect(&odd);
    // (800 - 801) / 2 is -0.5 and has to become -1; C++ integer division would cut it to 0.
    EXPECT_EQ(odd.left, -1);  // halves round towards minus infinity
    EXPECT_EQ(odd.top, -1);
    plat::test::ClearDesktop();
    EXPECT_EQ(CreateICA("Printer", nullptr, nullptr, nullptr), nullptr);
}

TEST(Desktop, TheInputContextIsDetachedAndGivenBack) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ImeTestWindow";
    RegisterClassExA(&wc);
    HWND h = CreateWindowExA(0, "ImeTestWindow", "ime", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    // ImmAssociateContext returns the context it replaces, so it serves as the probe in this test.
    // Each probe also changes the association, which is why own is put back before SetImeMode
    // runs.
    HIMC own = ImmAssociateContext(h, nullptr);
    EXPECT_NE(own, nullptr);
    ImmAssociateContext(h, own);
    SetImeMode(h, 0);
    SetImeMode(h, 0);  // a second detach keeps the first saved context
    EXPECT_EQ(ImmAssociateContext(h, nullptr), nullptr);
    SetImeMode(h, 1);
    // Gets own back only if the second detach did not overwrite the saved context with null.
    EXPECT_EQ(ImmAssociateContext(h, nullptr), own);
    DestroyWindow(h);
}

TEST_F(Input, AScaledPictureMapsTheMouseBackToClientCoordinates) {
    HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(IDR_MENU));
    SetMenu(hwnd, menu);
    // As a full-screen device places the picture: scaled, letterboxed, the menu over its top.
    plat::ClientPlacement place{100, 50, 400, 300, true};
    plat::SetClientPlacement(hwnd, &place);
    plat::test::InjectMoveAt(hwnd, 300, 200);
    plat::test::InjectMoveAt(hwnd, 0, 599);  // outside the picture: its nearest edge
    Pump();
    std::vector<MSG> moves = Of(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 2u);
    // (300 - 100) * 2 = 400 and (200 - 50) * 2 = 300. The second move gives -200 and 1098, which
    // are limited to 0 and 599, the edges of the client area.
    EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 400);
    EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), 300);
    EXPECT_EQ(GET_X_LPARAM(moves[1].lParam), 0);
    EXPECT_EQ(GET_Y_LPARAM(moves[1].lParam), 599);
    // The top rows of the picture hold the menu bar; a letter picks an item of its menu.
    RECT bar;
    ASSERT_TRUE(plat::test::MenuItemRect(hwnd, 0, -1, &bar));
    // The bar starts at the corner of the picture, not above it, and MenuItemRect reports it in
    // window coordinates.
    EXPECT_EQ(bar.top, 50);
    EXPECT_EQ(bar.left, 100);
    plat::test::InjectButtonAt(hwnd, 1, true, bar.left + 5, bar.top + 5);
    plat::test::InjectButtonAt(hwnd, 1, false, bar.left + 5, bar.top + 5);
    // Queued behind the click, so it meets the open menu and acts as a menu letter, without Alt.
    plat::test::InjectKey(hwnd, 'X', true);
    Pump();
    EXPECT_EQ(Of(WM_ENTERMENULOOP).size(), 1u);
    std::vector<MSG> cmds = Of(WM_COMMAND);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(LOWORD(cmds[0].wParam), ID_EXIT);
    plat::SetClientPlacement(hwnd, nullptr);
    SetMenu(hwnd, nullptr);
    DestroyMenu(menu);
}
