// Host kit for C++ hosts on Windows (32- and 64-bit): the library's
// structured exception turned back into the failure classes of
// tamsel/errors.hpp.
//
// On Windows a failure leaves every routine of the library as the structured
// exception TAMSEL_EXCEPTION_CODE (see tamsel/errors.hpp), because a C++
// exception cannot pass from one module's run-time into another's.  A host
// compiled with a compiler that knows __try/__except catches it there.  A host
// compiled with mingw-w64's g++ or clang, which have no __try, runs each call
// through tamsel::guarded:
//
//     try {
//         tamsel::guarded([&] { LineRead(line.var(), file.get()); });
//     } catch (const tamsel::InOutError& e) {
//         ... e.code(), e.what() ...
//     }
//
// guarded runs the body under an exception handler of its own: on 32-bit
// Windows a registration on the thread's chain (fs:[0]), on 64-bit Windows
// the handler named in the unwind data of a small routine that calls the
// body.  When the library raises its exception, the handler takes kind, code
// and message, unwinds the frames between the library and the body and
// resumes in guarded, which throws the matching failure class in the host's
// own module.  Any other
// structured exception passes on untouched.  The body must not throw (the
// library's routines never do on Windows) and must not leave objects whose
// destructors matter in the frames between guarded and the library.
#ifndef TAMSEL_HOST_STRUCTURED_HPP
#define TAMSEL_HOST_STRUCTURED_HPP

#include "tamsel/detail/cxx20.hpp"

#if !defined(_WIN32) || !(defined(__i386__) || defined(__x86_64__)) || !defined(__GNUC__)
#error "tamsel/host/structured.hpp is for Windows hosts (x86 or x86-64) built with GCC or clang"
#endif

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>

#include "tamsel/errors.hpp"
#include "tamsel/tamsel_config.h"

