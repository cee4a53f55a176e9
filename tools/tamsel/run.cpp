// One run of the command (see run.hpp).
#include "run.hpp"

#include <cerrno>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tamsel::tool {

namespace {

// Routes a run's input and output to callbacks where set, otherwise to descriptors, and tracks
// which run the thread is in. A RunScope points t_run at its Run and puts the earlier pointer back
// when destroyed, so nested scopes must end in reverse order. current_run follows that pointer, so
// the Run must outlive its scope.
thread_local Run* t_run = nullptr;

}  // namespace

Streams::Streams() noexcept {
    s_.input = 0;
    s_.output = 1;
    s_.errors = 2;
}

std::ptrdiff_t Streams::read(char* buffer, std::size_t size, int& error) const {
    if (s_.read != nullptr) {
        const std::ptrdiff_t n = s_.read(s_.context, buffer, size);
        if (n >= 0) return n > static_cast<std::ptrdiff_t>(size) ? static_cast<std::ptrdiff_t>(size) : n;
        // Only results from -2 to -65535 carry a code, so -13 gives 13; -1 and anything lower
        // become 5.
        error = n < -1 && n > -0x10000 ? static_cast<int>(-n) : 5;
        return -1;
    }
    for (;;) {
#if defined(_WIN32)
        const int n = _read(s_.input, buffer, static_cast<unsigned>(size > 0x40000000u ? 0x40000000u : size));
#else
        const ssize_t n = ::read(s_.input, buffer, size);
#endif
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno == EISDIR ? 21 : (errno != 0 ? errno : 5);
            return -1;
        }
        return static_cast<std::ptrdiff_t>(n);
    }
}

int Streams::write(int stream, const char* data, std::size_t size) const {
    if (s_.write != nullptr) return size == 0 ? 0 : s_.write(s_.context, stream, data, size);
    const int fd = stream == 2 ? s_.errors : s_.output;
    while (size != 0) {
#if defined(_WIN32)
        const unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
        const int n = _write(fd, data, chunk);
#else
        const ssize_t n = ::write(fd, data, size);
#endif
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno != 0 ? errno : -1;
        // With bytes still left, a count of 0 would repeat this loop forever, so it ends as a
        // failure.
        if (n == 0) return -1;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

bool Streams::terminal(int stream) const noexcept {
    if (s_.write != nullptr) return (stream == 2 ? s_.errors_terminal : s_.output_terminal) != 0;
    const int fd = stream == 2 ? s_.errors : s_.output;
#if defined(_WIN32)
    return _isatty(fd) != 0;
#else
    return isatty(fd) != 0;
#endif
}

Run& current_run() noexcept {
    if (t_run != nullptr) return *t_run;
    // Built at the thread's first call outside a scope and kept until the thread ends, so later
    // calls there share its state.
    thread_local Run own;
    return own;
}

RunScope::RunScope(Run& run) noexcept : before_(t_run) { t_run = &run; }
RunScope::~RunScope() { t_run = before_; }

}  // namespace tamsel::tool
