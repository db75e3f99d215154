// The Windows application object for the program block: COM for the main
// thread (a single-threaded apartment, as the ActiveX needs), the main window
// with its Flash host, the window's message box and a message pump as the
// platform's hooks, and the thread's message loop.
#pragma once

#include <string>

#include "Application.h"
#include "OleFlashHost.h"
#include "Win32MainWindow.h"

namespace quarlen {

class TWin32Application : public TApplicationBackend {
  public:
    // flashClassId: the class of the control the host creates.
    explicit TWin32Application(std::wstring flashClassId);
    ~TWin32Application() override;
    TWin32Application(const TWin32Application&) = delete;
    TWin32Application& operator=(const TWin32Application&) = delete;

    void Initialize() override;
    void SetTitle(const std::string& title) override { FTitle = title; }
    TMainWindow& MainWindow() override { return FWindow; }
    TFlashHost& FlashHost() override { return FHost; }
    void SetFormEvents(std::function<void()> onResize, std::function<void()> onClose) override;
    void ShowMainWindow() override;
    void Run() override;
    int MessageBox(const std::string& text, const std::string& title, uint32_t flags) override;

  private:
    bool ProcessMessages();

    TOleFlashHost FHost;
    TWin32MainWindow FWindow;
    std::string FTitle;
    bool FComReady = false;
};

}  // namespace quarlen
