// The player's entry point on Linux: GTK 3 with a WebKitGTK web view running
// Ruffle as the Flash host.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "Application.h"
#include "GtkApplication.h"
#include "StartupTrace.h"
#include "UserFolders.h"

namespace {

// The web process's media framework (GStreamer, for the movie's sound)
// keeps a registry of its plug-ins, which takes seconds to build, in the
// user's cache folder. It goes into the player's own private folder
// instead, the only place where the player keeps anything, and stays there
// for the next start. A setting the user made stays.
void KeepMediaRegistryInOurFolder() {
    try {
        const std::string registry = quarlen::UserTempFolder() + "gstreamer-registry.bin";
        setenv("GST_REGISTRY", registry.c_str(), 0);
    } catch (const std::exception&) {
        // No private folder: the launch reports that.
    }
}

}  // namespace

int main(int argc, char** argv) {
    quarlen::TraceStartup("main");
    // JavaScriptCore's optimizing tier takes seconds over Ruffle's
    // WebAssembly at start and gains little for a movie; the web process
    // inherits this. A setting the user made stays.
    setenv("JSC_useOMGJIT", "false", 0);
    KeepMediaRegistryInOurFolder();
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "quarlen: cannot open the display\n");
        return 1;
    }
    quarlen::TGtkApplication app;
    return quarlen::RunApplication(app);
}
