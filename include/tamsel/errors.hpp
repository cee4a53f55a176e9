// Tamsel failure classes.
//
// Inside the library every failure is a C++ exception of this small hierarchy;
// what() is the message the host sees.  On Linux the exceptions leave the
// exported routines as they are, and a C++ host catches them by type (the type
// information is exported from the library):
//
//     try { ProcessMacros(&out, in, &special, &system, &dynamic); }
//     catch (const tamsel::ConvertError& e) { ... e.what() ... }
//     catch (const tamsel::Error& e) { ... e.kind(), e.code() ... }
//
// On 32-bit Windows a C++ exception cannot cross into a host built with
// another compiler (or into another module with a run-time of its own), so
// each exported routine turns it into a structured exception, raised as not
// continuable, after the routine's temporaries have been released.  Its code
// is TAMSEL_EXCEPTION_CODE (tamsel/tamsel_config.h) and its parameters are:
//     [TAMSEL_EXCEPTION_KIND]     the ErrorKind below (0 for a failure of
//                                 no known kind)
//     [TAMSEL_EXCEPTION_IO_CODE]  the input/output code, 0 for other kinds
//     [TAMSEL_EXCEPTION_MESSAGE]  the address of the NUL-terminated message;
//                                 it stays valid until the next failure on
//                                 the same thread or until the library is
//                                 unloaded
// A C host compiled with __try/__except catches it with an exception filter:
//
//     static int tamsel_filter(EXCEPTION_POINTERS* p, char* msg, size_t size) {
//         const EXCEPTION_RECORD* r = p->ExceptionRecord;
//         if (r->ExceptionCode != TAMSEL_EXCEPTION_CODE) return EXCEPTION_CONTINUE_SEARCH;
//         snprintf(msg, size, "%s", (const char*)r->ExceptionInformation[TAMSEL_EXCEPTION_MESSAGE]);
//         return EXCEPTION_EXECUTE_HANDLER;
//     }
//     __try { LineRead(&line, &file); }
//     __except (tamsel_filter(GetExceptionInformation(), msg, sizeof msg)) { ... }
//
// A C++ host (any compiler that runs on 32-bit Windows, mingw-w64 included)
// can instead call the routines through tamsel::guarded of
// tamsel/host/structured.hpp, which turns the structured exception back into
// the class below, thrown in the host's own module.
#ifndef TAMSEL_ERRORS_HPP
#define TAMSEL_ERRORS_HPP

#include "tamsel/detail/cxx20.hpp"

#include <cstdint>
#include <exception>
#include <string>

#include "tamsel/tamsel_config.h"

