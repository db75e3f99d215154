#include "RuffleHost.h"

#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "StartupTrace.h"

namespace quarlen {

namespace {

constexpr const char* kHostPageUrl = "quarlen://local/player/host.html";
constexpr const char* kResourcePrefix = "/org/quarlen/player/";
constexpr const char* kMessageChannel = "quarlen";
constexpr int kMaxRestarts = 3;
// Ruffle makes the movie's player in a few seconds even on a busy machine.
// Now and then, on a first start, it never finishes and the window stays
// black; the page's process is then started again, as after a crash.
constexpr guint kStartStallSeconds = 30;
// The Flash host's design setting: the movie never takes the whole screen.
constexpr bool kAllowFullscreen = false;

struct TUriDeleter {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};

void Respond(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, guint status,
             const char* contentType) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, contentType);
    // The type must also stand in the headers: WebAssembly's streaming
    // compile reads it from there.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", contentType);
    soup_message_headers_append(headers, "Content-Length", std::to_string(length).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void RespondNotFound(WebKitURISchemeRequest* request) {
    GInputStream* empty = g_memory_input_stream_new();
    Respond(request, empty, 0, 404, "text/plain");
    g_object_unref(empty);
}

gboolean DecideFullscreen(WebKitWebView*, gpointer) {
    return kAllowFullscreen ? FALSE : TRUE;  // TRUE: refused
}

gboolean RefuseContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                           gpointer) {
    return TRUE;
}

std::string StringProperty(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::string text;
    if (value != nullptr && jsc_value_is_string(value)) {
        char* chars = jsc_value_to_string(value);
        text = chars;
        g_free(chars);
    }
    if (value != nullptr) g_object_unref(value);
    return text;
}

}  // namespace

TRuffleFlashHost::TRuffleFlashHost() {
    // Ephemeral: cookies, caches and storage stay in memory, so the player
    // leaves nothing in the user's home folder.
    FContext = webkit_web_context_new_ephemeral();
    // Ruffle takes its locale from the page's languages; with none (LANG=C)
    // it fails on an invalid language tag.
    const char* const languages[] = {"en-US", nullptr};
    webkit_web_context_set_preferred_languages(FContext, languages);
    webkit_web_context_register_uri_scheme(FContext, kSchemeName, HandleSchemeRequest, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(FContext);
    webkit_security_manager_register_uri_scheme_as_secure(security, kSchemeName);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kSchemeName);

    FView = NewView();
    // The page loads (and Ruffle's script with it) while the publication unpacks.
    LoadHostPage();
}

WebKitWebView* TRuffleFlashHost::NewView() {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::quarlen", G_CALLBACK(HandleScriptMessage),
                     this);
    webkit_user_content_manager_register_script_message_handler(content, kMessageChannel);

    WebKitSettings* settings = webkit_settings_new();
    // The movie's sound starts without a click, as in the Flash Player.
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    webkit_settings_set_enable_webgl(settings, TRUE);
    // Without it the page offers no full-screen mode (Ruffle's menu leaves
    // the entry out); a request that comes anyway is refused below.
    webkit_settings_set_enable_fullscreen(settings, kAllowFullscreen);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, StartupTraceEnabled());

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", FContext,
                                              "user-content-manager", content, "settings", settings,
                                              nullptr));
    g_object_ref_sink(view);
    g_object_unref(content);
    g_object_unref(settings);

    g_signal_connect(view, "decide-policy", G_CALLBACK(HandleDecidePolicy), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(HandleWebProcessTerminated), this);
    // The movie has its own menu; the browser's (Back, Reload) has no place here.
    g_signal_connect(view, "context-menu", G_CALLBACK(RefuseContextMenu), nullptr);
    g_signal_connect(view, "enter-fullscreen", G_CALLBACK(DecideFullscreen), nullptr);
    return view;
}

void TRuffleFlashHost::DropView(WebKitWebView* view) {
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view), this);
    g_signal_handlers_disconnect_by_data(view, this);
    g_object_unref(view);
}

