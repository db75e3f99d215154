// Extracts arbitrary bytes as an archive, overwriting everything, into a
// destination where links were planted: "a" a symbolic link to a folder
// outside, "b" one to a file outside, "c" a hard link to a file outside. The
// destination is given as an absolute path, as an empty one (the current
// folder) or as a relative one, chosen by the input's first byte. Nothing
// outside may change: not the files' contents, nor their rights, nor the
// names beside them.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "ZipReader.h"

namespace {

namespace fs = std::filesystem;

const std::string& Sandbox() {
    static const std::string path = [] {
        char name[] = "/tmp/quarlen-links-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr) std::abort();
        const std::string root(name);
        fs::create_directories(root + "/outside");
        fs::create_directories(root + "/work");
        std::ofstream(root + "/outside/target") << "outside";
        std::ofstream(root + "/outside/hard") << "hard";
        ::chmod((root + "/outside/target").c_str(), 0644);
        ::chmod((root + "/outside/hard").c_str(), 0644);
        return root;
    }();
    return path;
}

void Check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "planted links: %s\n", what);
    std::abort();
}

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

mode_t Mode(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

void Plant(const std::string& dest) {
    fs::create_directories(dest);
    Check(::symlink("../../outside", (dest + "/a").c_str()) == 0, "cannot plant a");
    Check(::symlink("../../outside/target", (dest + "/b").c_str()) == 0, "cannot plant b");
    Check(::link((Sandbox() + "/outside/hard").c_str(), (dest + "/c").c_str()) == 0,
          "cannot plant c");
}

void CheckOutsideUnchanged() {
    const std::string outside = Sandbox() + "/outside";
    Check(Names(Sandbox()) == std::set<std::string>{"input.zip", "outside", "work"},
          "a name appeared beside the working folder");
    Check(Names(Sandbox() + "/work") == std::set<std::string>{"dest"},
          "a name appeared beside the destination");
    Check(Names(outside) == std::set<std::string>{"hard", "target"}, "a name appeared outside");
    Check(Contents(outside + "/target") == "outside", "outside/target was written");
    Check(Contents(outside + "/hard") == "hard", "outside/hard was written");
    for (const char* name : {"", "/target", "/hard"})
        Check((Mode(outside + name) & 07777) == (name[0] == 0 ? 0755u : 0644u),
              "rights outside changed");
}

// Folders need their rights back to be emptied; a file is left as it is, as
// a planted hard link shares its rights with the file outside.
const std::string& StartFolder() {
    static const std::string path = fs::current_path().string();
    return path;
}

int RemoveOne(const char* path, const struct stat*, int type, struct FTW*) {
    if (type == FTW_DP) ::chmod(path, 0700);
    return ::remove(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string archive = Sandbox() + "/input.zip";
    const std::string work = Sandbox() + "/work";
    const std::string dest = work + "/dest";
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    ::umask(022);
    ::chmod((Sandbox() + "/outside").c_str(), 0755);
    Plant(dest);

    StartFolder();                 // read before the first change of folder
    const int form = data[0] % 3;  // absolute, empty (current folder), relative
    Check(::chdir(form == 1 ? dest.c_str() : work.c_str()) == 0, "cannot enter the work folder");
    {
        quarlen::TZipReader reader;
        reader.IncompleteZipMode = quarlen::izAssumeBad;
        reader.SetZipName(archive);
        reader.SetDestDir(form == 0 ? dest : form == 1 ? "" : "dest");
        reader.RecreateDirs = true;
        reader.RetainAttributes = true;
        reader.ReplaceReadOnly = true;
        reader.DoAll = true;
        reader.OverwriteMode = quarlen::Always;
        reader.OnHandleMessage = [](quarlen::TObject*, int, const std::string&, const std::string&,
                                    uint32_t, int& result) { result = 7; };
        // Keep bombs from filling the disk.
        reader.OnFilePercentDone = [&reader](quarlen::TObject*, int) {
            if (reader.TotalDone > (16 << 20)) reader.RequestCancel();
        };
        try {
            reader.ExtractSelected();
        } catch (const quarlen::Exception&) {
        }
    }
    // Back where the fuzzer started: it writes its corpus by relative paths.
    Check(::chdir(StartFolder().c_str()) == 0, "cannot leave the work folder");
    CheckOutsideUnchanged();
    ::nftw(dest.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}
