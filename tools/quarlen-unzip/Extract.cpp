/*
 * Runs one test or extraction pass of a TZipReader with unzip-like output. The reader is
 * configured from the options, and its events are bound to lambdas that print lines, prompt on the
 * terminal and count results in an Outcome. ExtractSelected then drives those events; each
 * exception that stops the run maps to an exit code. After the run, the counts pick the exit code
 * in a fixed order of precedence. Every line printed first clears the progress bar.
 */
#include "Extract.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "FileSystem.h"
#include "Hooks.h"
#include "Listing.h"
#include "Parts.h"
#include "Terminal.h"
#include "WildMatch.h"

namespace quarlen::tool {

namespace {

// What naming the output drops from a stored path, as unzip warns of it:
// a leading separator (an absolute path) and ".." components.
std::string DroppedPathWarning(const std::string& stored) {
    // An absolute path is reported before any "..", giving one warning per path. For example,
    // "/etc/x" gets the first warning.
    if (!stored.empty() && stored.front() == '/')
        return "warning:  stripped absolute path spec from " + stored;
    // Wrapping catches ".." at the start or end as well. "../x" becomes "/../x/" and "a/.."
    // becomes "/a/../". A name such as "..x" does not match.
    const std::string wrapped = "/" + stored + "/";
    if (wrapped.find("/../") != std::string::npos)
        return "warning:  skipped \"../\" path component(s) in " + stored;
    return {};
}

// Outcome holds per-run counts that choose the exit code. entryUnsupported is per entry and set by
// the message handler for OnBadCRC to read.
struct Outcome {
    int extracted = 0;
    int filesWritten = 0;
    int selected = 0;
    int badCrc = 0;
    int wrongPassword = 0;
    int exists = 0;
    int cannotCreate = 0;
    int unsupported = 0;
    int pathsChanged = 0;
    bool entryUnsupported = false;
    int32_t nextFolder = 0;  // a test run shows the folder entries up to here
};

// patterns: in lower case, with the archive's separators.
bool MatchesAny(const std::vector<std::string>& patterns, const TZipHeaderInfo& entry) {
    // The stored folder and file name are lower-cased together, so exclusions match regardless of
    // case.
    const std::string path = LowerCase(entry.Directory + entry.FileName);
    for (const std::string& pattern : patterns)
        if (WildcardMatch(pattern, path)) return true;
    return false;
}

}  // namespace

int ExtractArchive(TZipReader& reader, const Options& options) {
    const bool testing = options.command == Command::Test;
    Outcome outcome;
    ProgressBar progress(!options.quiet);
    // say stays silent when quiet, while warn always writes to stderr. Both clear the bar first so
    // text and percentage do not mix.
    auto say = [&](const char* format, const std::string& text) {
        if (options.quiet) return;
        progress.Clear();
        std::printf(format, text.c_str());
    };
    auto warn = [&](const std::string& text) {
        progress.Clear();
        std::fprintf(stderr, "quarlen-unzip: %s\n", text.c_str());
    };

    reader.TestOnly = testing;
    reader.SetDestDir(options.destDir);
    reader.RecreateDirs = !options.junkPaths;
    reader.OverwriteMode = options.overwrite;
    if (options.password) reader.Password = *options.password;
    // Every entry is selected only when no include pattern is given. Include patterns keep their
    // case, unlike the exclusions below.
    reader.DoAll = options.include.empty();
    for (const std::string& pattern : options.include)
        reader.FilesList().Add(ToStoredSeparators(pattern));
    std::vector<std::string> excludes;
    for (const std::string& pattern : options.exclude)
        excludes.push_back(LowerCase(ToStoredSeparators(pattern)));

    if (!options.quiet) std::printf("Archive:  %s\n", options.archive.c_str());
    // Exclusions take entries out of the selection, folders as well as files,
    // before any is extracted.
    reader.OnStartUnZipInfo = [&](TObject*, int numFiles, int64_t, bool&) {
        // Starts from the reader's selected count and takes each excluded entry off both the count
        // and TotalBytes. For example, with 3 selected and one 10 MB entry excluded, selected
        // becomes 2 and TotalBytes drops by 10 MB. The size is capped at INT64_MAX, and the total
        // never goes below 0.
        outcome.selected = numFiles;
        for (int32_t i = 0; !excludes.empty() && i < reader.Count(); ++i) {
            TZipHeaderInfo& entry = *reader.SortedView()->Entry(i);
            if (!entry.Selected || !MatchesAny(excludes, entry)) continue;
            entry.Selected = false;
            --outcome.selected;
            const uint64_t size = std::min<uint64_t>(entry.UncompressedSize(), INT64_MAX);
            reader.TotalBytes =
                std::max<int64_t>(0, reader.TotalBytes - static_cast<int64_t>(size));
        }
    };
    // Folder entries raise no event: a test run shows those that come before
    // each file it reports, and the rest at its end.
    auto showFolders = [&](int32_t upTo) {
        // nextFolder persists between calls, so each folder entry is shown at most once and in
        // index order. A folder entry has an empty FileName.
        for (; outcome.nextFolder < upTo; ++outcome.nextFolder) {
            const TZipHeaderInfo& entry = *reader.SortedView()->Entry(outcome.nextFolder);
            if (entry.FileName.empty() && entry.Selected)
                say("    testing: %s   OK\n", DisplayName(entry));
        }
    };
    reader.OnStartUnZip = [&](TObject*, int index, std::string&, bool& skip) {
        // Any folders sorted before this entry are shown ahead of its line.
        if (testing) showFolders(index);
        const TZipHeaderInfo& entry = *reader.SortedView()->Entry(index);
        // Cleared for each entry, so a flag from an earlier entry never reaches this entry's
        // OnBadCRC.
        outcome.entryUnsupported = false;
        const std::string dropped = DroppedPathWarning(DisplayName(entry));
        // The warning is given only when extracting an entry that is not already skipped. It
        // counts toward the warning exit code.
        if (!skip && !testing && !dropped.empty()) {
            ++outcome.pathsChanged;
            warn(dropped);
        }
        // An entry the reader cannot decode is reported, not attempted (an
        // encrypted one would otherwise ask for a password first).
        if (entry.IsStronglyEncrypted()) {
            skip = true;
            ++outcome.unsupported;
            warn("skipping: " + DisplayName(entry) +
                 "  unsupported encryption (strong encryption)");
        } else if (!TZipReader::IsSupportedMethod(entry.CompressionMethod)) {
            skip = true;
            ++outcome.unsupported;
            warn("skipping: " + DisplayName(entry) + "  unsupported compression method " +
                 std::to_string(entry.CompressionMethod));
        }
    };
    reader.OnEndUnZip = [&](TObject*, int index, const std::string& name) {
        // Test runs also count entries here. A wrong password yields the bad-password code only
        // when this is 0.
        ++outcome.filesWritten;
        const TZipHeaderInfo& entry = *reader.SortedView()->Entry(index);
        std::string target;
        if (testing)
            say("    testing: %s   OK\n", DisplayName(entry));
        else if (entry.IsSymbolicLink() && ReadSymbolicLink(name, target))
            say("    linking: %s\n", name + "  -> " + target);
        else
            say(entry.CompressionMethod == 0 ? " extracting: %s\n" : "  inflating: %s\n", name);
    };
    reader.OnTotalPercentDone = [&](TObject*, int percent) { progress.Show(percent); };
    // The names these events pass are output paths, as the system has them,
    // except for a wrong password, which names the entry.
    reader.OnSkippingFile = [&](TObject*, TSkipReason reason, const std::string& name, int index,
                                bool&) {
        switch (reason) {
            case skipWrongPassword:
                ++outcome.wrongPassword;
                warn("skipping: " + DisplayName(*reader.SortedView()->Entry(index)) +
                     "  incorrect password");
                break;
            case skipFileExists:
                ++outcome.exists;
                warn("skipping: " + name + "  (file exists)");
                break;
            default:
                ++outcome.cannotCreate;
                // The reader's LinkOutsideDestination flag separates a refused link from a failure
                // to create. Both count as cannotCreate.
                if (reader.LinkOutsideDestination)
                    warn("skipping: " + name + "  symbolic link leads outside the destination");
                else
                    warn("error: cannot create " + name);
                break;
        }
    };
    reader.OnBadCRC = [&](TObject*, int32_t computed, int32_t stored, int index) {
        const TZipHeaderInfo& entry = *reader.SortedView()->Entry(index);
        // When the message handler flagged this entry, its CRC failure is reported as an
        // unsupported method instead of a bad CRC.
        if (outcome.entryUnsupported) {
            ++outcome.unsupported;
            warn("skipping: " + DisplayName(entry) + "  unsupported compression method " +
                 std::to_string(entry.CompressionMethod));
            return;
        }
        ++outcome.badCrc;
        // When DataDamaged is set, the entry is reported as damaged instead of printing two CRC
        // figures; it still counts as a bad CRC.
        if (reader.DataDamaged) {
            warn(DisplayName(entry) + "  the compressed data is damaged");
            return;
        }
        // 64 bytes hold the fixed text and two eight-digit hex values.
        char text[64];
        std::snprintf(text, sizeof text, "  bad CRC %08x  (should be %08x)",
                      static_cast<uint32_t>(computed), static_cast<uint32_t>(stored));
        warn(DisplayName(entry) + text);
    };
    reader.OnHandleMessage = [&](TObject*, int id, const std::string& text, const std::string&,
                                 uint32_t, int& result) {
        // A disk prompt is answered on the terminal. Every other message is answered IDNO.
        if (id == kDiskPromptMessage) {
            progress.Clear();
            result = AskForDiskOnTerminal(text);
            return;
        }
        // Message 197 marks the current entry, for OnBadCRC to report as unsupported.
        if (id == 197) outcome.entryUnsupported = true;
        result = IDNO;
    };
    reader.OnBadPassword = [&](TObject*, int index, std::string& password) {
        if (options.password) return;  // the one given is the one to use
        const TZipHeaderInfo& entry = *reader.SortedView()->Entry(index);
        progress.Clear();
        std::string answer;
        // When the prompt fails, password is left as the reader passed it.
        if (AskTerminal("[" + options.archive + "] " + DisplayName(entry) + " password: ", answer,
                        false))
            password = answer;
    };
    reader.OnPromptForOverwrite = [&](TObject*, bool& overwrite, int, std::string& name) {
        progress.Clear();
        std::string answer;
        // When the prompt fails, overwrite keeps its incoming value. "A" and "N" also fix
        // OverwriteMode for the rest of the run, and any other answer declines this file.
        if (!AskTerminal("replace " + name + "? [y]es, [n]o, [A]ll, [N]one: ", answer, true))
            return;
        if (answer == "A") reader.OverwriteMode = Always;
        if (answer == "N") reader.OverwriteMode = Never;
        overwrite = answer == "y" || answer == "A";
    };

    // The catch clauses are matched in the order written, and each maps the exception that stopped
    // the run to its own exit code.
    try {
        outcome.extracted = reader.ExtractSelected();
    } catch (const EUserCanceled& e) {
        warn(e.what());
        return kExitInterrupted;
    } catch (const EPartMissing& e) {
        warn(options.archive + ": " + e.what());
        return kExitSevereFormatError;
    } catch (const ECantWriteUCF& e) {
        warn(std::string(e.what()) + " (disk full?)");
        return kExitDiskFull;
    } catch (const EZipException& e) {
        warn(options.archive + ": " + e.what());
        return kExitSevereFormatError;
    } catch (const EZLibError& e) {
        const std::string reason = e.what();  // "error" when zlib gave no reason
        warn(options.archive + ": the compressed data of an entry is damaged" +
             (reason == "error" ? "" : " (" + reason + ")"));
        return kExitFormatError;
    } catch (const Exception& e) {
        warn(options.archive + ": " + e.what());
        return kExitFormatError;
    }
    // Folders sorted after the last file are shown once the run ends.
    if (testing) showFolders(reader.Count());
    progress.Clear();

    // Include patterns that select nothing, including when the exclusions removed every match,
    // outrank every other outcome.
    if (!options.include.empty() && outcome.selected <= 0) {
        warn("no entry of " + options.archive + " matches the patterns given");
        return kExitNothingMatched;
    }
    // The summary is printed only for a clean test run.
    if (testing && !options.quiet && outcome.badCrc == 0 && outcome.unsupported == 0 &&
        outcome.wrongPassword == 0)
        std::printf("No errors detected in compressed data of %s.\n", options.archive.c_str());
    // Precedence: bad CRC, then wrong password with nothing written, then unsupported, then
    // warnings. For example, one bad CRC plus two existing files returns kExitFormatError.
    if (outcome.badCrc > 0) return kExitFormatError;
    if (outcome.wrongPassword > 0 && outcome.filesWritten == 0) return kExitBadPassword;
    if (outcome.unsupported > 0) return kExitUnsupported;
    if (outcome.wrongPassword + outcome.exists + outcome.cannotCreate + outcome.pathsChanged > 0)
        return kExitWarning;
    return kExitOk;
}

}  // namespace quarlen::tool
