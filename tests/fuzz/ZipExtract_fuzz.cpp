// Opens arbitrary bytes as an archive, cut into the parts of a set by its
// first bytes (SplitInput.h), and extracts everything into a scratch folder
// inside a sandbox folder; anything written beside the scratch folder and the
// folder of the parts means an entry escaped its destination.
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SplitInput.h"
#include "ZipReader.h"

namespace {

const std::string& Sandbox() {
    static const std::string path = [] {
        char name[] = "/tmp/quarlen-extract-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        return std::string(name);
    }();
    return path;
}

const std::string& Parts() {
    static const std::string path = [] {
        const std::string folder = Sandbox() + "/parts";
        if (mkdir(folder.c_str(), 0700) != 0) std::abort();
        return folder;
    }();
    return path;
}

int CountEntries(const std::string& dir) {
    int count = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++count;
        closedir(d);
    }
    return count;
}

// Folders get their owner's rights back before their contents go: an
// archive may have made them read-only (links are not followed).
int OpenUpFolder(const char* path, const struct stat*, int type, struct FTW*) {
    if (type == FTW_D) chmod(path, 0700);
    return 0;
}

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string archive = fuzzing::WriteSplitInput(Parts() + "/input", data, size);
    const std::string dest = Sandbox() + "/dest";

    {
        quarlen::TZipReader reader;
        reader.IncompleteZipMode = quarlen::izAssumeBad;
        reader.SetZipName(archive);
        reader.SetDestDir(dest);
        reader.RecreateDirs = true;
        reader.DoAll = true;
        reader.OverwriteMode = quarlen::Always;
        reader.Password = "password";
        reader.OnHandleMessage = [](quarlen::TObject*, int, const std::string&, const std::string&,
                                    uint32_t, int& result) { result = 7; };
        // Keep bombs from filling the disk: stop any entry past 64 MiB.
        reader.OnFilePercentDone = [&reader](quarlen::TObject*, int) {
            if (reader.TotalDone > (64 << 20)) reader.RequestCancel();
        };
        reader.OnTotalPercentDone = [](quarlen::TObject*, int) {};
        try {
            reader.ExtractSelected();
        } catch (const quarlen::Exception&) {
        }
    }
    // Only the parts' folder and dest may exist in the sandbox.
    if (CountEntries(Sandbox()) > 2) {
        std::fprintf(stderr, "an entry was written outside the destination\n");
        std::abort();
    }
    nftw(dest.c_str(), OpenUpFolder, 16, FTW_PHYS);
    nftw(dest.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}