TRuffleFlashHost::~TRuffleFlashHost() {
    StopStallWatch();
    if (FRestartSource != 0) g_source_remove(FRestartSource);
    DropView(FView);
    g_object_unref(FContext);
}

void TRuffleFlashHost::SetMovie(const std::string& address) {
    // A failure here is the control's own business: the movie stays unset.
    FHasMovie = SplitMovieAddress(address, FMovie);
    if (!FHasMovie) std::fprintf(stderr, "quarlen: cannot play \"%s\"\n", address.c_str());
}

void TRuffleFlashHost::Play() {
    TraceStartup("play");
    if (!FHasMovie) return;
    FPlayRequested = true;
    if (FPageReady) StartMovie();
}

void TRuffleFlashHost::SetBounds(int, int, int, int) {
    // The view is the window's only child, so the toolkit already keeps it on
    // the whole client area, which is what the bounds always ask for.
}

void TRuffleFlashHost::Hide() {
    gtk_widget_hide(Widget());
}

void TRuffleFlashHost::Show() {
    gtk_widget_show(Widget());
}

void TRuffleFlashHost::SetFocus() {
    gtk_widget_grab_focus(Widget());
    if (FPageReady) RunScript("window.quarlenFocus && window.quarlenFocus();");
}

void TRuffleFlashHost::LoadHostPage() {
    FPageReady = false;
    webkit_web_view_load_uri(FView, kHostPageUrl);
}

void TRuffleFlashHost::StartMovie() {
    TraceStartup("movie-start");
    StopStallWatch();
    FStallWatch = g_timeout_add_seconds(kStartStallSeconds, HandleStartStalled, this);
    RunScript("quarlenPlay(" + JsStringLiteral(FMovie.Url) + ", " + JsStringLiteral(kMovieBaseUrl) +
              ", " + JsStringLiteral(FMovie.Parameters) + ");");
}

void TRuffleFlashHost::RunScript(const std::string& script) {
    webkit_web_view_evaluate_javascript(FView, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void TRuffleFlashHost::HandleSchemeRequest(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<TRuffleFlashHost*>(self)->ServeRequest(request);
}

void TRuffleFlashHost::ServeRequest(WebKitURISchemeRequest* request) {
    const std::unique_ptr<GUri, TUriDeleter> uri(g_uri_parse(
        webkit_uri_scheme_request_get_uri(request),
        static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), nullptr));
    TServedPath served;
    if (!uri || g_strcmp0(g_uri_get_host(uri.get()), kSchemeHost) != 0 ||
        !ParseServedPath(g_uri_get_path(uri.get()), served)) {
        RespondNotFound(request);
        return;
    }
    const std::string& name = served.Segments.back();
    if (served.Area == TServedArea::saPlayer) {
        const std::string resource = kResourcePrefix + name;
        GBytes* bytes =
            g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
        if (bytes == nullptr) {
            RespondNotFound(request);
            return;
        }
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        Respond(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)), 200,
                ContentTypeFor(name));
        g_object_unref(stream);
        g_bytes_unref(bytes);
        return;
    }
    const int fd = FHasMovie ? OpenBelowFolder(FMovie.Folder, served.Segments) : -1;
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0) ::close(fd);
        RespondNotFound(request);
        return;
    }
    GInputStream* stream = g_unix_input_stream_new(fd, TRUE);
    Respond(request, stream, static_cast<gint64>(info.st_size), 200, ContentTypeFor(name));
    g_object_unref(stream);
}

void TRuffleFlashHost::HandleScriptMessage(WebKitUserContentManager*,
                                           WebKitJavascriptResult* result, gpointer self) {
    static_cast<TRuffleFlashHost*>(self)->OnPageMessage(
        webkit_javascript_result_get_js_value(result));
}

