/*
 * Ties the platform pieces together. Initialize starts COM, points the shared hooks at this object
 * and creates the Flash host inside the main window. The destructor undoes these steps in reverse
 * order. The host is also destroyed from the window's OnDestroying; its Destroy tolerates being
 * called again.
 */
#include "Win32Application.h"

#include "Hooks.h"

namespace quarlen {

TWin32Application::TWin32Application(std::wstring flashClassId) : FHost(std::move(flashClassId)) {
    FWindow.OnDestroying = [this] { FHost.Destroy(); };
}

TWin32Application::~TWin32Application() {
    // The hooks capture this, so they are cleared before anything else is torn down.
    Hooks().messageBox = nullptr;
    Hooks().processMessages = nullptr;
    FHost.Destroy();  // the control goes while COM is still there
    if (FComReady) CoUninitialize();
}

void TWin32Application::Initialize() {
    const HRESULT result = CoInitialize(nullptr);
    // Any success, S_FALSE included, has to be paired with CoUninitialize, and a failure must not
    // be.
    FComReady = SUCCEEDED(result);
    Hooks().messageBox = [this](const std::string& text, const std::string& caption,
                                uint32_t flags) {
        return FWindow.MessageBox(text, caption, flags);
    };
    Hooks().processMessages = [this] { return ProcessMessages(); };
    FHost.Create(FWindow.Handle());
}

void TWin32Application::SetFormEvents(std::function<void()> onResize,
                                      std::function<void()> onClose) {
    FWindow.OnResize = std::move(onResize);
    FWindow.OnClose = std::move(onClose);
}

void TWin32Application::ShowMainWindow() {
    ShowWindow(FWindow.Handle(), SW_SHOWNORMAL);
    UpdateWindow(FWindow.Handle());
}

void TWin32Application::Run() {
    MSG message;
    // The loop stops once the window is closed, on WM_QUIT (GetMessageW returns 0) or on a
    // GetMessageW error (-1).
    while (!FWindow.Closed() && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

int TWin32Application::MessageBox(const std::string& text, const std::string& title,
                                  uint32_t flags) {
    return RunMessageBox(nullptr, text, title, flags | MB_TASKMODAL);
}

bool TWin32Application::ProcessMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The main loop ends on it: leave it for the loop.
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Returns true while the caller may go on working, and false once the window has closed.
    return !FWindow.Closed();
}

}  // namespace quarlen
