// An allocator for the library's own working memory that takes its blocks
// from the shared memory manager, so that they count against the host's
// budget (TamselMMSetLimit) like the texts and tables do.  Out of memory
// raises std::bad_alloc, which every routine's boundary reports as
// "Out of memory".
#ifndef TAMSEL_RUNTIME_BUDGET_ALLOCATOR_HPP
#define TAMSEL_RUNTIME_BUDGET_ALLOCATOR_HPP

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "tamsel/tamsel_mm.h"

namespace tamsel {

template <class T>
struct BudgetAllocator {
    using value_type = T;
    BudgetAllocator() noexcept = default;
    template <class U>
    BudgetAllocator(const BudgetAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(INTPTR_MAX) / sizeof(T)) throw std::bad_alloc();
        void* p = TamselGetMem(static_cast<intptr_t>(n * sizeof(T)));
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { (void)TamselFreeMem(p); }

    template <class U>
    bool operator==(const BudgetAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using BudgetVector = std::vector<T, BudgetAllocator<T>>;

}  // namespace tamsel

#endif  // TAMSEL_RUNTIME_BUDGET_ALLOCATOR_HPP
