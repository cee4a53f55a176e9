// Host kit: the script file.
//
// tamsel::ScriptFile owns one TamselScriptFile record and its source: a file
// of the operating system or a script held in memory.  Pass `f.get()` where a
// routine takes the script file.  Host and library share the record's one read
// position: a line the host reads with read_line() between library calls is
// the line the library would have read next, and the library goes on behind
// it.  The record's address stays the same when a ScriptFile is moved.
//
//     tamsel::ScriptFile f = tamsel::ScriptFile::open("device.tms");
//     tamsel::Text line;
//     for (LineRead(line.var(), f.get()); !line.empty() && line.data()[0] != ';';
//          LineRead(line.var(), f.get())) { ... }
//
// Line ends: CR LF mode (the default, as the platform's text files are read)
// or LF mode.  Both end a line at LF and at CR LF and drop a lone CR; in CR LF
// mode a character 26 also ends the input (see tamsel/detail/script_reader.hpp).
//
// Failures are InOutError: opening raises the operating system's code (on
// POSIX systems errno, with ENOENT given as 2 "File not found", ENOTDIR and
// ENAMETOOLONG as 3 "Invalid filename", EMFILE and ENFILE as 4 "Too many open
// files", EACCES and EPERM as 5 "File access denied", and EIO as 30, so that
// the codes mean what their messages say); reading a file that is closed
// raises 104.  A directory is no script: opening one raises InOutError code
// 21 with the message "is a directory, not a script" (kDirectoryCode).
#ifndef TAMSEL_HOST_SCRIPT_FILE_HPP
#define TAMSEL_HOST_SCRIPT_FILE_HPP

#include "tamsel/detail/cxx20.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tamsel/detail/script_reader.hpp"
#include "tamsel/errors.hpp"
#include "tamsel/tamsel.h"

namespace tamsel {

enum class LineEnds {
    CrLf,  // CR LF mode: a character 26 ends the input
    Lf     // LF mode: a character 26 is an ordinary character
};

class ScriptFile {
public:
    // The size of the blocks in which a file is read.
    static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
    // The failure code of a directory opened as a script.
    static constexpr std::int32_t kDirectoryCode = 21;

    // Options of an in-memory script, for hosts and tests.
    struct MemoryOptions {
        LineEnds line_ends = LineEnds::CrLf;
        // Bytes handed over per refill; 0 for all at once.
        std::size_t chunk = 0;
        // When not 0: once the bytes are all handed over, every further refill
        // fails with this code (instead of reporting the end of input).
        std::int32_t fail_code = 0;
    };

