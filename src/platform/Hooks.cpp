/*
 * Holds the program's one set of user-interface hooks, a static made on first use, and gives a
 * default answer wherever a hook is not installed.
 */
#include "Hooks.h"

#include <chrono>
#include <thread>

namespace quarlen {

UserInterfaceHooks& Hooks() {
    static UserInterfaceHooks hooks;
    return hooks;
}

int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
    if (Hooks().messageBox) return Hooks().messageBox(text, caption, flags);
    // The low four bits pick the buttons: MB_YESNO | MB_DEFBUTTON2 answers IDNO, and MB_OK answers
    // IDOK.
    const uint32_t buttons = flags & 0x0F;
    const bool second = (flags & MB_DEFBUTTON2) != 0;
    switch (buttons) {
        case MB_OKCANCEL:
            return second ? IDCANCEL : IDOK;
        case MB_YESNO:
        case MB_YESNOCANCEL:
            return second ? IDNO : IDYES;
        default:
            return IDOK;
    }
}

bool ProcessMessages() {
    return Hooks().processMessages ? Hooks().processMessages() : true;
}

void SleepMilliseconds(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace quarlen
