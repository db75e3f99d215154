// Building a player for a publication and taking the publication out of a
// player again. Every refusal is a PackError with a one-line reason.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace quarlen::pack {

class PackError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct CarriedArchive {
    uint64_t offset = 0;        // where the archive starts: the image's length
    uint64_t archiveBytes = 0;  // between the image and the trailer
};

// The publication a player file carries: ten digits at its end giving an
// offset at which a local header starts, and an end of central directory
// record closing the archive just before the trailer. nullopt for a bare
// program image.
std::optional<CarriedArchive> FindCarriedArchive(const std::string& playerPath);

// Throws unless the archive at path has main.swf at its root, a Flash movie
// (unless force), and the reader lists and tests every entry cleanly; warns
// of files the player would not unpack. shownName names it in messages.
void CheckPublicationArchive(const std::string& path, const std::string& shownName, bool force);

// OUT = the player's image (a publication it carries cut off) + the
// publication as a ZIP archive + the trailer. publication is a folder or a
// ZIP file; force packs a main.swf that is not a Flash movie.
void PackPlayer(const std::string& playerPath, const std::string& publication,
                const std::string& outputPath, bool force = false);

// Extracts the publication that a player carries into destDir.
void UnpackPlayer(const std::string& playerPath, const std::string& destDir);

}  // namespace quarlen::pack
