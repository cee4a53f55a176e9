// tamsel expand --trace (see trace.hpp).
#include "trace.hpp"

#include "numbers.hpp"
#include "tamsel/detail/repetition_rules.hpp"
#include "render.hpp"

namespace tamsel::tool {

namespace {

class Tracer {
public:
    Tracer(const Tables& tables, const std::function<std::uint32_t(std::string_view)>& defined_at,
           const std::function<std::string(std::size_t)>& place)
        : t_(tables), defined_at_(defined_at), place_(place), block_char_(tamsel::detail::block_character(tables.special.get())) {}

    // The expansion's reading of blocks (tamsel/detail/repetition_rules.hpp):
    // only a block of the input itself can be complete, never one in a body.
    void scan(std::string_view text, std::size_t base, bool body) {
        tamsel::detail::BlockReader blocks(text, block_char_);
        std::size_t pos = 0;
        while (pos < text.size()) {
            if (text.compare(pos, tamsel::detail::kBlockOpener.size(), tamsel::detail::kBlockOpener) == 0) {
                pos = opener(text, pos, base, body, blocks);
                continue;
            }
            if (const std::size_t n = entry(text, pos, base, body)) {
                pos += n;
                continue;
            }
            ++pos;
        }
    }

    std::string out;

private:
    void head(std::size_t offset, bool body) {
        if (place_) {
            if (const std::string where = place_(offset); !where.empty()) {
                out += where;
                if (body) out += " (in the body)";
                out += ": ";
                return;
            }
        }
        out += "at " + std::to_string(offset);
        if (body) out += " (in the body)";
        out += ": ";
    }

    // A block at `pos`, or its opener copied; returns the position behind.
    std::size_t opener(std::string_view text, std::size_t pos, std::size_t base, bool body, tamsel::detail::BlockReader& blocks) {
        tamsel::detail::BlockParts parts{};
        if (body || !blocks.read(pos, parts)) {
            head(base + pos, body);
            out += "\"%$%\" opens no complete block: copied\n";
            return pos + tamsel::detail::kBlockOpener.size();
        }
        const std::size_t dollar = parts.end_end, end = parts.body_end;
        const std::string_view from = text.substr(parts.start_begin, parts.start_end - parts.start_begin);
        const std::string_view to = text.substr(parts.end_begin, parts.end_end - parts.end_begin);
        long long a = 0, b = 0;
        repetition_number(from, a);
        repetition_number(to, b);
        const long long lo = a & 0xFFFF, hi = b & 0xFFFF;
        head(base + pos, body);
        out += "repetition block from " + quote(from) + " (" + std::to_string(lo) + ") to " + quote(to) + " (" +
               std::to_string(hi) + "): " + std::to_string((lo > hi ? lo - hi : hi - lo) + 1) + " copies, width " +
               std::to_string(from.size()) + (lo > hi ? ", counting down" : "") + "\n";
        scan(text.substr(dollar + 1, end - dollar - 1), base + dollar + 1, true);
        return parts.next;
    }

    // The length of the entry that matches at `pos` (traced), 0 for none.
    std::size_t entry(std::string_view text, std::size_t pos, std::size_t base, bool body) {
        const std::string_view at = text.substr(pos);
        for (std::size_t i = 2; i < t_.system.size(); ++i) {
            const std::string_view name = t_.system.name(i);
            // An empty name would match everywhere, and its length 0 would read as no match.
            if (!name.empty() && at.substr(0, name.size()) == name) {
                head(base + pos, body);
                out += "system " + quote(name) + " copied whole\n";
                return name.size();
            }
        }
        const Table* tables[] = {&t_.special, &t_.dynamic};
        const char* names[] = {"special", "dynamic"};
        // The first match wins, not the longest: with "AB" listed before "ABC", the text "ABC"
        // matches "AB" and the scan goes on at "C".
        for (int k = 0; k < 2; ++k) {
            const Table& table = *tables[k];
            for (std::size_t i = 0; i < table.size(); ++i) {
                const std::string_view name = table.name(i);
                if (name.empty() || at.substr(0, name.size()) != name) continue;
                head(base + pos, body);
                out += std::string(names[k]) + " " + quote(name) + " -> " + quote(table.value(i));
                if (const std::uint32_t line = defined_at_(name)) out += " (defined at line " + std::to_string(line) + ")";
                out += '\n';
                return name.size();
            }
        }
        return 0;
    }

    const Tables& t_;
    const std::function<std::uint32_t(std::string_view)>& defined_at_;
    const std::function<std::string(std::size_t)>& place_;
    char block_char_;
};

}  // namespace

std::string trace_expansion(std::string_view input, const Tables& tables,
                            const std::function<std::uint32_t(std::string_view)>& defined_at,
                            const std::function<std::string(std::size_t)>& place) {
    Tracer tracer(tables, defined_at, place);
    tracer.scan(input, 0, false);
    return std::move(tracer.out);
}

}  // namespace tamsel::tool
