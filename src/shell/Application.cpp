#include "Application.h"

#include "Hooks.h"
#include "MainFrm.h"

namespace quarlen {

namespace {

// Runs one handler; what escapes it goes to the default exception handler.
template <typename Handler>
void Guarded(TApplicationBackend& app, Handler&& handler) {
    try {
        handler();
    } catch (...) {
        HandleException(app, std::current_exception());
    }
}

}  // namespace

std::string ExceptionBoxText(const std::string& message) {
    if (!message.empty() && message.back() == '.') return message;
    return message + ".";
}

void HandleException(TApplicationBackend& app, std::exception_ptr error) {
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Unknown exception";
    }
    app.MessageBox(ExceptionBoxText(message), kApplicationTitle, MB_OK | MB_ICONERROR);
}

int RunApplication(TApplicationBackend& app) {
    app.Initialize();
    app.SetTitle(kApplicationTitle);
    TMainForm form(app.MainWindow(), app.FlashHost());
    app.SetFormEvents([&] { Guarded(app, [&] { form.FormResize(); }); },
                      [&] { Guarded(app, [&] { form.FormClose(); }); });
    Guarded(app, [&] { form.FormCreate(); });
    app.ShowMainWindow();
    Guarded(app, [&] { form.FormShow(); });
    app.Run();
    // The form goes before the back end's window: no event may reach it now.
    app.SetFormEvents(nullptr, nullptr);
    return 0;
}

}  // namespace quarlen
