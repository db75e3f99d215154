/*
 * Implements TMainWindow on a GTK top-level window, plus the modal message boxes the program
 * shares. The window records whether it is mapped and maximized so ShownMaximized can end the wait
 * while it first appears. It records each new client size and defers OnResize to an idle callback.
 * Both the window manager's close and Close take one path that runs OnClose once. RunMessageBox
 * builds each dialog from MB_ flags and registers it so EndMessageBoxes can answer every open box.
 */
#include "GtkMainWindow.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <vector>

#include "Hooks.h"
#include "StartupTrace.h"

namespace quarlen {

namespace {

// The designed window: position and client size before it is maximized.
constexpr int kDesignLeft = 194;
constexpr int kDesignTop = 168;
constexpr int kDesignClientWidth = 688;
constexpr int kDesignClientHeight = 453;

// The icon of a message box; GTK 3's own message dialog no longer shows one.
const char* IconNameOf(uint32_t flags) {
    // The icon choice sits in the bits masked by 0xF0 and the button set in those masked by 0x0F
    // below, so the two read independently; any other icon value gives no icon.
    switch (flags & 0xF0) {
        case MB_ICONERROR:
            return "dialog-error";
        case MB_ICONQUESTION:
            return "dialog-question";
        case MB_ICONWARNING:
            return "dialog-warning";
        case MB_ICONINFORMATION:
            return "dialog-information";
        default:
            return nullptr;
    }
}

// Whether a window manager is there to carry out a maximize request.
bool WindowManagerMaximizes(GtkWidget* window) {
#ifdef GDK_WINDOWING_X11
    // On X11 the window manager is asked whether it advertises the maximized-vertical state; other
    // GDK back ends, and builds without X11, are assumed to maximize.
    GdkScreen* screen = gtk_widget_get_screen(window);
    if (GDK_IS_X11_SCREEN(screen))
        return gdk_x11_screen_supports_net_wm_hint(
            screen, gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT"));
#endif
    (void)window;
    return true;
}

// The message boxes running now, innermost last.
std::vector<GtkDialog*>& RunningBoxes() {
    static std::vector<GtkDialog*> boxes;
    return boxes;
}

}  // namespace

void EndMessageBoxes() {
    // Each box gets the delete-event response, which RunMessageBox turns into its Cancel or last
    // button, as if the user had closed it.
    for (GtkDialog* box : RunningBoxes()) gtk_dialog_response(box, GTK_RESPONSE_DELETE_EVENT);
}

int RunMessageBox(GtkWindow* parent, const std::string& text, const std::string& title,
                  uint32_t flags) {
    GtkWidget* dialog = gtk_dialog_new();
    // GTK shows only valid UTF-8; a stray byte must not blank the message.
    char* validTitle = g_utf8_make_valid(title.c_str(), static_cast<gssize>(title.size()));
    gtk_window_set_title(GTK_WINDOW(dialog), validTitle);
    g_free(validTitle);
    // parent may be null for the application-level box, which is then centred on the screen rather
    // than on the window.
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_position(GTK_WINDOW(dialog),
                            parent != nullptr ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(row), 12);
    if (const char* icon = IconNameOf(flags))
        gtk_box_pack_start(GTK_BOX(row), gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG),
                           FALSE, FALSE, 0);
    char* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    GtkWidget* label = gtk_label_new(valid);
    g_free(valid);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), row);
    gtk_widget_show_all(row);

    struct TButton {
        const char* Label;
        int Answer;
    };
    static const TButton kOk[] = {{"_OK", IDOK}};
    static const TButton kOkCancel[] = {{"_OK", IDOK}, {"_Cancel", IDCANCEL}};
    static const TButton kYesNo[] = {{"_Yes", IDYES}, {"_No", IDNO}};
    static const TButton kYesNoCancel[] = {{"_Yes", IDYES}, {"_No", IDNO}, {"_Cancel", IDCANCEL}};
    const TButton* buttons = kOk;
    size_t count = 1;
    // Any other button code, MB_OK included, gets the single OK button.
    switch (flags & 0x0F) {
        case MB_OKCANCEL:
            buttons = kOkCancel, count = 2;
            break;
        case MB_YESNO:
            buttons = kYesNo, count = 2;
            break;
        case MB_YESNOCANCEL:
            buttons = kYesNoCancel, count = 3;
            break;
        default:
            break;
    }
    for (size_t i = 0; i < count; ++i)
        gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].Label, buttons[i].Answer);
    // Example: MB_YESNO | MB_DEFBUTTON2 makes No the default; with one button the flag is ignored.
    const size_t preferred = (flags & MB_DEFBUTTON2) != 0 && count > 1 ? 1 : 0;
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons[preferred].Answer);

    RunningBoxes().push_back(GTK_DIALOG(dialog));
    // gtk_dialog_run blocks in a nested main loop, so window events and signal sources keep
    // running until a button or EndMessageBoxes ends it.
    int answer = gtk_dialog_run(GTK_DIALOG(dialog));
    std::erase(RunningBoxes(), GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    if (answer < 0) {
        // Closed with Esc or by the window manager: Cancel where there is
        // one, otherwise the last button (OK, or No).
        answer = buttons[count - 1].Answer;
    }
    return answer;
}

