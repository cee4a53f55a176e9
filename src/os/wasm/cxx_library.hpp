// What the C++ library of the WebAssembly toolchain lacks of C++20 and the
// project uses: std::atomic_ref, on the compiler's atomic built-ins;
// make_unique_for_overwrite; and the
// conversions of a double to and from text, on the C library's (whose
// locale here is always "C": the standard defines to_chars with a precision
// as printf's %.*g, and from_chars as strtod's reading less the forms that
// strtod takes besides).  Read before every C++ source of the WebAssembly
// build (the build names it with -include), and each only where the
// library has no such thing of its own.
#ifndef TAMSEL_OS_WASM_CXX_LIBRARY_HPP
#define TAMSEL_OS_WASM_CXX_LIBRARY_HPP

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <system_error>
#include <version>

#if !defined(__cpp_lib_atomic_ref)
namespace std {

template <class T>
class atomic_ref {
public:
    static_assert(std::is_trivially_copyable_v<T>, "atomic_ref needs a trivially copyable type");
    explicit atomic_ref(T& object) noexcept : p_(&object) {}
    atomic_ref(const atomic_ref&) noexcept = default;
    atomic_ref& operator=(const atomic_ref&) = delete;

    T load(memory_order order = memory_order_seq_cst) const noexcept { return __atomic_load_n(p_, int(order)); }
    void store(T value, memory_order order = memory_order_seq_cst) const noexcept {
        __atomic_store_n(p_, value, int(order));
    }
    T exchange(T value, memory_order order = memory_order_seq_cst) const noexcept {
        return __atomic_exchange_n(p_, value, int(order));
    }
    bool compare_exchange_strong(T& expected, T desired, memory_order order = memory_order_seq_cst) const noexcept {
        return __atomic_compare_exchange_n(p_, &expected, desired, false, int(order), int(failure_order(order)));
    }
    bool compare_exchange_weak(T& expected, T desired, memory_order order = memory_order_seq_cst) const noexcept {
        return __atomic_compare_exchange_n(p_, &expected, desired, true, int(order), int(failure_order(order)));
    }
    T fetch_add(T value, memory_order order = memory_order_seq_cst) const noexcept {
        return __atomic_fetch_add(p_, value, int(order));
    }
    T fetch_sub(T value, memory_order order = memory_order_seq_cst) const noexcept {
        return __atomic_fetch_sub(p_, value, int(order));
    }
    operator T() const noexcept { return load(); }

private:
    // The order of a failed compare-exchange: no release in it.
    static memory_order failure_order(memory_order order) noexcept {
        if (order == memory_order_acq_rel) return memory_order_acquire;
        if (order == memory_order_release) return memory_order_relaxed;
        return order;
    }
    T* p_;
};

}  // namespace std
#endif

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {

// An array whose elements are left as they come (default-initialised).
template <class T>
    requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t n) {
    return unique_ptr<T>(new remove_extent_t<T>[n]);
}
template <class T>
    requires(!is_array_v<T>)
unique_ptr<T> make_unique_for_overwrite() {
    return unique_ptr<T>(new T);
}

}  // namespace std
#endif

#if !defined(__cpp_lib_to_chars)
namespace std {

// The shortest form is not made here: the project always names a precision.
inline to_chars_result to_chars(char* first, char* last, double value, chars_format format, int precision) {
    const char* form = format == chars_format::general      ? "%.*g"
                       : format == chars_format::scientific ? "%.*e"
                       : format == chars_format::fixed      ? "%.*f"
                                                            : "%.*a";
    char buffer[400];
    const int n = std::snprintf(buffer, sizeof buffer, form, precision, value);
    if (n < 0 || n >= static_cast<int>(sizeof buffer) || n > last - first) return {last, errc::value_too_large};
    std::memcpy(first, buffer, static_cast<size_t>(n));
    return {first + n, errc()};
}

// A decimal number: an optional '-', digits with at most one '.', then an
// optional exponent (e or E, an optional sign, digits); infinity and NaN as
// strtod spells them.  Out of range where a finite text gives an infinity, or
// a text with a digit other than 0 gives zero.
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
    const char* p = first;
    if (p != last && *p == '-') ++p;
    const char* digits = p;
    bool nonzero = false, point = false;
    for (; p != last && ((*p >= '0' && *p <= '9') || (*p == '.' && !point)); ++p) {
        if (*p == '.') point = true;
        else if (*p != '0') nonzero = true;
    }
    const bool has_digit = p - digits > (point ? 1 : 0);
    if (!has_digit) {
        // Only the spelled-out values are left: "inf", "infinity", "nan".
        string word(digits, static_cast<size_t>(last - digits));
        for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        size_t used = word.rfind("infinity", 0) == 0 ? 8 : word.rfind("inf", 0) == 0 ? 3 : word.rfind("nan", 0) == 0 ? 3 : 0;
        if (used == 0) return {first, errc::invalid_argument};
        const double v = word[0] == 'n' ? NAN : INFINITY;
        value = *first == '-' ? -v : v;
        return {digits + used, errc()};
    }
    if (p != last && (*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        if (e != last && (*e == '+' || *e == '-')) ++e;
        const char* e_digits = e;
        while (e != last && *e >= '0' && *e <= '9') ++e;
        if (e != e_digits) p = e;
    }
    const string text(first, static_cast<size_t>(p - first));
    errno = 0;
    const double v = std::strtod(text.c_str(), nullptr);
    if (std::isinf(v) || (v == 0 && nonzero)) return {p, errc::result_out_of_range};
    value = v;
    return {p, errc()};
}

}  // namespace std
#endif

#endif  // TAMSEL_OS_WASM_CXX_LIBRARY_HPP
