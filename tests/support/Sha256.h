// SHA-256 of a byte string as lower-case hex, as sha256sum prints it: the
// fixture check needs no program of the system's.
#pragma once

#include <string>

namespace quarlen::test {

std::string Sha256Hex(const std::string& bytes);

}  // namespace quarlen::test
