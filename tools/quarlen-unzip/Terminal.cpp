/*
 * Reads answers from the terminal itself rather than stdin, so prompts still work when input or
 * output is redirected. AskTerminal writes a question and reads one line, with echo off for
 * passwords, through the Windows console or the Unix /dev/tty. ProgressBar draws a percentage bar
 * on stderr and remembers the last percentage drawn, so a repeated value draws nothing. Clear
 * wipes the bar, and the destructor calls it.
 */
#include "Terminal.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <cstdio>

namespace quarlen::tool {

#ifdef _WIN32

// The console's own input and output, whatever stdin and stdout are.
bool AskTerminal(const std::string& question, std::string& answer, bool echo) {
    const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD saved = 0;
    const bool haveMode = GetConsoleMode(in, &saved) != 0;
    // Echo is switched off only when the current mode could be read, so it can be restored
    // afterwards.
    if (!echo && haveMode) SetConsoleMode(in, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    DWORD done = 0;
    if (out != INVALID_HANDLE_VALUE)
        WriteConsoleA(out, question.data(), static_cast<DWORD>(question.size()), &done, nullptr);
    // Wide characters read, UTF-8 kept: the text of every string here.
    std::wstring line;
    wchar_t c;
    bool gotLine = false;
    // Reads one wide character at a time until a newline. End of input or a failed read stops the
    // loop without setting gotLine.
    while (ReadConsoleW(in, &c, 1, &done, nullptr) && done == 1) {
        if (c == L'\n') {
            gotLine = true;
            break;
        }
        if (c != L'\r') line += c;
    }
    if (!echo && haveMode) {
        SetConsoleMode(in, saved);
        // With echo off, the user's Enter is not shown, so a newline is written to move past the
        // prompt.
        if (out != INVALID_HANDLE_VALUE) WriteConsoleA(out, "\n", 1, &done, nullptr);
    }
    // The first conversion call only measures the UTF-8 length; the second writes into the string
    // sized to it.
    answer.assign(
        static_cast<size_t>(WideCharToMultiByte(
            CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), answer.data(),
                        static_cast<int>(answer.size()), nullptr, nullptr);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    CloseHandle(in);
    // An unterminated line still counts if it has text; only an empty read with no newline means
    // no answer.
    return gotLine || !answer.empty();
}

#else

bool AskTerminal(const std::string& question, std::string& answer, bool echo) {
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct termios saved {};
    const bool haveTermios = ::tcgetattr(fd, &saved) == 0;
    if (!echo && haveTermios) {
        struct termios quiet = saved;
        // TCSAFLUSH also discards input typed before the prompt, both when echo goes off and when
        // it comes back.
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    [[maybe_unused]] ssize_t written = ::write(fd, question.data(), question.size());
    answer.clear();
    char c;
    bool gotLine = false;
    while (::read(fd, &c, 1) == 1) {
        if (c == '\n') {
            gotLine = true;
            break;
        }
        answer += c;
    }
    if (!echo && haveTermios) {
        ::tcsetattr(fd, TCSAFLUSH, &saved);
        written = ::write(fd, "\n", 1);
    }
    ::close(fd);
    return gotLine || !answer.empty();
}

#endif

// When stderr is not a terminal the bar is disabled, so redirected output gets no carriage-return
// lines.
ProgressBar::ProgressBar(bool enabled) : FEnabled(enabled && isatty(fileno(stderr))) {}

ProgressBar::~ProgressBar() {
    Clear();
}

void ProgressBar::Show(int percent) {
    // FShown starts at -1, so the first call always draws.
    if (!FEnabled || percent == FShown) return;
    FShown = percent;
    constexpr int kWidth = 40;
    // For example, 55% gives 55 * 40 / 100 = 22 '#' characters, followed by 18 blanks.
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################",
                 kWidth - filled, "", percent);
    std::fflush(stderr);
}

void ProgressBar::Clear() {
    if (!FEnabled || FShown < 0) return;
    // 48 blanks cover the 47 columns a bar takes: 1 for "[", 40 for the bar, then 1 for "]", 1
    // space, 3 digits and 1 for "%".
    std::fprintf(stderr, "\r%*s\r", 48, "");
    std::fflush(stderr);
    // Resetting FShown makes a second Clear do nothing and makes the next Show draw again.
    FShown = -1;
}

}  // namespace quarlen::tool
