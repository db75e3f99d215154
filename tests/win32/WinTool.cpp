// The end-to-end test's hands inside Wine: waits for the player's window and
// reports its caption, state and the colour at the centre of its client area;
// reads and dismisses a message box; asks a window to close.
//   quarlen-wintool window SECONDS        caption, "maximized" or "normal", centre colour
//   quarlen-wintool box SECONDS           title and text of a message box, then OK
//   quarlen-wintool close                 WM_CLOSE to the player's window
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr wchar_t kPlayerClass[] = L"TMainForm";

std::string Utf8(const std::wstring& wide) {
    char buffer[4096];
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, buffer, sizeof buffer, nullptr, nullptr);
    return size > 0 ? std::string(buffer) : std::string();
}

std::wstring TextOf(HWND window) {
    wchar_t text[1024] = L"";
    GetWindowTextW(window, text, 1024);
    return text;
}

template <typename Find>
HWND WaitFor(int seconds, Find find) {
    for (int waited = 0; waited < seconds * 10; ++waited) {
        if (HWND window = find()) return window;
        Sleep(100);
    }
    return nullptr;
}

int ReportWindow(int seconds) {
    const HWND window = WaitFor(seconds, [] { return FindWindowW(kPlayerClass, nullptr); });
    if (!window) return 2;
    Sleep(1500);  // the launch and the first paint
    RECT client;
    GetClientRect(window, &client);
    POINT centre = {(client.right - client.left) / 2, (client.bottom - client.top) / 2};
    ClientToScreen(window, &centre);
    const HDC screen = GetDC(nullptr);
    const COLORREF colour = GetPixel(screen, centre.x, centre.y);
    ReleaseDC(nullptr, screen);
    std::printf("%s\n%s\n%d %d %d\n%ld %ld\n", Utf8(TextOf(window)).c_str(),
                IsZoomed(window) ? "maximized" : "normal", GetRValue(colour), GetGValue(colour),
                GetBValue(colour), centre.x, centre.y);
    return 0;
}

BOOL CALLBACK CollectText(HWND child, LPARAM into) {
    wchar_t name[64];
    GetClassNameW(child, name, 64);
    if (_wcsicmp(name, L"Static") == 0) *reinterpret_cast<std::wstring*>(into) += TextOf(child);
    return TRUE;
}

int AnswerBox(int seconds) {
    // Found once it is shown: its controls are made by then.
    const HWND box = WaitFor(seconds, [] {
        const HWND found = FindWindowW(L"#32770", nullptr);
        return found && IsWindowVisible(found) ? found : nullptr;
    });
    if (!box) return 2;
    Sleep(500);
    std::wstring text;
    EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&text));
    std::printf("%s\n%s\n", Utf8(TextOf(box)).c_str(), Utf8(text).c_str());
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (command == "window") return ReportWindow(seconds);
    if (command == "box") return AnswerBox(seconds);
    if (command == "close") {
        const HWND window = FindWindowW(kPlayerClass, nullptr);
        return window && PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 2;
    }
    std::fprintf(stderr, "usage: quarlen-wintool window|box [SECONDS] | close\n");
    return 64;
}
