// The player's main window in GTK 3: a top-level window whose only child, and
// so whole client area, is the Flash host's widget. Size changes reach the
// logic after GTK has laid the window out (from an idle callback, where the
// handler may hide and show the host); closing runs the close handler once,
// hides the window and ends the main loop.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>

#include "ShellInterfaces.h"

namespace quarlen {

// A modal message box with the icon and buttons of flags (Hooks.h), owned by
// parent when one is given. Returns the button chosen (IDOK ...).
int RunMessageBox(GtkWindow* parent, const std::string& text, const std::string& title,
                  uint32_t flags);

// Ends every message box that is running, as if closed by the window
// manager (the program is asked to stop).
void EndMessageBoxes();

class TGtkMainWindow : public TMainWindow {
  public:
    explicit TGtkMainWindow(GtkWidget* content);
    ~TGtkMainWindow() override;
    TGtkMainWindow(const TGtkMainWindow&) = delete;
    TGtkMainWindow& operator=(const TGtkMainWindow&) = delete;

    GtkWindow* Window() const { return GTK_WINDOW(FWindow); }
    bool Mapped() const { return FMapped; }
    // Shown, and maximized where a window manager does that.
    bool ShownMaximized() const;
    bool Closed() const { return FClosed; }
    // The form's handlers; empty means none.
    std::function<void()> OnResize;
    std::function<void()> OnClose;

    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;
    void Maximize() override;
    void Close() override;
    int MessageBox(const std::string& text, const std::string& title, uint32_t flags) override;
    int PanelWidth() const override;
    int PanelHeight() const override;

  private:
    static gboolean HandleDelete(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean HandleMap(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean HandleWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
    static void HandleSizeAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
    static gboolean RunResize(gpointer self);

    GtkWidget* FWindow;  // one reference of our own
    int FWidth;          // the client area as last laid out
    int FHeight;
    guint FResizeSource = 0;
    bool FMapped = false;
    bool FMaximized = false;
    bool FClosed = false;
};

}  // namespace quarlen
