/*
 * Sets how the reader names the parts of a multi-part set, judged from the archive name given, and
 * answers the reader's disk prompt on the terminal.
 */
#include "Parts.h"

#include <algorithm>
#include <cctype>

#include "Hooks.h"
#include "Terminal.h"

namespace quarlen::tool {

void ChoosePartNaming(TZipReader& reader, const std::string& archive) {
    const size_t dot = archive.rfind('.');
    const size_t slash = archive.rfind('/');
    // The name counts as numbered when the last path component has a dot followed by at least
    // three characters, all digits. "arch.003" qualifies; "arch.03" and "dir.001/arch" do not.
    const bool numbered =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
        archive.size() - dot > 3 &&
        std::all_of(archive.begin() + static_cast<std::ptrdiff_t>(dot) + 1, archive.end(),
                    [](unsigned char c) { return std::isdigit(c) != 0; });
    reader.BlockMode = numbered ? bmClassic : bmStandard;
}

int AskForDiskOnTerminal(const std::string& text) {
    std::string answer;
    if (!AskTerminal(text + " Press Enter to go on, or q to give up: ", answer, true))
        return IDCANCEL;
    // Anything but "q" or "Q", including an empty line, goes on.
    return answer == "q" || answer == "Q" ? IDCANCEL : IDOK;
}

}  // namespace quarlen::tool
