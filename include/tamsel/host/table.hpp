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

#include "tamsel/detail/cxx20.hpp"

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
    // The entry itself, in the block every holder sees: of a shared table,
    // make it this holder's own first (resize(size())) before changing it.
    TamselMacro& operator[](std::size_t i) noexcept { return table_[i]; }

    // Appends an entry holding copies of the two texts.  Throws
    // OutOfMemoryError, leaving the table as it was.
    void push(std::string_view name, std::string_view value) {
        Text n(name), v(value);
        resize(size() + 1);
        table_[size() - 1].Name = n.release();
        table_[size() - 1].Value = v.release();
    }

    // Sets the number of entries; new ones are empty, dropped ones released.
    // A table shared with another holder is copied first, so the other holder
    // keeps the table it had; afterwards the table is this holder's own.
    // Throws OutOfMemoryError, leaving the table as it was.
    void resize(std::size_t count) {
        const detail::Outcome outcome = detail::resize_table(&table_, count);
        if (outcome == detail::Outcome::OutOfMemory) throw OutOfMemoryError();
        if (outcome == detail::Outcome::InvalidPointer) throw InvalidPointerError();
    }

    // Gives up the table; it is empty afterwards.
    void clear() noexcept { (void)detail::release_table(std::exchange(table_, nullptr)); }

private:
    static std::string_view view(TamselText t) noexcept { return {t ? t : "", detail::text_length(t)}; }

    TamselTable table_ = nullptr;
};

}  // namespace tamsel

#endif  // TAMSEL_HOST_TABLE_HPP
