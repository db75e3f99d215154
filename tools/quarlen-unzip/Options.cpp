/*
 * Turns argv into an Options value in the manner of unzip. ParseOptions reads the arguments once,
 * in order. Help returns at once, --sort= is looked up in the ParseSortMode table, and -d and -P
 * take the next argument. Bundled single letters set the command or overwrite mode, with later
 * letters overriding earlier ones. Bare words become the archive, then include patterns, and after
 * -x exclude patterns. Any usage error fills in error and returns nullopt.
 */
#include "Options.h"

#include <cstdio>
#include <cstring>

namespace quarlen::tool {

namespace {

// The match is exact and case-sensitive, and mode is left unchanged when nothing matches. "none"
// is accepted and maps to ByNone, the default.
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
        // Help returns before any later argument is looked at, so invalid arguments after it are
        // never reported. Arguments before it have already been checked.
        if (arg == "-h" || arg == "--help") {
            options.command = Command::Help;
            return options;
        }
        // rfind at position 0 only tests for the prefix. "--sort=" is 7 characters, so substr(7)
        // is the value; "--sort=" alone gives an empty value, which matches no mode.
        if (arg.rfind("--sort=", 0) == 0) {
            if (!ParseSortMode(arg.substr(7), options.sortMode)) {
                error = "unknown sort order '" + arg.substr(7) +
                        "' (name, filename, dir, date, csize, usize, rate)";
                return std::nullopt;
            }
            continue;
        }
        if (arg == "-x") {
            // -x takes no value of its own: every later bare word becomes an exclude pattern, and
            // no option switches back to include.
            excluding = true;
            continue;
        }
        if (arg == "-d" || arg == "-P") {
            // This fails when -d or -P is the last argument.
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return std::nullopt;
            }
            (arg == "-d" ? options.destDir : options.password.emplace()) = argv[++i];
            continue;
        }
        // A lone "-" is not taken as a flag; it falls through and is treated as a bare word.
        if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') {
            // Letters are applied left to right, so "-lv" ends as Verbose and "-on" as Never.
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
                    case 'o':
                        options.overwrite = Always;
                        break;
                    case 'n':
                        options.overwrite = Never;
                        break;
                    case 'u':
                        options.overwrite = ifNewer;
                        break;
                    case 'j':
                        options.junkPaths = true;
                        break;
                    case 'q':
                        options.quiet = true;
                        break;
                    default:
                        // The first unknown letter fails the whole command line, even if earlier
                        // letters in the same word were valid.
                        error = std::string("unknown option -") + arg[k];
                        return std::nullopt;
                }
            }
            continue;
        }
        // Any other word starting with "--" is rejected, so it can never be an archive or pattern
        // name.
        if (arg.rfind("--", 0) == 0) {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        // The first bare word is the archive, wherever it appears among the flags. Bare words
        // before -x are includes.
        if (options.archive.empty())
            options.archive = arg;
        else if (excluding)
            options.exclude.push_back(arg);
        else
            options.include.push_back(arg);
    }
    // An archive is required unless help was asked for.
    if (options.archive.empty()) {
        error = "no archive given";
        return std::nullopt;
    }
    return options;
}

void PrintUsage() {
    std::printf(
        "usage: quarlen-unzip [-t] [-o | -n | -u] [-j] [-q] [-P PASSWORD] [-d DIR]\n"
        "                     ARCHIVE [PATTERN...] [-x PATTERN...]\n"
        "       quarlen-unzip [-l | -v | -z] [--sort=ORDER] ARCHIVE\n"
        "Extracts the entries of ARCHIVE (all, or those matching a PATTERN; * ? and\n"
        "<a-z> classes, matched without regard to letter case; -x leaves entries out).\n"
        "  -d DIR        extract below DIR (default: the current folder)\n"
        "  -t            test: decode every entry and check its CRC, write nothing\n"
        "  -o            overwrite existing files without asking\n"
        "  -n            never overwrite existing files\n"
        "  -u            overwrite only with newer entries\n"
        "  -j            junk paths: write every file straight into DIR\n"
        "  -q            quiet\n"
        "  -P PASSWORD   password for encrypted entries. Warning: a password on the\n"
        "                command line can be seen by other users of this machine;\n"
        "                without -P you are asked for it without echo.\n"
        "  -l            list the entries (length, date, time, name)\n"
        "  -v            list verbosely (adds method, compressed size, ratio, CRC-32)\n"
        "  -z            show the archive comment\n"
        "  --sort=ORDER  list in another order: name, filename, dir, date, csize, usize, rate\n");
}

}  // namespace quarlen::tool
