// The walk keeps the folders from destDir down to where the target has led so
// far. A ".." leaves the last of them, which must be a real folder (behind a
// link or a missing name the system would go elsewhere); a name that is a
// link already standing there is replaced by that link's target. An absolute
// target, or a ".." at destDir itself, leads outside.
#include "LinkTargets.h"

#include <deque>
#include <vector>

#include "FileSystem.h"

namespace quarlen {

namespace {

// As many links followed as the system would follow.
constexpr int kMaxLinksFollowed = 40;

bool IsTargetSeparator(char c) {
    return c == '/' || c == kPathDelim;
}

bool IsAbsolute(const std::string& target) {
    return !target.empty() &&
           (IsTargetSeparator(target.front()) || (target.size() > 1 && target[1] == ':'));
}

std::deque<std::string> PartsOf(const std::string& path) {
    std::deque<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsTargetSeparator(path[end])) ++end;
        if (end > start) parts.emplace_back(path, start, end - start);
        start = end + 1;
    }
    return parts;
}

class TargetWalk {
  public:
    explicit TargetWalk(const std::string& destDir)
        : FRoot(destDir.empty() ? destDir : IncludeTrailingPathDelimiter(destDir)) {}

    // folder: the link's folder below destDir.
    bool StaysInside(const std::string& folder, const std::string& target) {
        for (std::string& part : PartsOf(folder)) FFolders.push_back(std::move(part));
        if (target.empty() || IsAbsolute(target)) return false;
        std::deque<std::string> rest = PartsOf(target);
        int linksLeft = kMaxLinksFollowed;
        while (!rest.empty()) {
            const std::string part = std::move(rest.front());
            rest.pop_front();
            if (part == ".") continue;
            if (part == "..") {
                if (FFolders.empty() || GetPathKind(Current()) != TPathKind::Directory)
                    return false;
                FFolders.pop_back();
                continue;
            }
            FFolders.push_back(part);
            std::string linked;
            if (!ReadSymbolicLink(Current(), linked)) continue;
            if (--linksLeft < 0 || linked.empty() || IsAbsolute(linked)) return false;
            FFolders.pop_back();
            std::deque<std::string> more = PartsOf(linked);
            rest.insert(rest.begin(), more.begin(), more.end());
        }
        return true;
    }

  private:
    std::string Current() const {
        std::string path = FRoot;
        for (const std::string& part : FFolders) path.append(part).push_back(kPathDelim);
        if (!path.empty() && !FFolders.empty()) path.pop_back();
        return path.empty() ? "." : path;
    }

    const std::string FRoot;
    std::vector<std::string> FFolders;
};

}  // namespace

bool LinkStaysInside(const std::string& destDir, const std::string& linkPath,
                     const std::string& target) {
    if (target.find('\0') != std::string::npos) return false;
    const std::string root = destDir.empty() ? destDir : IncludeTrailingPathDelimiter(destDir);
    if (linkPath.compare(0, root.size(), root) != 0) return false;
    const size_t nameStart = linkPath.find_last_of(kPathDelim);
    const std::string below = nameStart == std::string::npos || nameStart < root.size()
                                  ? std::string()
                                  : linkPath.substr(root.size(), nameStart - root.size());
    return TargetWalk(destDir).StaysInside(below, target);
}

}  // namespace quarlen
