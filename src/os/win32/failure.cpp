// The structured exception by which a failure leaves the library on Windows.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "os/failure.hpp"
#include "tamsel/errors.hpp"

namespace tamsel {
namespace {

// The calling thread's last failure.  Its message stays where it is until the
// thread's next failure, so a host may read it after unwinding as well.  The
// record is plain data: a thread-local object with a destructor would keep
// the library from being unloaded.  DllMain frees the message buffer when the
// thread ends or the library is unloaded.
struct NotedFailure {
    std::int32_t kind;
    std::int32_t code;
    const char* text;
    std::size_t offset;  // ConvertError: offset() + 1, 0 when not known
    std::size_t length;
    char* buffer;
    std::size_t capacity;
};

thread_local NotedFailure noted{};

constexpr char kOutOfMemory[] = "Out of memory";

void note(std::int32_t kind, std::int32_t code, const char* message) noexcept {
    noted.kind = kind;
    noted.code = code;
    noted.offset = 0;
    noted.length = 0;
    const std::size_t size = std::strlen(message) + 1;
    if (size > noted.capacity) {
        void* grown = std::realloc(noted.buffer, size);
        if (grown == nullptr) {
            // No room for the message: the failure becomes a lack of memory.
            noted.kind = static_cast<std::int32_t>(ErrorKind::OutOfMemory);
            noted.code = 0;
            noted.text = kOutOfMemory;
            return;
        }
        noted.buffer = static_cast<char*>(grown);
        noted.capacity = size;
    }
    std::memcpy(noted.buffer, message, size);
    noted.text = noted.buffer;
}

// Records a failure for the calling thread.  The message is copied into
// storage of the thread's own that lives until its next failure, so its
// address stays valid while the host handles it.
void note_failure(const Error& error) noexcept {
    note(static_cast<std::int32_t>(error.kind()), error.code(), error.what());
    if (const auto* convert = dynamic_cast<const ConvertError*>(&error);
        convert != nullptr && convert->offset() != ConvertError::npos && noted.kind == static_cast<std::int32_t>(ErrorKind::Convert)) {
        noted.offset = convert->offset() + 1;
        noted.length = convert->length();
    }
}

void note_out_of_memory() noexcept { note(static_cast<std::int32_t>(ErrorKind::OutOfMemory), 0, kOutOfMemory); }

// A failure that is not one of the library's classes: kind 0.
void note_unknown_failure(const char* what) noexcept {
    note(0, 0, what != nullptr && *what != '\0' ? what : "Unknown failure");
}

}  // namespace

namespace os {

void catch_failure() {
    try {
        throw;
    } catch (const Error& e) {
        note_failure(e);
    } catch (const std::bad_alloc&) {
        note_out_of_memory();
    } catch (const std::exception& e) {
        note_unknown_failure(e.what());
    } catch (...) {
        note_unknown_failure(nullptr);
    }
}

void release_failure_storage() noexcept {
    std::free(noted.buffer);
    noted = NotedFailure{};
}

void raise_caught_failure() {
    const ULONG_PTR parameters[TAMSEL_EXCEPTION_PARAMETERS] = {
        static_cast<ULONG_PTR>(noted.kind), static_cast<ULONG_PTR>(static_cast<std::uint32_t>(noted.code)),
        reinterpret_cast<ULONG_PTR>(noted.text != nullptr ? noted.text : ""), static_cast<ULONG_PTR>(noted.offset),
        static_cast<ULONG_PTR>(noted.length)};
    RaiseException(TAMSEL_EXCEPTION_CODE, EXCEPTION_NONCONTINUABLE, TAMSEL_EXCEPTION_PARAMETERS, parameters);
    // A handler that asks to continue gets the system's own failure for a
    // non-continuable exception; nothing comes back here.
    std::abort();
}

}  // namespace os
}  // namespace tamsel