void TRuffleFlashHost::OnPageMessage(JSCValue* message) {
    if (!jsc_value_is_object(message)) return;
    const std::string kind = StringProperty(message, "kind");
    if (kind == "ready") {
        TraceStartup("page-ready");
        FPageReady = true;
        // Ruffle's WebAssembly compiles in the meantime when the movie is not
        // there yet; when it is, the movie's own player does that at once.
        if (FPlayRequested)
            StartMovie();
        else
            RunScript("quarlenWarmUp();");
    } else if (kind == "loaded") {
        TraceStartup("movie-loaded");
        StopStallWatch();
    } else if (kind == "frame") {
        TraceStartup("first-frame");
    } else if (kind == "fscommand") {
        // Of the standalone player's commands only "quit" means something
        // to a window that always fills the screen.
        if (g_ascii_strcasecmp(StringProperty(message, "command").c_str(), "quit") == 0 && OnQuit)
            OnQuit();
    } else if (kind == "console") {
        if (StartupTraceEnabled())
            TraceStartup(("console: " + StringProperty(message, "text")).c_str());
    } else if (kind == "error") {
        StopStallWatch();
        std::fprintf(stderr, "quarlen: player: %s\n", StringProperty(message, "message").c_str());
    }
}

gboolean TRuffleFlashHost::HandleDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                              WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        g_strcmp0(target, kHostPageUrl) == 0)
        return FALSE;
    // The view stays on the player; web pages the movie opens go to the
    // desktop's browser.
    if (target != nullptr &&
        (g_str_has_prefix(target, "http:") || g_str_has_prefix(target, "https:") ||
         g_str_has_prefix(target, "mailto:"))) {
        GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
        gtk_show_uri_on_window(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, target,
                               GDK_CURRENT_TIME, nullptr);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void TRuffleFlashHost::StopStallWatch() {
    if (FStallWatch != 0) g_source_remove(FStallWatch);
    FStallWatch = 0;
}

gboolean TRuffleFlashHost::HandleStartStalled(gpointer self) {
    auto* host = static_cast<TRuffleFlashHost*>(self);
    host->FStallWatch = 0;
    TraceStartup("movie-stalled");
    std::fprintf(stderr, "quarlen: the web player did not start within %u s\n", kStartStallSeconds);
    // Reported as terminated below, which starts it again.
    webkit_web_view_terminate_web_process(host->FView);
    return G_SOURCE_REMOVE;
}

void TRuffleFlashHost::HandleWebProcessTerminated(WebKitWebView*,
                                                  WebKitWebProcessTerminationReason reason,
                                                  gpointer self) {
    // The page's process died (a crash or out of memory) or was stopped
    // above: start it again and play the movie from the start rather than
    // leave the window empty, but not for ever.
    auto* host = static_cast<TRuffleFlashHost*>(self);
    std::fprintf(stderr, "quarlen: the web player stopped (reason %d)\n", static_cast<int>(reason));
    host->StopStallWatch();
    if (++host->FRestarts <= kMaxRestarts && host->FRestartSource == 0)
        host->FRestartSource = g_idle_add(HandleRestart, host);
}

gboolean TRuffleFlashHost::HandleRestart(gpointer self) {
    static_cast<TRuffleFlashHost*>(self)->RestartInNewView();
    return G_SOURCE_REMOVE;
}

void TRuffleFlashHost::RestartInNewView() {
    FRestartSource = 0;
    // A view whose process died before it first drew stays blank whatever
    // it loads next: the page starts again in a new view in its place.
    WebKitWebView* old = FView;
    GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(old));
    const bool focused = gtk_widget_has_focus(GTK_WIDGET(old));
    FView = NewView();
    if (parent != nullptr) {
        gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(old));
        gtk_container_add(GTK_CONTAINER(parent), GTK_WIDGET(FView));
        if (gtk_widget_get_visible(GTK_WIDGET(old))) gtk_widget_show(GTK_WIDGET(FView));
        if (focused) gtk_widget_grab_focus(GTK_WIDGET(FView));
    }
    DropView(old);
    LoadHostPage();
}

}  // namespace quarlen
