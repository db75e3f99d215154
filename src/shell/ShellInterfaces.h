// What the player's main-window logic needs of a window toolkit: a window
// (caption, state, close, message boxes, the size of its client panel) and a
// Flash host control that fills it. Each toolkit back end implements both;
// tests drive the logic with fakes.
#pragma once

#include <cstdint>
#include <string>

namespace quarlen {

// The Flash host control: plays a movie from a local path with a query part.
class TFlashHost {
  public:
    virtual ~TFlashHost() = default;
    // The movie address: the local path of main.swf followed by "?page=N".
    // Failures inside the setter are the control's own and never reach the
    // caller.
    virtual void SetMovie(const std::string& address) = 0;
    // Starts the movie; an error the player reports is raised as an
    // exception (quarlen::Exception).
    virtual void Play() = 0;
    virtual void SetBounds(int left, int top, int width, int height) = 0;
    virtual void Hide() = 0;
    virtual void Show() = 0;
    virtual void SetFocus() = 0;
};

// The main window.
class TMainWindow {
  public:
    virtual ~TMainWindow() = default;
    virtual std::string Caption() const = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void Maximize() = 0;
    // Asks the window to close (the close handler runs, then the
    // application ends).
    virtual void Close() = 0;
    // A message box owned by the window; flags and answers as in Hooks.h
    // (MB_ICONERROR ...).
    virtual int MessageBox(const std::string& text, const std::string& title, uint32_t flags) = 0;
    // The client panel's size.
    virtual int PanelWidth() const = 0;
    virtual int PanelHeight() const = 0;
};

}  // namespace quarlen
