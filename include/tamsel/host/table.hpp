// Host kit: an owning wrapper for a macro table.
//
// tamsel::Table holds one reference to a table of the boundary layout (the
// 32-bit entry count and reference count before the first TamselMacro record),
// allocated through the shared memory manager, so the library can grow,
// shrink and reorder it.  Pass `t.var()` where a routine takes a table by
// reference.  The destructor gives up the reference; when none is left every
// entry's texts are released and the block freed.
#ifndef TAMSEL_HOST_TABLE_HPP
#define TAMSEL_HOST_TABLE_HPP

#include <cstring>
#include <string_view>
#include <utility>

#include "tamsel/host/text.hpp"

namespace tamsel {

class Table {
public:
    Table() noexcept = default;
    // A table of the given names and values, in this order.
    Table(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
        for (const auto& [name, value] : entries) push(name, value);
    }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    Table(Table&& other) noexcept : table_(std::exchange(other.table_, nullptr)) {}
    Table& operator=(Table&& other) noexcept {
        if (this != &other) {
            clear();
            table_ = std::exchange(other.table_, nullptr);
        }
        return *this;
    }
    ~Table() { clear(); }

    // A second holder of the same table block (its reference count rises).
    Table share() const noexcept {
        Table t;
        t.table_ = table_;
        detail::add_ref(table_);
        return t;
    }

    TamselTable* var() noexcept { return &table_; }
    TamselTable get() const noexcept { return table_; }

    std::size_t size() const noexcept { return detail::table_count(table_); }
    bool empty() const noexcept { return size() == 0; }
    std::string_view name(std::size_t i) const noexcept { return view(table_[i].Name); }
    std::string_view value(std::size_t i) const noexcept { return view(table_[i].Value); }
    TamselMacro& operator[](std::size_t i) noexcept { return table_[i]; }

    // Appends an entry holding copies of the two texts.  Throws
    // OutOfMemoryError.
    void push(std::string_view name, std::string_view value) {
        Text n(name), v(value);
        resize(size() + 1);
        table_[size() - 1].Name = n.release();
        table_[size() - 1].Value = v.release();
    }

    // Sets the number of entries; new ones are empty, dropped ones released.
    void resize(std::size_t count) {
        const std::size_t old = size();
        if (count == old) return;
        if (count == 0) {
            clear();
            return;
        }
        for (std::size_t i = count; i < old; ++i) release_entry(table_[i]);
        const std::size_t bytes = detail::kHeader + count * sizeof(TamselMacro);
        void* block = table_ ? TamselReallocMem(detail::header_of(table_), static_cast<intptr_t>(bytes))
                             : TamselGetMem(static_cast<intptr_t>(bytes));
        if (block == nullptr) throw OutOfMemoryError();
        auto* h = static_cast<TamselBlockHeader*>(block);
        if (table_ == nullptr) h->refcount = 1;
        h->length = static_cast<std::int32_t>(count);
        table_ = reinterpret_cast<TamselMacro*>(static_cast<char*>(block) + detail::kHeader);
        if (count > old) std::memset(table_ + old, 0, (count - old) * sizeof(TamselMacro));
    }

    // Gives up the table; it is empty afterwards.
    void clear() noexcept {
        TamselMacro* t = std::exchange(table_, nullptr);
        if (t == nullptr || !detail::drop_ref(t)) return;
        for (std::size_t i = 0, n = detail::table_count(t); i < n; ++i) release_entry(t[i]);
        TamselFreeMem(detail::header_of(t));
    }

private:
    static std::string_view view(TamselText t) noexcept { return {t ? t : "", detail::text_length(t)}; }
    static void release_entry(TamselMacro& m) noexcept {
        (void)detail::release_text(std::exchange(m.Name, nullptr));
        (void)detail::release_text(std::exchange(m.Value, nullptr));
    }

    TamselTable table_ = nullptr;
};

}  // namespace tamsel

#endif  // TAMSEL_HOST_TABLE_HPP
