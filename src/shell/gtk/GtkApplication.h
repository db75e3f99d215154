// The GTK 3 application object for the program block: it owns the main
// window and its Flash host, installs the toolkit's message box and message
// pump as the platform's hooks, and runs GTK's main loop.
#pragma once

#include <vector>

#include "Application.h"
#include "GtkMainWindow.h"
#include "RuffleHost.h"

namespace quarlen {

class TGtkApplication : public TApplicationBackend {
  public:
    TGtkApplication();
    ~TGtkApplication() override;
    TGtkApplication(const TGtkApplication&) = delete;
    TGtkApplication& operator=(const TGtkApplication&) = delete;

    void Initialize() override;
    void SetTitle(const std::string& title) override;
    TMainWindow& MainWindow() override { return FWindow; }
    TFlashHost& FlashHost() override { return FHost; }
    void SetFormEvents(std::function<void()> onResize, std::function<void()> onClose) override;
    void ShowMainWindow() override;
    void Run() override;
    int MessageBox(const std::string& text, const std::string& title, uint32_t flags) override;

  private:
    bool ProcessMessages();
    static gboolean HandleStopSignal(gpointer self);

    TRuffleFlashHost FHost;  // before the window, which holds its widget
    TGtkMainWindow FWindow;
    std::vector<guint> FSignalSources;
};

}  // namespace quarlen
