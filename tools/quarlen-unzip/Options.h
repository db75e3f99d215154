// Command line of quarlen-unzip, in the manner of unzip.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ZipReader.h"

namespace quarlen::tool {

enum class Command { Extract, List, Verbose, Comment, Test, Help };

struct Options {
    Command command = Command::Extract;
    std::string archive;
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    TZipSortMode sortMode = ByNone;
    std::string destDir;
    TUZOverwriteMode overwrite = Prompt;
    bool junkPaths = false;
    bool quiet = false;
    std::optional<std::string> password;
};

// Exit codes, as unzip gives them.
enum ExitCode : int {
    kExitOk = 0,
    kExitWarning = 1,
    kExitFormatError = 2,
    kExitSevereFormatError = 3,
    kExitUsage = 10,
    kExitNoArchive = 9,
    kExitNothingMatched = 11,
    kExitDiskFull = 50,
    kExitInterrupted = 80,
    kExitUnsupported = 81,
    kExitBadPassword = 82,
};

// Parses argv; on a usage error returns nullopt and sets error.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);
void PrintUsage();

}  // namespace quarlen::tool
