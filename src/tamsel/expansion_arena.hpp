// The byte arena of the name index.
#ifndef TAMSEL_EXPANSION_ARENA_HPP
#define TAMSEL_EXPANSION_ARENA_HPP

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

namespace tamsel::expansion {

// A growing run of bytes whose additions, unlike those of a vector, are left
// unset: the index writes every byte it adds.
class Bytes {
public:
    Bytes() = default;
    Bytes(Bytes&& from) noexcept { *this = std::move(from); }
    Bytes& operator=(Bytes&& from) noexcept {
        data_ = std::move(from.data_);
        size_ = std::exchange(from.size_, 0);
        capacity_ = std::exchange(from.capacity_, 0);
        return *this;
    }
    void clear() noexcept { size_ = 0; }
    void reserve(std::size_t n) {
        if (n > capacity_) move_to(n);
    }
    // `n` more bytes at the end, unset.
    char* grow(std::size_t n) {
        if (n > capacity_ - size_) move_to(std::max(capacity_ * 2, size_ + n));
        char* at = data_.get() + size_;
        size_ += n;
        return at;
    }
    // Drops the last `n` bytes (at most size()).
    void drop_back(std::size_t n) noexcept { size_ -= n; }
    const char* data() const noexcept { return data_.get(); }
    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return capacity_; }

private:
    void move_to(std::size_t capacity) {
        auto moved = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ != 0) std::memcpy(moved.get(), data_.get(), size_);
        data_ = std::move(moved);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0, capacity_ = 0;
};

}  // namespace tamsel::expansion

#endif  // TAMSEL_EXPANSION_ARENA_HPP
