// Multi-part sets on the command line: how the parts of the set named are
// called, and the prompt for the next disk of a spanned set.
#pragma once

#include <string>

#include "ZipReader.h"

namespace quarlen::tool {

// The message id of the reader's "Please insert disk" prompt.
constexpr int kDiskPromptMessage = 184;

// A set named by a last part with a numbered extension (arch.003) has its
// parts numbered so too (arch.001, arch.002); any other is named as the
// archivers name theirs (arch.z01, arch.z02, arch.zip).
void ChoosePartNaming(TZipReader& reader, const std::string& archive);

// Answers the reader's disk prompt on the terminal: Enter goes on, "q" (or
// no terminal) gives up.
int AskForDiskOnTerminal(const std::string& text);

}  // namespace quarlen::tool