namespace tamsel {

// A failure as the structured exception reported it.
struct StructuredFailure {
    std::int32_t kind = 0;
    std::int32_t code = 0;
    std::string message;
    std::size_t offset = 0;  // ConvertError: offset() + 1, 0 when not known
    std::size_t length = 0;
};

// Throws the failure class of tamsel/errors.hpp that matches the failure's
// kind, with its message.
[[noreturn]] inline void throw_failure(const StructuredFailure& f) {
    switch (static_cast<ErrorKind>(f.kind)) {
    case ErrorKind::OutOfMemory: throw OutOfMemoryError();
    case ErrorKind::InvalidPointer: throw InvalidPointerError();
    case ErrorKind::InOut: throw InOutError(f.code);
    case ErrorKind::Convert:
        throw ConvertError(f.message, f.offset != 0 ? f.offset - 1 : ConvertError::npos, f.offset != 0 ? f.length : 0);
    case ErrorKind::VariantTypeCast: throw VariantTypeCastError();
    case ErrorKind::VariantInvalidOp: throw VariantInvalidOpError();
    case ErrorKind::VariantUnsupported: {
        // The message names the tag: "Unsupported variant type (<tag>)".
        const std::size_t open = f.message.rfind('(');
        if (open != std::string::npos)
            throw VariantUnsupportedError(static_cast<std::uint16_t>(std::strtoul(f.message.c_str() + open + 1, nullptr, 10)));
        throw VariantError(ErrorKind::VariantUnsupported, f.message);
    }
    }
    throw Error(static_cast<ErrorKind>(f.kind), f.message, f.code);
}

namespace detail {

// The failure the library's exception reported, taken from its record.
inline void take_failure(const EXCEPTION_RECORD* record, StructuredFailure& f) noexcept {
    f.kind = static_cast<std::int32_t>(record->ExceptionInformation[TAMSEL_EXCEPTION_KIND]);
    f.code = static_cast<std::int32_t>(record->ExceptionInformation[TAMSEL_EXCEPTION_IO_CODE]);
    f.offset = static_cast<std::size_t>(record->ExceptionInformation[TAMSEL_EXCEPTION_OFFSET]);
    f.length = static_cast<std::size_t>(record->ExceptionInformation[TAMSEL_EXCEPTION_LENGTH]);
    const char* message = reinterpret_cast<const char*>(record->ExceptionInformation[TAMSEL_EXCEPTION_MESSAGE]);
    try {
        f.message = message != nullptr ? message : "";
    } catch (...) {
        f.kind = static_cast<std::int32_t>(ErrorKind::OutOfMemory);
    }
}

inline bool is_library_failure(const EXCEPTION_RECORD* record) noexcept {
    constexpr DWORD kUnwinding = 0x2 | 0x4;  // EXCEPTION_UNWINDING, EXCEPTION_EXIT_UNWIND
    return (record->ExceptionFlags & kUnwinding) == 0 && record->ExceptionCode == TAMSEL_EXCEPTION_CODE &&
           record->NumberParameters >= TAMSEL_EXCEPTION_PARAMETERS;
}

#if defined(__i386__)

// An exception registration record of the thread's chain (fs:[0]), with what
// the handler needs to resume in run_guarded.
struct GuardFrame {
    GuardFrame* prev;
    EXCEPTION_DISPOSITION(__cdecl* handler)(EXCEPTION_RECORD*, void*, CONTEXT*, void*);
    void* resume[5];  // __builtin_setjmp buffer
    StructuredFailure* failure;
};

inline GuardFrame* guard_chain_head() noexcept {
    GuardFrame* head;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
    return head;
}

inline void guard_chain_set(GuardFrame* head) noexcept { __asm__ __volatile__("movl %0, %%fs:0" : : "r"(head) : "memory"); }

// RtlUnwind(frame, 0, record, 0), keeping the registers it may change on
// some systems (ebx, esi, edi) safe for the caller.
[[gnu::naked, gnu::noinline]] inline void __cdecl guard_unwind(void* /*frame*/, EXCEPTION_RECORD* /*record*/) {
    __asm__(
        "pushl %ebp\n\t"
        "movl %esp, %ebp\n\t"
        "pushl %ebx\n\t"
        "pushl %esi\n\t"
        "pushl %edi\n\t"
        "pushl $0\n\t"
        "pushl 12(%ebp)\n\t"
        "pushl $0\n\t"
        "pushl 8(%ebp)\n\t"
        "call _RtlUnwind@16\n\t"
        "popl %edi\n\t"
        "popl %esi\n\t"
        "popl %ebx\n\t"
        "popl %ebp\n\t"
        "ret");
}

inline EXCEPTION_DISPOSITION __cdecl guard_handler(EXCEPTION_RECORD* record, void* frame, CONTEXT*, void*) {
    if (!is_library_failure(record)) return ExceptionContinueSearch;
    auto* guard = static_cast<GuardFrame*>(frame);
    take_failure(record, *guard->failure);
    guard_unwind(frame, record);
    __builtin_longjmp(guard->resume, 1);
}

// Runs body(context) under a registration of guard_handler.  Returns true,
// with `failure` filled in, when the library's exception ended the call.
[[gnu::noinline]] inline bool run_guarded(void (*body)(void*) noexcept, void* context, StructuredFailure& failure) {
    GuardFrame frame{};
    frame.handler = &guard_handler;
    frame.failure = &failure;
    frame.prev = guard_chain_head();
    if (__builtin_setjmp(frame.resume) == 0) {
        guard_chain_set(&frame);
        body(context);
        guard_chain_set(frame.prev);
        return false;
    }
    guard_chain_set(frame.prev);
    return true;
}

#else  // __x86_64__

// tamsel_guard_call(body, context, failure, resume) calls body(context); its
// unwind data names tamsel_guard_handler as its exception handler.  The
// routine keeps `failure` and `resume` at 32 and 40 bytes above its frame,
// where the handler finds them from the frame address the system gives it.
// When the library's exception passes, the handler fills in the failure and
// resumes in run_guarded (the __builtin_setjmp buffer `resume`), leaving the
// frames between, as the 32-bit registration does after its unwinding (no
// frame of the library's has anything to release: the library released
// everything of the call's own before it raised).  run_guarded, which holds
// the buffer, saves every register the platform's convention preserves, since
// __builtin_setjmp makes the compiler treat them all as changed.  (Unwinding
// to a target with the system's RtlUnwindEx did not resume on the routine's
// own stack under Wine, hence the jump.)  One copy in a program: the
// routine's section is a link-once one.
extern "C" void tamsel_guard_call(void (*body)(void*) noexcept, void* context, StructuredFailure* failure,
                                  void** resume);

extern "C" [[gnu::used]] inline EXCEPTION_DISPOSITION tamsel_guard_handler(EXCEPTION_RECORD* record, void* frame,
                                                                           CONTEXT*, void*) {
    if (!is_library_failure(record)) return ExceptionContinueSearch;
    char* const slots = static_cast<char*>(frame);
    take_failure(record, **reinterpret_cast<StructuredFailure**>(slots + 32));
    __builtin_longjmp(*reinterpret_cast<void***>(slots + 40), 1);
}

// Written ahead of the code of the file (the compiler emits top-level
// assembly first); it ends back in the text section.
__asm__(
    ".section .text$tamsel_guard_call,\"x\"\n\t"
    ".linkonce discard\n\t"
    ".globl tamsel_guard_call\n\t"
    ".def tamsel_guard_call; .scl 2; .type 32; .endef\n\t"
    ".seh_proc tamsel_guard_call\n"
    "tamsel_guard_call:\n\t"
    "pushq %rbp\n\t"
    ".seh_pushreg %rbp\n\t"
    "subq $48, %rsp\n\t"
    ".seh_stackalloc 48\n\t"
    ".seh_endprologue\n\t"
    "movq %r8, 32(%rsp)\n\t"
    "movq %r9, 40(%rsp)\n\t"
    "movq %rcx, %rax\n\t"
    "movq %rdx, %rcx\n\t"
    "callq *%rax\n\t"
    "nop\n\t"
    "addq $48, %rsp\n\t"
    "popq %rbp\n\t"
    "retq\n\t"
    ".seh_handler tamsel_guard_handler, @except\n\t"
    ".seh_endproc\n\t"
    ".text");

// Runs body(context) under tamsel_guard_call.  Returns true, with `failure`
// filled in, when the library's exception ended the call.
// The thread's list of exception registrations (gs:[0]; unused by the 64-bit
// dispatch of the system itself, but kept by some systems for theirs while a
// handler runs) is put back as it was before the call, as the system's
// unwinding would.
[[gnu::noinline]] inline bool run_guarded(void (*body)(void*) noexcept, void* context, StructuredFailure& failure) {
    void* registrations;
    __asm__ __volatile__("movq %%gs:0, %0" : "=r"(registrations));
    void* resume[5];
    if (__builtin_setjmp(resume) == 0) {
        tamsel_guard_call(body, context, &failure, resume);
        return false;
    }
    __asm__ __volatile__("movq %0, %%gs:0" : : "r"(registrations) : "memory");
    return true;
}

#endif

template <class F>
void invoke_guarded_body(void* body) noexcept {
    (*static_cast<F*>(body))();
}

}  // namespace detail

// Calls body() and returns its result; the library's structured exception
// raised inside it leaves as the matching class of tamsel/errors.hpp.
template <class F>
decltype(auto) guarded(F&& body) {
    using Result = std::invoke_result_t<F&>;
    StructuredFailure failure;
    if constexpr (std::is_void_v<Result>) {
        auto call = [&]() noexcept { body(); };
        if (detail::run_guarded(&detail::invoke_guarded_body<decltype(call)>, &call, failure)) throw_failure(failure);
    } else {
        Result result{};
        auto call = [&]() noexcept { result = body(); };
        if (detail::run_guarded(&detail::invoke_guarded_body<decltype(call)>, &call, failure)) throw_failure(failure);
        return result;
    }
}

}  // namespace tamsel

#endif  // TAMSEL_HOST_STRUCTURED_HPP
