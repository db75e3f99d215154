#include "Terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace quarlen::tool {

bool AskTerminal(const std::string& question, std::string& answer, bool echo) {
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct termios saved {};
    const bool haveTermios = ::tcgetattr(fd, &saved) == 0;
    if (!echo && haveTermios) {
        struct termios quiet = saved;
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

ProgressBar::ProgressBar(bool enabled) : FEnabled(enabled && ::isatty(STDERR_FILENO)) {}

ProgressBar::~ProgressBar() {
    Clear();
}

void ProgressBar::Show(int percent) {
    if (!FEnabled || percent == FShown) return;
    FShown = percent;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################",
                 kWidth - filled, "", percent);
    std::fflush(stderr);
}

void ProgressBar::Clear() {
    if (!FEnabled || FShown < 0) return;
    std::fprintf(stderr, "\r%*s\r", 48, "");
    std::fflush(stderr);
    FShown = -1;
}

}  // namespace quarlen::tool
