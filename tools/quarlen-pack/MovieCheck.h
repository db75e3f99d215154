// What the player would make of a publication before it is packed: its movie
// must be a Flash movie, and every file must be one the player unpacks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ZipReader.h"

namespace quarlen::pack {

// True when bytes start as a Flash movie does: "FWS", "CWS" or "ZWS".
bool HasMovieSignature(const std::string& bytes);

// The first bytes of the entry's data as it was before compression, for a
// stored or deflated entry; nullopt for other methods and encryption.
std::optional<std::string> LeadingBytes(const std::string& archivePath,
                                        const TZipHeaderInfo& entry);

// Files the player does not unpack: it selects entries with "*.*", which
// leaves out a path without any dot. Returned with '/' separators.
std::vector<std::string> EntriesThePlayerLeavesOut(const TZipReader& reader);

}  // namespace quarlen::pack
