// Back-end selection for the inflate interface. Each back end lives in its own
// source file, which CMake compiles only when the library behind it is present.
#include "Inflater.h"

#include <stdexcept>
#include <string>

namespace quarlen {

// Defined in InflaterZlib.cpp and InflaterIsal.cpp.
std::unique_ptr<Inflater> MakeZlibInflater();
#if QUARLEN_HAVE_ISAL
std::unique_ptr<Inflater> MakeIsalInflater();
#endif

namespace {

#if QUARLEN_HAVE_ISAL
constexpr InflateBackend kAvailable[] = {InflateBackend::Zlib, InflateBackend::Isal};
#else
constexpr InflateBackend kAvailable[] = {InflateBackend::Zlib};
#endif

}  // namespace

Inflater::~Inflater() = default;

std::unique_ptr<Inflater> MakeInflater(InflateBackend backend) {
    switch (backend) {
        case InflateBackend::Zlib:
            return MakeZlibInflater();
        case InflateBackend::Isal:
#if QUARLEN_HAVE_ISAL
            return MakeIsalInflater();
#else
            break;
#endif
    }
    throw std::invalid_argument(std::string("inflate back end not built: ") +
                                InflateBackendName(backend));
}

std::unique_ptr<Inflater> MakeInflater() {
    return MakeInflater(DefaultInflateBackend());
}

InflateBackend DefaultInflateBackend() {
#if QUARLEN_HAVE_ISAL
    return InflateBackend::Isal;
#else
    return InflateBackend::Zlib;
#endif
}

std::span<const InflateBackend> AvailableInflateBackends() {
    return kAvailable;
}

const char* InflateBackendName(InflateBackend backend) {
    switch (backend) {
        case InflateBackend::Zlib:
            return "zlib";
        case InflateBackend::Isal:
            return "isal";
    }
    return "unknown";
}

}  // namespace quarlen
