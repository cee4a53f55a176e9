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
// another compiler, so each exported routine turns it into a structured
// exception with code TAMSEL_EXCEPTION_CODE whose parameters are:
//     [0] the ErrorKind, [1] the input/output code (0 otherwise),
//     [2] the address of the NUL-terminated message, valid while the
//         exception is being handled.
// A C host catches it with __try/__except and GetExceptionInformation().
#ifndef TAMSEL_ERRORS_HPP
#define TAMSEL_ERRORS_HPP

#include <cstdint>
#include <exception>
#include <string>

#include "tamsel/tamsel_config.h"

// The structured exception code raised on Windows ("customer" bit set).
#define TAMSEL_EXCEPTION_CODE 0xE0544D53u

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

class TAMSEL_API Error : public std::exception {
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

class TAMSEL_API OutOfMemoryError : public Error {
public:
    OutOfMemoryError() : Error(ErrorKind::OutOfMemory, "Out of memory") {}
    ~OutOfMemoryError() override;
};

class TAMSEL_API InvalidPointerError : public Error {
public:
    InvalidPointerError() : Error(ErrorKind::InvalidPointer, "Invalid pointer operation") {}
    ~InvalidPointerError() override;
};

// An input/output failure of the script file; code() is the failure code.
class TAMSEL_API InOutError : public Error {
public:
    explicit InOutError(std::int32_t code) : Error(ErrorKind::InOut, message_for(code), code) {}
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
class TAMSEL_API ConvertError : public Error {
public:
    explicit ConvertError(std::string message) : Error(ErrorKind::Convert, std::move(message)) {}
    ~ConvertError() override;
};

// Base of the variant failures.
class TAMSEL_API VariantError : public Error {
public:
    VariantError(ErrorKind kind, std::string message) : Error(kind, std::move(message)) {}
    ~VariantError() override;
};

class TAMSEL_API VariantTypeCastError : public VariantError {
public:
    VariantTypeCastError() : VariantError(ErrorKind::VariantTypeCast, "Invalid variant type conversion") {}
    ~VariantTypeCastError() override;
};

class TAMSEL_API VariantInvalidOpError : public VariantError {
public:
    VariantInvalidOpError() : VariantError(ErrorKind::VariantInvalidOp, "Invalid variant operation") {}
    ~VariantInvalidOpError() override;
};

// A variant whose tag the library does not support: any tag but 0 to 20 and
// 256, so also every by-reference or array form.  The message is
// "Unsupported variant type (<tag>)"; tag() is the tag.
class TAMSEL_API VariantUnsupportedError : public VariantError {
public:
    explicit VariantUnsupportedError(std::uint16_t tag)
        : VariantError(ErrorKind::VariantUnsupported, "Unsupported variant type (" + decimal(tag) + ")"), tag_(tag) {}
    ~VariantUnsupportedError() override;
    std::uint16_t tag() const noexcept { return tag_; }

private:
    // Not std::to_string: its digit writer is a template that would be emitted
    // into, and exported from, the library.
    static std::string decimal(std::uint16_t v) {
        char digits[5];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v = static_cast<std::uint16_t>(v / 10);
        } while (v != 0);
        std::string s;
        while (n != 0) s.push_back(digits[--n]);
        return s;
    }
    std::uint16_t tag_;
};

}  // namespace tamsel

#endif  // TAMSEL_ERRORS_HPP
