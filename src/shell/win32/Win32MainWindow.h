// The player's main window on Windows: a top-level window of the designed
// bounds whose client area the Flash host's child window fills. Size changes
// reach the form's resize handler; closing runs its close handler once and
// destroys the window, which ends the message loop.
#pragma once

#include "SystemApi.h"

#include <cstdint>
#include <functional>
#include <string>

#include "ShellInterfaces.h"

namespace quarlen {

// A modal message box with the icon and buttons of flags (Hooks.h), owned by
// owner when one is given; texts in UTF-8. Returns the button chosen.
int RunMessageBox(HWND owner, const std::string& text, const std::string& title, uint32_t flags);

class TWin32MainWindow : public TMainWindow {
  public:
    TWin32MainWindow();
    ~TWin32MainWindow() override;
    TWin32MainWindow(const TWin32MainWindow&) = delete;
    TWin32MainWindow& operator=(const TWin32MainWindow&) = delete;

    HWND Handle() const { return FWindow; }
    bool Closed() const { return FClosed; }
    // The form's handlers; empty means none.
    std::function<void()> OnResize;
    std::function<void()> OnClose;
    // Runs once the close handler is done, before the window goes: its child
    // windows still exist.
    std::function<void()> OnDestroying;

    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;
    void Maximize() override;
    void Close() override;
    int MessageBox(const std::string& text, const std::string& title, uint32_t flags) override;
    int PanelWidth() const override;
    int PanelHeight() const override;

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    HWND FWindow = nullptr;
    bool FClosed = false;
};

}  // namespace quarlen