// FWidth and FHeight start at the default size, so a first allocation of that size schedules no
// OnResize. The reference sunk below keeps the object alive past gtk_widget_destroy until the
// destructor's unref.
TGtkMainWindow::TGtkMainWindow(GtkWidget* content)
    : FWindow(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      FWidth(kDesignClientWidth),
      FHeight(kDesignClientHeight) {
    g_object_ref_sink(FWindow);
    gtk_window_set_title(GTK_WINDOW(FWindow), "Quarlen");
    gtk_window_set_default_size(GTK_WINDOW(FWindow), kDesignClientWidth, kDesignClientHeight);
    gtk_window_move(GTK_WINDOW(FWindow), kDesignLeft, kDesignTop);
    gtk_container_add(GTK_CONTAINER(FWindow), content);
    g_signal_connect(FWindow, "delete-event", G_CALLBACK(HandleDelete), this);
    g_signal_connect(FWindow, "map-event", G_CALLBACK(HandleMap), this);
    g_signal_connect(FWindow, "window-state-event", G_CALLBACK(HandleWindowState), this);
    g_signal_connect(FWindow, "size-allocate", G_CALLBACK(HandleSizeAllocate), this);
}

// Order matters: the pending idle resize is removed so RunResize never gets a freed object, and
// handlers are disconnected before destroy so no signal reaches this during teardown.
TGtkMainWindow::~TGtkMainWindow() {
    if (FResizeSource != 0) g_source_remove(FResizeSource);
    g_signal_handlers_disconnect_by_data(FWindow, this);
    gtk_widget_destroy(FWindow);
    g_object_unref(FWindow);
}

std::string TGtkMainWindow::Caption() const {
    return gtk_window_get_title(GTK_WINDOW(FWindow));
}

void TGtkMainWindow::SetCaption(const std::string& caption) {
    char* valid = g_utf8_make_valid(caption.c_str(), static_cast<gssize>(caption.size()));
    gtk_window_set_title(GTK_WINDOW(FWindow), valid);
    g_free(valid);
}

// The wait condition while the window first appears: without a window manager, Maximize has
// already sized the window by hand, so being mapped is enough.
bool TGtkMainWindow::ShownMaximized() const {
    return FMapped && (FMaximized || !WindowManagerMaximizes(FWindow));
}

void TGtkMainWindow::Maximize() {
    gtk_window_maximize(GTK_WINDOW(FWindow));
    if (WindowManagerMaximizes(FWindow)) return;
    // Nobody carries out the request: cover the monitor's work area ourselves.
    GdkDisplay* display = gtk_widget_get_display(FWindow);
    GdkWindow* gdkWindow = gtk_widget_get_window(FWindow);
    // The window's own monitor once it has a GDK window, otherwise the primary, otherwise the
    // first; with none found the window keeps its size.
    GdkMonitor* monitor = gdkWindow != nullptr
                              ? gdk_display_get_monitor_at_window(display, gdkWindow)
                              : gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    gtk_window_move(GTK_WINDOW(FWindow), area.x, area.y);
    gtk_window_resize(GTK_WINDOW(FWindow), area.width, area.height);
}

void TGtkMainWindow::Close() {
    // A second call does nothing, so OnClose runs once, whichever path calls Close.
    if (FClosed) return;
    FClosed = true;
    if (OnClose) OnClose();
    gtk_widget_hide(FWindow);
    // The launch runs before the main loop; then the loop is never entered.
    if (gtk_main_level() > 0) gtk_main_quit();
}

int TGtkMainWindow::MessageBox(const std::string& text, const std::string& title, uint32_t flags) {
    return RunMessageBox(GTK_WINDOW(FWindow), text, title, flags);
}

int TGtkMainWindow::PanelWidth() const {
    return FWidth;
}

int TGtkMainWindow::PanelHeight() const {
    return FHeight;
}

// The title bar's close button takes the same path as Close, so OnClose runs there too.
gboolean TGtkMainWindow::HandleDelete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<TGtkMainWindow*>(self)->Close();
    return TRUE;  // the window lives on, hidden, until the program ends
}

gboolean TGtkMainWindow::HandleMap(GtkWidget*, GdkEvent*, gpointer self) {
    TraceStartup("window-mapped");
    static_cast<TGtkMainWindow*>(self)->FMapped = true;
    return FALSE;
}

// Follows every state change, so un-maximizing sets FMaximized back to false.
gboolean TGtkMainWindow::HandleWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    static_cast<TGtkMainWindow*>(self)->FMaximized =
        (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    return FALSE;
}

void TGtkMainWindow::HandleSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self) {
    auto* window = static_cast<TGtkMainWindow*>(self);
    // Size-allocate fires repeatedly during layout. An unchanged size is ignored and changes are
    // coalesced into one idle callback, so three allocations before it runs give a single OnResize
    // that sees the last size.
    if (allocation->width == window->FWidth && allocation->height == window->FHeight) return;
    window->FWidth = allocation->width;
    window->FHeight = allocation->height;
    // Not from inside the layout pass: the handler hides and shows the host.
    if (window->FResizeSource == 0) window->FResizeSource = g_idle_add(RunResize, window);
}

gboolean TGtkMainWindow::RunResize(gpointer self) {
    auto* window = static_cast<TGtkMainWindow*>(self);
    // Cleared before OnResize, so a size change made inside the handler schedules a fresh
    // callback; nothing runs after Close.
    window->FResizeSource = 0;
    if (!window->FClosed && window->OnResize) window->OnResize();
    return G_SOURCE_REMOVE;
}

}  // namespace quarlen
