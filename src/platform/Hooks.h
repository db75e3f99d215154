// User interaction as hooks that the running program installs: the player
// installs its window toolkit's, a console tool its own or none. With no hook
// a message box answers with its default button, a dialog counts as
// cancelled and the message pump does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quarlen {

// Message box flags and answers, with the values the original system used.
// Where <windows.h> is included (the Windows back end), its own macros of
// the same names and values stand in for these.
#ifndef MB_OK
constexpr uint32_t MB_OK = 0x00;
constexpr uint32_t MB_OKCANCEL = 0x01;
constexpr uint32_t MB_YESNOCANCEL = 0x03;
constexpr uint32_t MB_YESNO = 0x04;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
#endif

struct UserInterfaceHooks {
    // Shows a message box and returns the button chosen (IDOK ...).
    std::function<int(const std::string& text, const std::string& caption, uint32_t flags)>
        messageBox;
    // Runs every message waiting in the thread's queue. Returns false when a
    // quit request was seen (it stays pending for the main loop).
    std::function<bool()> processMessages;
    // File-open dialog: true with the chosen file, false when cancelled.
    std::function<bool(const std::string& title, const std::string& filter,
                       const std::string& initialDir, std::string& fileName)>
        openFileDialog;
    // Folder dialog: true with the chosen folder, false when cancelled.
    std::function<bool(const std::string& initialDir, std::string& folder)> selectFolderDialog;
};

// The hooks in force; a program sets them up once at start.
UserInterfaceHooks& Hooks();

// Default answer of a message box without a hook: the default button.
int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t flags);
bool ProcessMessages();
void SleepMilliseconds(uint32_t milliseconds);

}  // namespace quarlen
