#include "Options.h"

#include <cstdio>
#include <cstring>

namespace quarlen::tool {

namespace {

bool ParseSortMode(const std::string& value, TZipSortMode& mode) {
    static const struct {
        const char* name;
        TZipSortMode mode;
    } kModes[] = {{"name", ByName},
                  {"filename", ByFileName},
                  {"dir", ByDirectoryName},
                  {"date", ByDate},
                  {"csize", ByCompressedSize},
                  {"usize", ByUnCompressedSize},
                  {"rate", ByRate},
                  {"none", ByNone}};
    for (const auto& m : kModes) {
        if (value == m.name) {
            mode = m.mode;
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
    Options options;
    bool excluding = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            options.command = Command::Help;
            return options;
        }
        if (arg.rfind("--sort=", 0) == 0) {
            if (!ParseSortMode(arg.substr(7), options.sortMode)) {
                error = "unknown sort order '" + arg.substr(7) +
                        "' (name, filename, dir, date, csize, usize, rate)";
                return std::nullopt;
            }
            continue;
        }
        if (arg == "-x") {
            excluding = true;
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') {
            for (size_t k = 1; k < arg.size(); ++k) {
                switch (arg[k]) {
                    case 'l':
                        options.command = Command::List;
                        break;
                    case 'v':
                        options.command = Command::Verbose;
                        break;
                    case 'z':
                        options.command = Command::Comment;
                        break;
                    case 't':
                        options.command = Command::Test;
                        break;
                    default:
                        error = std::string("unknown option -") + arg[k];
                        return std::nullopt;
                }
            }
            continue;
        }
        if (arg.rfind("--", 0) == 0) {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        if (options.archive.empty())
            options.archive = arg;
        else if (excluding)
            options.exclude.push_back(arg);
        else
            options.include.push_back(arg);
    }
    if (options.archive.empty()) {
        error = "no archive given";
        return std::nullopt;
    }
    return options;
}

void PrintUsage() {
    std::printf(
        "usage: quarlen-unzip [-l | -v | -z] [--sort=ORDER] ARCHIVE\n"
        "  -l            list the entries (length, date, time, name)\n"
        "  -v            list verbosely (adds method, compressed size, ratio, CRC-32)\n"
        "  -z            show the archive comment\n"
        "  --sort=ORDER  list in another order: name, filename, dir, date, csize, usize, rate\n");
}

}  // namespace quarlen::tool
