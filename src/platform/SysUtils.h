// Exception classes and formatting helpers that the rest of the code base
// shares: every failure that ends an operation is one of these, carrying a
// message a user can read.
#pragma once

#include <cstdarg>
#include <stdexcept>
#include <string>

namespace quarlen {

// Base of every exception the system raises; what() is the message as shown
// to the user.
class Exception : public std::runtime_error {
  public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// Container index and consistency errors.
class EListError : public Exception {
    using Exception::Exception;
};

// Stream errors (putback overflow, short ReadBuffer/WriteBuffer).
class EStreamError : public Exception {
    using Exception::Exception;
};
class EReadError : public EStreamError {
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
    using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
    using EStreamError::EStreamError;
};

// A system call failed where no short count can report it (SetSize ...).
class EOSError : public Exception {
    using Exception::Exception;
};

// Streaming of a class that was never registered.
class EClassNotFound : public Exception {
    using Exception::Exception;
};

// Assign between incompatible classes.
class EConvertError : public Exception {
    using Exception::Exception;
};

// The platform's input/output exception: a failed open, seek, read, write or
// truncate, with the short text of its code.
class EInOutError : public Exception {
  public:
    EInOutError(int code, const std::string& message) : Exception(message), ErrorCode(code) {}
    int ErrorCode;
};

// The exception for the system error code error (errno on POSIX): the common
// codes get their short texts ("File not found" ...), any other
// "I/O error <code>".
EInOutError InOutErrorFromSystem(int error);
// Code 100: fewer bytes than asked for.
EInOutError ReadBeyondEndError();

// printf-style formatting into a std::string (C99 conversions everywhere).
#ifdef __MINGW32__
std::string Format(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
#else
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif

// a..z onto A..Z and back; every other byte stays (no code page is consulted).
inline char UpCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
inline char LowCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-insensitive comparison folding only a..z onto A..Z, then comparing
// byte values (the ordering the directory sort relies on).
int CompareText(const std::string& a, const std::string& b);
bool SameText(const std::string& a, const std::string& b);
std::string UpperCase(const std::string& s);
std::string LowerCase(const std::string& s);  // A..Z only

// The folder part of a host path: everything before its last separator
// (empty when there is none).
std::string ExtractFileDir(const std::string& path);

}  // namespace quarlen
