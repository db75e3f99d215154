// An archive on disk, a destination folder and a reader set up to extract
// the one into the other, noting what its events report. Paths are in the
// system's form.
#pragma once

#include <string>
#include <vector>

#include "TestSupport.h"
#include "ZipReader.h"

namespace quarlen::test {

struct Extraction {
    TempDir dir;
    TZipReader reader;
    std::vector<std::string> skipped;  // "reason:name"
    std::vector<std::string> ended;
    std::vector<int> badCrc;
    int completeCount = -1;

    explicit Extraction(const std::string& bytes) {
        WriteFile(dir.File("a.zip"), bytes);
        reader.SetZipName(dir.File("a.zip"));
        reader.SetDestDir(Dest());
        reader.RecreateDirs = true;
        reader.OnSkippingFile = [this](TObject*, TSkipReason reason, const std::string& name, int,
                                       bool&) {
            skipped.push_back(std::to_string(reason) + ":" + name);
        };
        reader.OnEndUnZip = [this](TObject*, int, const std::string& name) {
            ended.push_back(name);
        };
        reader.OnBadCRC = [this](TObject*, int32_t, int32_t, int index) {
            badCrc.push_back(index);
        };
        reader.OnUnZipComplete = [this](TObject*, int count) { completeCount = count; };
    }
    std::string Dest() const { return dir.File("out"); }
    // name below the destination, its '/' in the system's form.
    std::string Out(const std::string& name) const {
        return Dest() + kPathDelim + SystemPath(name);
    }
    int ExtractAll() {
        reader.DoAll = true;
        return reader.ExtractSelected();
    }
};

}  // namespace quarlen::test
