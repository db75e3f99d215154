// The program block: set the application title, create the main window's
// logic, show the window (which runs the launch) and run the message loop,
// with the application's default exception handler around every handler.
// A toolkit supplies the application object through TApplicationBackend.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "ShellInterfaces.h"

namespace quarlen {

class TApplicationBackend {
  public:
    virtual ~TApplicationBackend() = default;
    // Toolkit start-up (COM on Windows, the toolkit's own init elsewhere).
    virtual void Initialize() = 0;
    // The taskbar text and the title of the application's error boxes.
    virtual void SetTitle(const std::string& title) = 0;
    // The main window and its Flash host; they live as long as the back end.
    virtual TMainWindow& MainWindow() = 0;
    virtual TFlashHost& FlashHost() = 0;
    // The window's size changes and its closing are routed to these; the
    // back end calls them for every size change (including the maximize of
    // the first show) and once when the window closes.
    virtual void SetFormEvents(std::function<void()> onResize, std::function<void()> onClose) = 0;
    // Makes the main window visible.
    virtual void ShowMainWindow() = 0;
    // Runs the message loop until the main window has closed; returns at once
    // when it already has.
    virtual void Run() = 0;
    // The application's own message box (not owned by the main window).
    virtual int MessageBox(const std::string& text, const std::string& title, uint32_t flags) = 0;
};

// The text of the default exception handler's box: the message with a full
// stop appended when it does not already end in one.
std::string ExceptionBoxText(const std::string& message);

// The default exception handler: the exception's message in an error box
// titled with the application title; the program goes on.
void HandleException(TApplicationBackend& app, std::exception_ptr error);

// Runs the program block; returns the process exit code.
int RunApplication(TApplicationBackend& app);

}  // namespace quarlen