    // Opens the file at `path` for reading.  Throws InOutError with the
    // operating system's code when it cannot be opened.
    static ScriptFile open(const std::string& path, LineEnds line_ends = LineEnds::CrLf) {
        ScriptFile f(line_ends);
        auto src = std::make_unique<FileSource>();
        src->buffer = std::make_unique<char[]>(kBlockSize);
#if defined(_WIN32)
        src->handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (src->handle == INVALID_HANDLE_VALUE) {
            const auto code = static_cast<std::int32_t>(GetLastError());
            const DWORD attributes = GetFileAttributesA(path.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                throw_directory();
            throw InOutError(code);
        }
#else
        do {
            src->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        } while (src->fd < 0 && errno == EINTR);
        if (src->fd < 0) throw InOutError(os_code(errno));
        struct stat st {};
        if (::fstat(src->fd, &st) == 0 && S_ISDIR(st.st_mode)) throw_directory();  // the source closes it
#endif
        f.record_->refill = &refill_file;
        f.record_->source = src.release();
        f.record_->source_data = kFileSource;
        f.record_->mode = TAMSEL_FILE_INPUT;
        return f;
    }

    // A script held in memory (the bytes are copied), open for reading.
    static ScriptFile memory(std::string_view bytes, MemoryOptions options) {
        ScriptFile f(options.line_ends);
        auto src = std::make_unique<MemorySource>();
        src->bytes.assign(bytes.data(), bytes.size());
        src->chunk = options.chunk;
        src->fail_code = options.fail_code;
        f.record_->refill = &refill_memory;
        f.record_->source = src.release();
        f.record_->source_data = kMemorySource;
        f.record_->mode = TAMSEL_FILE_INPUT;
        return f;
    }
    static ScriptFile memory(std::string_view bytes, LineEnds line_ends = LineEnds::CrLf) {
        MemoryOptions options;
        options.line_ends = line_ends;
        return memory(bytes, options);
    }

    ScriptFile(ScriptFile&&) noexcept = default;
    ScriptFile& operator=(ScriptFile&& other) noexcept {
        if (this != &other) {
            close();
            record_ = std::move(other.record_);
        }
        return *this;
    }
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;
    ~ScriptFile() { close(); }

    // The record to hand to the routines.
    TamselScriptFile* get() noexcept { return record_.get(); }

    // The end test: true when no line is left.  Throws InOutError.
    bool eof() {
        const bool end = detail::end_test(get());
        check();
        return end;
    }

    // Reads the next line (empty where none is left) and moves the shared read
    // position behind it.  Throws InOutError.
    std::string read_line() {
        StringSink sink;
        detail::read_line(get(), sink);
        check();
        return std::move(sink.text);
    }

    // Lines read so far, by the host and the library.
    std::uint32_t lines_read() const noexcept { return record_ ? record_->lines_read : 0; }

    // Closes the source.  The record stays, marked closed: a routine handed it
    // afterwards fails with code 104.
    void close() noexcept {
        if (!record_) return;
        TamselScriptFile* r = record_.get();
        if (r->source != nullptr) {
            if (r->source_data == kFileSource) delete static_cast<FileSource*>(r->source);
            else delete static_cast<MemorySource*>(r->source);
        }
        r->source = nullptr;
        r->refill = nullptr;
        r->buffer = nullptr;
        r->pos = r->end = 0;
        r->mode = TAMSEL_FILE_CLOSED;
    }

private:
    static constexpr std::intptr_t kFileSource = 1;
    static constexpr std::intptr_t kMemorySource = 2;

    struct FileSource {
        std::unique_ptr<char[]> buffer;
#if defined(_WIN32)
        HANDLE handle = INVALID_HANDLE_VALUE;
        ~FileSource() {
            if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        }
#else
        int fd = -1;
        ~FileSource() {
            if (fd >= 0) ::close(fd);
        }
#endif
    };

    struct MemorySource {
        std::string bytes;
        std::size_t next = 0;  // first byte not yet handed over
        std::size_t chunk = 0;
        std::int32_t fail_code = 0;
    };

    struct StringSink {
        std::string text;
        void append(const char* data, std::size_t length) { text.append(data, length); }
    };

    explicit ScriptFile(LineEnds line_ends) : record_(std::make_unique<TamselScriptFile>()) {
        *record_ = TamselScriptFile{};
        record_->crlf = line_ends == LineEnds::CrLf ? 1 : 0;
    }

    [[noreturn]] static void throw_directory() { throw InOutError(kDirectoryCode, "is a directory, not a script"); }

    void check() {
        const std::int32_t code = detail::take_failure(get());
        if (code != 0) throw InOutError(code);
    }

#if !defined(_WIN32)
    static std::int32_t os_code(int e) noexcept {
        switch (e) {
        case ENOENT: return 2;
        case ENOTDIR:
        case ENAMETOOLONG: return 3;
        case EMFILE:
        case ENFILE: return 4;
        case EACCES:
        case EPERM: return 5;
        case EIO: return 30;
        default: return e;
        }
    }
#endif

    static std::int32_t TAMSEL_CALL refill_file(TamselScriptFile* file) {
        auto* src = static_cast<FileSource*>(file->source);
#if defined(_WIN32)
        DWORD got = 0;
        if (!ReadFile(src->handle, src->buffer.get(), static_cast<DWORD>(kBlockSize), &got, nullptr))
            return static_cast<std::int32_t>(GetLastError());
        const auto n = static_cast<std::uint32_t>(got);
#else
        ssize_t got;
        do {
            got = ::read(src->fd, src->buffer.get(), kBlockSize);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return os_code(errno);
        const auto n = static_cast<std::uint32_t>(got);
#endif
        file->buffer = src->buffer.get();
        file->pos = 0;
        file->end = n;
        if (n == 0) file->at_end = 1;
        return 0;
    }

    static std::int32_t TAMSEL_CALL refill_memory(TamselScriptFile* file) {
        auto* src = static_cast<MemorySource*>(file->source);
        const std::size_t left = src->bytes.size() - src->next;
        if (left == 0) {
            if (src->fail_code != 0) return src->fail_code;
            file->at_end = 1;
            return 0;
        }
        std::size_t n = left;
        if (src->chunk != 0 && src->chunk < n) n = src->chunk;
        if (n > 0x7FFFFFFFu) n = 0x7FFFFFFFu;
        file->buffer = src->bytes.data() + src->next;
        file->pos = 0;
        file->end = static_cast<std::uint32_t>(n);
        src->next += n;
        return 0;
    }

    std::unique_ptr<TamselScriptFile> record_;
};

}  // namespace tamsel

#endif  // TAMSEL_HOST_SCRIPT_FILE_HPP
