// The player's entry point on Linux: GTK 3 with a WebKitGTK web view running
// Ruffle as the Flash host.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "Application.h"
#include "GtkApplication.h"
#include "StartupTrace.h"

int main(int argc, char** argv) {
    quarlen::TraceStartup("main");
    // JavaScriptCore's optimizing tier takes seconds over Ruffle's
    // WebAssembly at start and gains little for a movie; the web process
    // inherits this. A setting the user made stays.
    setenv("JSC_useOMGJIT", "false", 0);
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "quarlen: cannot open the display\n");
        return 1;
    }
    quarlen::TGtkApplication app;
    return quarlen::RunApplication(app);
}
