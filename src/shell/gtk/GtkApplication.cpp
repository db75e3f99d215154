#include "GtkApplication.h"

#include <glib-unix.h>

#include <csignal>

#include "Hooks.h"
#include "StartupTrace.h"

namespace quarlen {

namespace {

// How long the first show waits for the window manager to map the window.
constexpr guint kMapWaitMilliseconds = 5000;
// The longest one turn of the message pump may hold up the work that calls it.
constexpr gint64 kPumpBudgetMicroseconds = 100000;

}  // namespace

TGtkApplication::TGtkApplication() : FWindow(FHost.Widget()) {
    FHost.OnQuit = [this] { FWindow.Close(); };
}

TGtkApplication::~TGtkApplication() {
    for (const guint source : FSignalSources) g_source_remove(source);
    Hooks().messageBox = nullptr;
    Hooks().processMessages = nullptr;
}

void TGtkApplication::Initialize() {
    Hooks().messageBox = [this](const std::string& text, const std::string& caption,
                                uint32_t flags) {
        return FWindow.MessageBox(text, caption, flags);
    };
    Hooks().processMessages = [this] { return ProcessMessages(); };
    // Asked to stop (logging out, Ctrl+C, kill): close as the user would,
    // so that the publication's files go. The launch and the message boxes
    // let these through too.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        FSignalSources.push_back(g_unix_signal_add(signal, HandleStopSignal, this));
}

gboolean TGtkApplication::HandleStopSignal(gpointer self) {
    auto* app = static_cast<TGtkApplication*>(self);
    EndMessageBoxes();
    app->FWindow.Close();
    return G_SOURCE_CONTINUE;
}

void TGtkApplication::SetTitle(const std::string& title) {
    g_set_application_name(title.c_str());
}

void TGtkApplication::SetFormEvents(std::function<void()> onResize, std::function<void()> onClose) {
    FWindow.OnResize = std::move(onResize);
    FWindow.OnClose = std::move(onClose);
}

void TGtkApplication::ShowMainWindow() {
    // Maximized from its first appearance: the launch that follows keeps the
    // program busy for a while.
    FWindow.Maximize();
    gtk_widget_show_all(GTK_WIDGET(FWindow.Window()));
    // The launch runs right after this: let the window appear first.
    bool timedOut = false;
    const guint timer = g_timeout_add(
        kMapWaitMilliseconds,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut);
    while (!FWindow.ShownMaximized() && !FWindow.Closed() && !timedOut) gtk_main_iteration_do(TRUE);
    if (!timedOut) g_source_remove(timer);
    ProcessMessages();
    TraceStartup("launch-start");
}

void TGtkApplication::Run() {
    TraceStartup("launch-end");
    if (!FWindow.Closed()) gtk_main();
}

int TGtkApplication::MessageBox(const std::string& text, const std::string& title, uint32_t flags) {
    return RunMessageBox(nullptr, text, title, flags);
}

bool TGtkApplication::ProcessMessages() {
    const gint64 deadline = g_get_monotonic_time() + kPumpBudgetMicroseconds;
    while (gtk_events_pending() && g_get_monotonic_time() < deadline) gtk_main_iteration_do(FALSE);
    return !FWindow.Closed();
}

}  // namespace quarlen
