// quarlen-unzip: lists the contents of ZIP archives with the reader
// component, with unzip's options and exit codes.
#include <cstdio>

#include <csignal>

#include "Extract.h"
#include "Listing.h"
#include "Options.h"
#include "ZipReader.h"

using namespace quarlen;
using namespace quarlen::tool;

namespace {

TZipReader* gReader = nullptr;

// Ctrl-C asks the running operation to stop at its next check.
extern "C" void OnInterrupt(int) {
    if (gReader != nullptr) gReader->RequestCancel();
}

void Fail(const std::string& archive, const std::string& message) {
    std::fprintf(stderr, "quarlen-unzip: %s: %s\n", archive.c_str(), message.c_str());
}

// Opens the archive and loads its directory. An archive without an end
// record is read by walking its local headers, with a warning.
int LoadArchive(TZipReader& reader, const Options& options) {
    reader.SortMode = options.sortMode;
    bool noEndRecord = false;
    reader.OnInCompleteZip = [&](TObject*, TIncompleteZipMode& mode) {
        noEndRecord = true;
        if (mode == izAssumeBad) return;
        std::fprintf(stderr,
                     "quarlen-unzip: warning: %s: no end of central directory record; "
                     "looking for entries by their local headers\n",
                     options.archive.c_str());
        mode = izAssumeBad;
    };
    try {
        reader.SetZipName(options.archive);
        reader.ReadDirectory();
    } catch (const EFOpenError& e) {
        Fail(options.archive, "cannot open the archive: " + LastSystemErrorMessage());
        return kExitNoArchive;
    } catch (const ENotAZipFile& e) {
        Fail(options.archive, e.what());
        return kExitNoArchive;
    } catch (const EMultiPartUnsupported& e) {
        Fail(options.archive, e.what());
        return kExitSevereFormatError;
    } catch (const EOverlappedComponents& e) {
        Fail(options.archive, e.what());
        return kExitSevereFormatError;
    } catch (const EBadZipFile& e) {
        Fail(options.archive, std::string(e.what()) + " (no readable entries found)");
        return kExitSevereFormatError;
    } catch (const EUserCanceled& e) {
        Fail(options.archive, e.what());
        return kExitInterrupted;
    } catch (const Exception& e) {
        Fail(options.archive, e.what());
        return kExitFormatError;
    }
    if (noEndRecord) return kExitWarning;
    if (reader.Rebuilt) {
        std::fprintf(stderr,
                     "quarlen-unzip: warning: %s: the central directory could not be read "
                     "where the end record says; entries were found by their local headers\n",
                     options.archive.c_str());
        return kExitWarning;
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = ParseOptions(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "quarlen-unzip: %s (see --help)\n", error.c_str());
        return kExitUsage;
    }
    if (options->command == Command::Help) {
        PrintUsage();
        return kExitOk;
    }
    TZipReader reader;
    gReader = &reader;
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    const int loaded = LoadArchive(reader, *options);
    if (loaded > kExitWarning) return loaded;
    int result = kExitOk;
    try {
        switch (options->command) {
            case Command::Comment:
                result = ShowComment(reader);
                break;
            case Command::List:
            case Command::Verbose:
                result = ListArchive(reader, *options);
                break;
            default:
                result = ExtractArchive(reader, *options);
                break;
        }
    } catch (const Exception& e) {
        Fail(options->archive, e.what());
        return kExitFormatError;
    }
    return result != kExitOk ? result : loaded;
}
