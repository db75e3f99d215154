// quarlen-unzip: lists the contents of ZIP archives with the reader
// component, with unzip's options and exit codes.
#include <cstdio>
#include <filesystem>

#include <csignal>

#include "Extract.h"
#include "Hooks.h"
#include "Listing.h"
#include "Options.h"
#include "Parts.h"
#include "ZipReader.h"

using namespace quarlen;
using namespace quarlen::tool;

namespace {

// This lets the signal handler reach the reader; main sets it before installing the handlers.
TZipReader* gReader = nullptr;

// Ctrl-C asks the running operation to stop at its next check.
extern "C" void OnInterrupt(int) {
    // This only requests a stop; the reader stops at its next check. A signal arriving while no
    // reader is set is ignored.
    if (gReader != nullptr) gReader->RequestCancel();
}

void Fail(const std::string& archive, const std::string& message) {
    std::fprintf(stderr, "quarlen-unzip: %s: %s\n", archive.c_str(), message.c_str());
}

// A 0-byte file is no archive; an archive of no entries is empty.
int WarnOfNoEntries(const Options& options) {
    std::error_code error;
    // The error_code overload does not throw. The empty-file message is shown only when the size
    // is known to be 0; a size that cannot be read falls through to the empty-zipfile warning.
    if (std::filesystem::file_size(options.archive, error) == 0 && !error) {
        Fail(options.archive, "not a ZIP archive (the file is empty)");
        return kExitNoArchive;
    }
    // -q and -z suppress the Archive header, but the warning always goes to stderr.
    if (!options.quiet && options.command != Command::Comment)
        std::printf("Archive:  %s\n", options.archive.c_str());
    std::fprintf(stderr, "quarlen-unzip: warning: %s: zipfile is empty\n", options.archive.c_str());
    return kExitWarning;
}

// The directory was read, but not as the end record describes it.
int WarnOfRepairs(const TZipReader& reader, const std::string& archive) {
    int result = kExitOk;
    // Each problem prints its own warning, but the result stays kExitWarning however many there
    // are.
    if (reader.ExtraBytes != 0) {
        std::fprintf(stderr,
                     "quarlen-unzip: warning: %s: %lld extra bytes at beginning or within "
                     "zipfile\n",
                     archive.c_str(), static_cast<long long>(reader.ExtraBytes));
        result = kExitWarning;
    }
    const TEndCentral& end = reader.EndCentral;
    // The locator's offset is compared only when no extra bytes were reported, the recorded
    // position is non-negative and a locator exists.
    if (reader.ExtraBytes == 0 && end.Zip64EndPosition >= 0 && end.Zip64Locator &&
        end.Zip64Locator->Zip64EndOffset != static_cast<uint64_t>(end.Zip64EndPosition)) {
        std::fprintf(stderr,
                     "quarlen-unzip: warning: %s: the ZIP64 end record is not where its "
                     "locator says; it was found right in front of the locator\n",
                     archive.c_str());
        result = kExitWarning;
    }
    if (reader.UncountedEntries != 0) {
        std::fprintf(stderr,
                     "quarlen-unzip: warning: %s: the central directory holds %llu more entries "
                     "than the end record counts\n",
                     archive.c_str(), static_cast<unsigned long long>(reader.UncountedEntries));
        result = kExitWarning;
    }
    // This returns at once, after any earlier warnings have already been printed.
    if (reader.Rebuilt) {
        std::fprintf(stderr,
                     "quarlen-unzip: warning: %s: the central directory could not be read "
                     "where the end record says; entries were found by their local headers\n",
                     archive.c_str());
        return kExitWarning;
    }
    return result;
}

// Opens the archive and loads its directory. An archive without an end
// record is read by walking its local headers, with a warning.
int LoadArchive(TZipReader& reader, const Options& options, bool& noEndRecord) {
    // Sort mode and part naming are set before SetZipName and ReadDirectory, so the directory is
    // read with them.
    reader.SortMode = options.sortMode;
    ChoosePartNaming(reader, options.archive);
    reader.OnHandleMessage = [](TObject*, int id, const std::string& text,
                                const std::string& caption, uint32_t flags, int& result) {
        // Only the disk prompt goes to the terminal; every other message goes through
        // ShowMessageBox.
        result = id == kDiskPromptMessage ? AskForDiskOnTerminal(text)
                                          : ShowMessageBox(text, caption, flags);
    };
    // noEndRecord is captured by reference and later decides the exit codes. When the reader asks
    // again with the mode already izAssumeBad, only the flag is set, so the warning prints once.
    reader.OnInCompleteZip = [&](TObject*, TIncompleteZipMode& mode) {
        noEndRecord = true;
        if (mode == izAssumeBad) return;
        std::fprintf(stderr,
                     "quarlen-unzip: warning: %s: no end of central directory record; "
                     "looking for entries by their local headers\n",
                     options.archive.c_str());
        mode = izAssumeBad;
    };
    // Exception is caught last, after the specific kinds, so each kind above keeps its own exit
    // code.
    try {
        reader.SetZipName(options.archive);
        reader.ReadDirectory();
    } catch (const EPartMissing& e) {
        Fail(options.archive, e.what());
        return kExitSevereFormatError;
    } catch (const EFOpenError& e) {
        Fail(options.archive, "cannot open the archive: " + LastSystemErrorMessage());
        return kExitNoArchive;
    } catch (const ENotAZipFile& e) {
        Fail(options.archive, e.what());
        return kExitNoArchive;
    } catch (const EOverlappedComponents& e) {
        Fail(options.archive, e.what());
        return kExitSevereFormatError;
    } catch (const EBadZipFile& e) {
        Fail(options.archive, std::string(e.what()) + " (no readable entries found)");
        // When there is no end record and no entries were found, the file is not taken as an
        // archive and gets code 9; otherwise the code is 3.
        return noEndRecord ? kExitNoArchive : kExitSevereFormatError;
    } catch (const EUserCanceled& e) {
        Fail(options.archive, e.what());
        return kExitInterrupted;
    } catch (const Exception& e) {
        Fail(options.archive, e.what());
        return kExitFormatError;
    }
    // An empty directory ends here with its own code, 9 or 1.
    if (reader.Count() == 0) return WarnOfNoEntries(options);
    // A directory found by walking local headers gets only the warning from the callback; the
    // repair checks are skipped.
    if (noEndRecord) return kExitWarning;
    return WarnOfRepairs(reader, options.archive);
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
    // gReader is set before the handlers are installed, so an early signal finds the reader.
    gReader = &reader;
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    bool noEndRecord = false;
    const int loaded = LoadArchive(reader, *options, noEndRecord);
    // Codes above 1 are errors and stop here, and so does an empty archive with its warning. A
    // load result of 0 or 1 goes on to the command.
    if (loaded > kExitWarning || reader.Count() == 0) return loaded;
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
    // Entries found by the walk that end before their data does: the archive
    // was cut short, which is no ZIP archive to unzip.
    if (noEndRecord && result == kExitSevereFormatError) return kExitNoArchive;
    // A non-zero code from the command wins; otherwise the load's warning code is returned, so a
    // warning from loading survives a successful command.
    return result != kExitOk ? result : loaded;
}
