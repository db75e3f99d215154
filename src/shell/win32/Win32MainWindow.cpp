/*
 * Creates the top-level window with a shared class and routes its messages to the object: the
 * object's address goes into GWLP_USERDATA, and WindowProc passes each message on to Handle. Close
 * runs the form's close handler and OnDestroying, then destroys the window. WM_DESTROY marks the
 * window closed and posts the quit message that ends the application's loop.
 */
#include "Win32MainWindow.h"

#include "Hooks.h"
#include "SysUtils.h"
#include "WideText.h"

namespace quarlen {

namespace {

constexpr wchar_t kWindowClass[] = L"TMainForm";

// The designed window: position and outer size before it is maximized.
constexpr int kDesignLeft = 194;
constexpr int kDesignTop = 168;
constexpr int kDesignWidth = 696;
constexpr int kDesignHeight = 480;

// The class is registered once per process; a failure shows up as CreateWindowExW returning
// nullptr.
void RegisterWindowClass() {
    static const bool registered = [] {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = DefWindowProcW;  // replaced per window
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);  // clBtnFace
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
}

}  // namespace

int RunMessageBox(HWND owner, const std::string& text, const std::string& title, uint32_t flags) {
    return MessageBoxW(owner, Widen(text).c_str(), Widen(title).c_str(), flags);
}

TWin32MainWindow::TWin32MainWindow() {
    RegisterWindowClass();
    FWindow = CreateWindowExW(0, kWindowClass, L"Quarlen", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                              kDesignLeft, kDesignTop, kDesignWidth, kDesignHeight, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    if (FWindow == nullptr) throw Exception("Cannot create the main window");
    // The object's address is stored before the procedure is swapped, so WindowProc finds it from
    // the first message on; messages sent during CreateWindowExW went to DefWindowProcW.
    SetWindowLongPtrW(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(FWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowProc));
}

TWin32MainWindow::~TWin32MainWindow() {
    if (FWindow != nullptr) {
        // DefWindowProcW is restored first, which keeps the messages sent during DestroyWindow
        // away from an object that is being destructed.
        SetWindowLongPtrW(FWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
        DestroyWindow(FWindow);
    }
}

LRESULT CALLBACK TWin32MainWindow::WindowProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    auto* self = reinterpret_cast<TWin32MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT TWin32MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE:
            // A minimized window keeps its host as it was.
            if (wParam != SIZE_MINIMIZED && OnResize) OnResize();
            return 0;
        case WM_CLOSE:
            // WM_CLOSE goes through Close so that the handlers run before destruction;
            // DefWindowProcW would destroy the window at once.
            Close();
            return 0;
        case WM_DESTROY:
            // FWindow is cleared here, so Close and the accessors treat the window as gone, and
            // the quit message ends Run.
            FWindow = nullptr;
            FClosed = true;
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(FWindow, message, wParam, lParam);
    }
}

std::string TWin32MainWindow::Caption() const {
    if (FWindow == nullptr) return {};
    // The buffer holds one extra character for the terminator and is then cut to what was copied:
    // a 7-character caption gives a buffer of 8 and got equal to 7.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(FWindow)) + 1, L'\0');
    const int got = GetWindowTextW(FWindow, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return Narrow(text);
}

void TWin32MainWindow::SetCaption(const std::string& caption) {
    if (FWindow != nullptr) SetWindowTextW(FWindow, Widen(caption).c_str());
}

void TWin32MainWindow::Maximize() {
    if (FWindow != nullptr) ShowWindow(FWindow, SW_MAXIMIZE);
}

void TWin32MainWindow::Close() {
    // FClosed is set before the handlers run, so a second Close, whether from a handler or later,
    // returns at once.
    if (FClosed || FWindow == nullptr) return;
    FClosed = true;
    if (OnClose) OnClose();
    if (OnDestroying) OnDestroying();
    // FWindow is checked again because a handler may already have destroyed the window, and its
    // WM_DESTROY clears FWindow.
    if (FWindow != nullptr) DestroyWindow(FWindow);
}

int TWin32MainWindow::MessageBox(const std::string& text, const std::string& title,
                                 uint32_t flags) {
    return RunMessageBox(FWindow, text, title, flags);
}

// Without a window the rectangle stays zero, so both sizes come out as 0.
int TWin32MainWindow::PanelWidth() const {
    RECT client = {};
    if (FWindow != nullptr) GetClientRect(FWindow, &client);
    return client.right - client.left;
}

int TWin32MainWindow::PanelHeight() const {
    RECT client = {};
    if (FWindow != nullptr) GetClientRect(FWindow, &client);
    return client.bottom - client.top;
}

}  // namespace quarlen
