// quarlen-pack: builds a player for a publication (the player's image, the
// publication as a ZIP archive, a ten-digit trailer) and takes the
// publication out of a player again.
#include <cstdio>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "Interrupt.h"
#include "Pack.h"
#include "SysUtils.h"
#include "UserFolders.h"

using namespace quarlen::pack;

namespace {

// Exit codes: 0 on success, 1 when packing or unpacking throws, and 2 for a command line that
// cannot be used.
constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

void PrintUsage() {
    std::printf(
        "usage: quarlen-pack [--player FILE] [--force] -o OUT PUBLICATION\n"
        "       quarlen-pack --unpack PLAYER DIR\n"
        "\n"
        "Builds OUT, a player that carries PUBLICATION (a folder or a ZIP file with\n"
        "main.swf at its root): the player program, the publication as a ZIP archive\n"
        "and a ten-digit trailer. A publication the player already carries is replaced.\n"
        "\n"
        "  --player FILE  the player program (default: quarlen beside quarlen-pack)\n"
        "  -o OUT         the player to write\n"
        "  --force        pack a main.swf that is not a Flash movie\n"
        "  --unpack       extract the publication of PLAYER into DIR (existing files\n"
        "                 are replaced)\n"
        "  -h, --help     show this help\n");
}

// The player program installed beside this tool.
std::string DefaultPlayer(const char* argv0) {
    // Prefers the running executable's own path and falls back to argv[0]. When that has no folder
    // part, for example "quarlen-pack", the bare name "quarlen" is used.
    std::string tool = quarlen::ExecutableFileName();
    if (tool.empty()) tool = argv0;
    const std::string folder = quarlen::ExtractFileDir(tool);
    return folder.empty() ? "quarlen" : quarlen::IncludeTrailingPathDelimiter(folder) + "quarlen";
}

struct Options {
    bool help = false;
    bool unpack = false;
    bool force = false;
    std::string player;
    std::string output;
    std::vector<std::string> operands;
};

// Each argument is examined once, so options may come before, between or after operands. On false,
// error holds a one-line reason for main to print.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument and advances i, so the value is never parsed as an option.
        // "-o -x" therefore sets the output to "-x".
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            into = argv[++i];
            return true;
        };
        if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "--unpack") {
            options.unpack = true;
        } else if (arg == "--force") {
            options.force = true;
        } else if (arg == "--player") {
            if (!value(options.player)) return false;
        } else if (arg == "-o") {
            if (!value(options.output)) return false;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else {
            options.operands.push_back(arg);
        }
    }
    // When parsing completes with --help given, the checks below are skipped and the help is
    // shown.
    if (options.help) return true;
    if (options.unpack) {
        // Unpacking takes exactly two operands, a player and a folder, and refuses any packing
        // option.
        if (options.operands.size() != 2 || !options.output.empty() || !options.player.empty() ||
            options.force) {
            error = "--unpack takes a player and a folder, and no other option";
            return false;
        }
    } else if (options.operands.size() != 1 || options.output.empty()) {
        error = "give -o OUT and one publication";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "quarlen-pack: %s (see --help)\n", error.c_str());
        return kExitUsage;
    }
    if (options.help) {
        PrintUsage();
        return kExitOk;
    }
    // Interrupts are caught only once work starts. The long loops' progress checks then throw
    // Interrupted.
    CatchInterrupts();
    try {
        if (options.unpack) {
            UnpackPlayer(options.operands[0], options.operands[1]);
        } else {
            // An explicit --player wins. Otherwise the player beside this tool is used.
            const std::string player =
                options.player.empty() ? DefaultPlayer(argv[0]) : options.player;
            PackPlayer(player, options.operands[0], options.output, options.force);
        }
    } catch (const Interrupted& e) {
        std::fprintf(stderr, "quarlen-pack: %s\n", e.what());
        EndBySignal(e.Signal());
    } catch (const std::exception& e) {
        // Any other failure prints its one-line reason and exits with 1.
        std::fprintf(stderr, "quarlen-pack: %s\n", e.what());
        return kExitRefused;
    }
    return kExitOk;
}
