// The kept views of the tables under changes chosen by the fuzz input: twin
// hosts (tests/internal/kept_twins.hpp) get the same changes, in every way a
// host may make them between calls, and every call must give the same
// outcome with the views as without them.
#include "fuzz_common.hpp"
#include "internal/kept_twins.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tamsel::test::NoLeak no_leak;
    {
        tamsel::test::Input in(data, size);
        tamsel::reference::Changes g([&in](std::size_t n) -> std::size_t {
            return n <= 256 ? in.byte() : in.u16();
        });
        const int rounds = 1 + static_cast<int>(size / 4);
        const std::size_t differing = tamsel::reference::differing_calls(g, rounds, [](const std::string& what) {
            tamsel::test::fail("kept view differs:", what);
        });
        tamsel::test::check(differing == 0, "kept view differs");
    }
    return 0;
}