namespace tamsel {

enum class ErrorKind : std::int32_t {
    OutOfMemory = 1,        // "Out of memory"
    InvalidPointer = 2,     // "Invalid pointer operation"
    InOut = 3,              // "I/O error %d", "File not found", ...
    Convert = 4,            // "'%s' is not a valid integer value"
    VariantTypeCast = 5,    // "Invalid variant type conversion"
    VariantInvalidOp = 6,   // "Invalid variant operation"
    VariantUnsupported = 7  // a variant tag the library does not support
};

class TAMSEL_ERROR_API Error : public std::exception {
public:
    Error(ErrorKind kind, std::string message, std::int32_t code = 0)
        : kind_(kind), code_(code), message_(std::move(message)) {}
    ~Error() override;
    const char* what() const noexcept override { return message_.c_str(); }
    ErrorKind kind() const noexcept { return kind_; }
    // The input/output failure code; 0 for other kinds.
    std::int32_t code() const noexcept { return code_; }
    const std::string& message() const noexcept { return message_; }

private:
    ErrorKind kind_;
    std::int32_t code_;
    std::string message_;
};

class TAMSEL_ERROR_API OutOfMemoryError : public Error {
public:
    OutOfMemoryError() : Error(ErrorKind::OutOfMemory, "Out of memory") {}
    ~OutOfMemoryError() override;
};

class TAMSEL_ERROR_API InvalidPointerError : public Error {
public:
    InvalidPointerError() : Error(ErrorKind::InvalidPointer, "Invalid pointer operation") {}
    ~InvalidPointerError() override;
};

// An input/output failure of the script file; code() is the failure code.
class TAMSEL_ERROR_API InOutError : public Error {
public:
    explicit InOutError(std::int32_t code) : Error(ErrorKind::InOut, message_for(code), code) {}
    // A failure the host kit tells in words of its own (a directory opened
    // as a script: code 21, "is a directory, not a script").
    InOutError(std::int32_t code, std::string message) : Error(ErrorKind::InOut, std::move(message), code) {}
    ~InOutError() override;
    // "File not found" (2), "Invalid filename" (3), "Too many open files" (4),
    // "File access denied" (5), otherwise "I/O error <code>".
    static std::string message_for(std::int32_t code) {
        switch (code) {
        case 2: return "File not found";
        case 3: return "Invalid filename";
        case 4: return "Too many open files";
        case 5: return "File access denied";
        default: return "I/O error " + decimal(code);
        }
    }

private:
    // The code in decimal.  Written out here because std::to_string would make
    // the library export a table of the standard library's own.
    static std::string decimal(std::int32_t code) {
        char digits[12];
        char* p = digits + sizeof digits;
        std::uint32_t n = code < 0 ? 0u - static_cast<std::uint32_t>(code) : static_cast<std::uint32_t>(code);
        do {
            *--p = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        if (code < 0) *--p = '-';
        return std::string(p, digits + sizeof digits);
    }
};

// A text that does not convert to a number; the message quotes the text.
class TAMSEL_ERROR_API ConvertError : public Error {
public:
    explicit ConvertError(std::string message) : Error(ErrorKind::Convert, std::move(message)) {}
    ~ConvertError() override;
};

// Base of the variant failures.
class TAMSEL_ERROR_API VariantError : public Error {
public:
    VariantError(ErrorKind kind, std::string message) : Error(kind, std::move(message)) {}
    ~VariantError() override;
};

class TAMSEL_ERROR_API VariantTypeCastError : public VariantError {
public:
    VariantTypeCastError() : VariantError(ErrorKind::VariantTypeCast, "Invalid variant type conversion") {}
    ~VariantTypeCastError() override;
};

class TAMSEL_ERROR_API VariantInvalidOpError : public VariantError {
public:
    VariantInvalidOpError() : VariantError(ErrorKind::VariantInvalidOp, "Invalid variant operation") {}
    ~VariantInvalidOpError() override;
};

// A variant whose tag the library does not support: any tag but 0 to 20 and
// 256, so also every by-reference or array form.  The message is
// "Unsupported variant type (<tag>)"; tag() is the tag.
class TAMSEL_ERROR_API VariantUnsupportedError : public VariantError {
public:
    explicit VariantUnsupportedError(std::uint16_t tag)
        : VariantError(ErrorKind::VariantUnsupported, message(tag)), tag_(tag) {}
    ~VariantUnsupportedError() override;
    std::uint16_t tag() const noexcept { return tag_; }

private:
    // Written into one buffer, the number in decimal: not std::to_string,
    // whose digit writer is a template that would be emitted into, and
    // exported from, the library; and not by joining strings, in which the
    // optimiser sees overlapping copies that cannot happen (-Wrestrict).
    static std::string message(std::uint16_t v) {
        static constexpr char kFront[] = "Unsupported variant type (";
        char text[sizeof kFront + 6];
        std::size_t n = sizeof kFront - 1;
        for (std::size_t i = 0; i < n; ++i) text[i] = kFront[i];
        char digits[5];
        std::size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + v % 10);
            v = static_cast<std::uint16_t>(v / 10);
        } while (v != 0);
        while (count != 0) text[n++] = digits[--count];
        text[n++] = ')';
        return std::string(text, n);
    }
    std::uint16_t tag_;
};

#if defined(_WIN32)
// No key function on Windows: each module that uses a class emits its own
// copy of the class's type information.
inline Error::~Error() = default;
inline OutOfMemoryError::~OutOfMemoryError() = default;
inline InvalidPointerError::~InvalidPointerError() = default;
inline InOutError::~InOutError() = default;
inline ConvertError::~ConvertError() = default;
inline VariantError::~VariantError() = default;
inline VariantTypeCastError::~VariantTypeCastError() = default;
inline VariantInvalidOpError::~VariantInvalidOpError() = default;
inline VariantUnsupportedError::~VariantUnsupportedError() = default;
#endif

}  // namespace tamsel

#endif  // TAMSEL_ERRORS_HPP
