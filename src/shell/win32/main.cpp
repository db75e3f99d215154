// The player's entry point on Windows: a GUI program whose main window hosts
// the Flash Player ActiveX control.
#include "SystemApi.h"

#include <cstdlib>
#include <exception>
#include <string>

#include "Application.h"
#include "MainFrm.h"
#include "WideText.h"
#include "Win32Application.h"

namespace {

// The control's class. The test build takes another one from the
// environment, so that the tests can host a control of their own; the
// shipped player always hosts the Flash Player.
std::wstring FlashClassId() {
#ifdef QUARLEN_TEST_FLASH_CLASS
    if (const wchar_t* testClass = _wgetenv(L"QUARLEN_TEST_FLASH_CLASS"))
        if (*testClass != L'\0') return testClass;
#endif
    return quarlen::kFlashPlayerClassId;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    try {
        quarlen::TWin32Application app(FlashClassId());
        return quarlen::RunApplication(app);
    } catch (const std::exception& e) {
        quarlen::RunMessageBox(nullptr, quarlen::ExceptionBoxText(e.what()),
                               quarlen::kApplicationTitle, MB_OK | MB_ICONERROR);
        return 1;
    }
}
