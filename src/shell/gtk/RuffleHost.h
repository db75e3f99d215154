// The Flash host on Linux: a WebKitGTK web view running the Ruffle web player.
// The view shows our host page, fed (with Ruffle's own files, embedded in the
// program as GResources) through the "quarlen://" scheme, which also serves
// the movie's folder and nothing else. Ruffle loads the movie from there with
// the movie's query as its root variables and the folder as the base of its
// relative URLs, as the Flash Player does with a local file.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "SchemeFiles.h"
#include "ShellInterfaces.h"

namespace quarlen {

class TRuffleFlashHost : public TFlashHost {
  public:
    TRuffleFlashHost();
    ~TRuffleFlashHost() override;
    TRuffleFlashHost(const TRuffleFlashHost&) = delete;
    TRuffleFlashHost& operator=(const TRuffleFlashHost&) = delete;

    GtkWidget* Widget() const { return GTK_WIDGET(FView); }
    // Raised when the movie calls fscommand("quit").
    std::function<void()> OnQuit;

    void SetMovie(const std::string& address) override;
    void Play() override;
    void SetBounds(int left, int top, int width, int height) override;
    void Hide() override;
    void Show() override;
    void SetFocus() override;

  private:
    static void HandleSchemeRequest(WebKitURISchemeRequest* request, gpointer self);
    static void HandleScriptMessage(WebKitUserContentManager* manager,
                                    WebKitJavascriptResult* result, gpointer self);
    static gboolean HandleDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer self);
    static void HandleWebProcessTerminated(WebKitWebView* view,
                                           WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean HandleStartStalled(gpointer self);
    static gboolean HandleRestart(gpointer self);

    WebKitWebView* NewView();
    void DropView(WebKitWebView* view);
    void RestartInNewView();
    void ServeRequest(WebKitURISchemeRequest* request);
    void OnPageMessage(JSCValue* message);
    void LoadHostPage();
    void StartMovie();
    void RunScript(const std::string& script);
    void StopStallWatch();

    WebKitWebContext* FContext = nullptr;
    WebKitWebView* FView = nullptr;  // one reference of our own
    TMovieAddress FMovie;
    bool FHasMovie = false;
    bool FPageReady = false;
    bool FPlayRequested = false;
    int FRestarts = 0;  // of the web process
    guint FRestartSource = 0;
    guint FStallWatch = 0;  // from the movie's start until Ruffle has made its player
};

}  // namespace quarlen
