// The serve loop (see server.hpp): the language server's one meeting with
// the operating system, its descriptors, a reader thread and SIGPIPE.
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "server.hpp"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace tamsel::tool::lsp {

namespace {

// What the reader thread hands over: a frame, or the end of the input.
struct Incoming {
    Frame frame;
    bool end = false;
};

class Inbox {
public:
    void put(Incoming m) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(m));
        }
        ready_.notify_one();
    }
    Incoming take() {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty(); });
        Incoming m = std::move(queue_.front());
        queue_.pop_front();
        return m;
    }
    bool empty() {
        std::lock_guard<std::mutex> lock(mutex_);
        return queue_.empty();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Incoming> queue_;
};

constexpr std::size_t kReadSize = std::size_t{1} << 16;

// Reads `fd` into `buffer`: the bytes read, 0 at the end or on a failure.
std::size_t read_some(int fd, char* buffer) {
    for (;;) {
#if defined(_WIN32)
        const int n = _read(fd, buffer, static_cast<unsigned>(kReadSize));
#else
        const ssize_t n = ::read(fd, buffer, kReadSize);
#endif
        if (n < 0 && errno == EINTR) continue;
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

bool write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
#if defined(_WIN32)
        const int w = _write(fd, p, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
#else
        const ssize_t w = ::write(fd, p, n);
#endif
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Reads frames from `fd` into the inbox until the input ends.
void read_frames(int fd, std::uint64_t max_body, Inbox& inbox) {
    FrameReader frames(max_body);
    std::unique_ptr<char[]> buffer;
    try {
        buffer = std::make_unique<char[]>(kReadSize);
    } catch (const std::bad_alloc&) {
        inbox.put(Incoming{{}, true});
        return;
    }
    std::vector<Frame> done;
    for (;;) {
        const std::size_t n = read_some(fd, buffer.get());
        if (n == 0) break;
        try {
            frames.feed(std::string_view(buffer.get(), n), done);
        } catch (const std::bad_alloc&) {
            // No room for even a header line: the input cannot be followed.
            break;
        }
        for (Frame& f : done) inbox.put(Incoming{std::move(f), false});
        done.clear();
    }
    inbox.put(Incoming{{}, true});
}

}  // namespace

int serve(int in, int out, const ServerOptions& options) {
#if defined(_WIN32)
    _setmode(in, _O_BINARY);
    _setmode(out, _O_BINARY);
#else
    std::signal(SIGPIPE, SIG_IGN);  // a client that went away is a failed write, not the end of the process
#endif
    bool failed = false;
    Server server(options, [&failed, out](std::string body) {
        if (failed) return;
        const std::string head = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        if (!write_all(out, head.data(), head.size()) || !write_all(out, body.data(), body.size())) failed = true;
    });
    auto inbox = std::make_shared<Inbox>();
    // The reader blocks in its read while the client is quiet; it is left
    // behind when the server ends (the process ends with it).
    std::thread reader([inbox, in, max = options.max_message] { read_frames(in, max, *inbox); });
    reader.detach();
    for (;;) {
        Incoming m = inbox->take();
        if (m.end) break;
        if (!server.handle(m.frame)) break;
        if (failed) break;
        // Checked once nothing waits: a burst of changes costs one check.
        if (inbox->empty()) server.publish_stale();
        if (failed) break;
    }
    return server.shut_down() ? 0 : 1;
}

}  // namespace tamsel::tool::lsp
