// tamsel expand --trace (see trace.hpp).
#include "trace.hpp"

#include "numbers.hpp"
#include "render.hpp"

namespace tamsel::tool {

namespace {

// Follows the scan of an expansion without producing its result: each event becomes a line in out.
// The tables and defined_at are held by reference and must outlive the object.
class Tracer {
public:
    Tracer(const Tables& tables, const std::function<std::uint32_t(std::string_view)>& defined_at)
        : t_(tables), defined_at_(defined_at) {
        // A block character "%" (the first character of the value of the last
        // special entry named "%0%") lets no body end.
        for (std::size_t i = 0; i < t_.special.size(); ++i)
            if (t_.special.name(i) == "%0%") blocks_end_ = t_.special.value(i).substr(0, 1) != "%";
    }

    // base is the offset of text within the whole input, so positions inside a body are reported
    // as input offsets. Each round moves pos forward by at least one byte, which ends the loop.
    void scan(std::string_view text, std::size_t base, bool body) {
        std::size_t pos = 0;
        while (pos < text.size()) {
            // Tested before the tables, so an entry whose name begins with "%$%" is never
            // reported.
            if (text.compare(pos, 3, "%$%") == 0) {
                pos = opener(text, pos, base, body);
                continue;
            }
            if (const std::size_t n = entry(text, pos, base, body)) {
                pos += n;
                continue;
            }
            // A byte that begins no match is passed over without a line in the trace.
            ++pos;
        }
    }

    std::string out;

private:
    void head(std::size_t offset, bool body) {
        out += "at " + std::to_string(offset);
        if (body) out += " (in the body)";
        out += ": ";
    }

    // A block at `pos`, or its opener copied; returns the position behind.
    std::size_t opener(std::string_view text, std::size_t pos, std::size_t base, bool body) {
        // A part that is not found passes npos on to end, so one test covers all three. In
        // "%$%01..03$AB%0%" dots is 5, dollar 9 and end 12; the bounds are "01" and "03", the body
        // starts at 10 and the scan goes on at 15.
        const std::size_t dots = text.find("..", pos + 3);
        const std::size_t dollar = dots == std::string_view::npos ? dots : text.find('$', dots + 2);
        const std::size_t end = dollar == std::string_view::npos ? dollar : text.find("%0%", dollar + 1);
        // Blocks do not nest: inside a body an opener is plain text. Only its three bytes are
        // skipped, so names behind it are still traced.
        if (!blocks_end_ || end == std::string_view::npos || body) {
            head(base + pos, body);
            out += "\"%$%\" opens no complete block: copied\n";
            return pos + 3;
        }
        const std::string_view from = text.substr(pos + 3, dots - pos - 3);
        const std::string_view to = text.substr(dots + 2, dollar - dots - 2);
        long long a = 0, b = 0;
        repetition_number(from, a);
        repetition_number(to, b);
        // Only the low 16 bits of a bound count: 65537 becomes 1.
        const long long lo = a & 0xFFFF, hi = b & 0xFFFF;
        head(base + pos, body);
        // Both bounds are included: 5 to 3 gives 5 - 3 + 1 = 3 copies, counting down. The width is
        // the length of the first bound as written.
        out += "repetition block from " + quote(from) + " (" + std::to_string(lo) + ") to " + quote(to) + " (" +
               std::to_string(hi) + "): " + std::to_string((lo > hi ? lo - hi : hi - lo) + 1) + " copies, width " +
               std::to_string(from.size()) + (lo > hi ? ", counting down" : "") + "\n";
        // The body is scanned once, not once per copy, so a name in it gives one line however
        // often the block repeats.
        scan(text.substr(dollar + 1, end - dollar - 1), base + dollar + 1, true);
        return end + 3;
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
    // Stays true when no special entry is named "%0%". With several, each overwrites the one
    // before, so the last decides; an empty value leaves blocks able to end.
    bool blocks_end_ = true;
};

}  // namespace

std::string trace_expansion(std::string_view input, const Tables& tables,
                            const std::function<std::uint32_t(std::string_view)>& defined_at) {
    Tracer tracer(tables, defined_at);
    tracer.scan(input, 0, false);
    // A member is not moved by a plain return, so std::move spares a copy of the trace.
    return std::move(tracer.out);
}

}  // namespace tamsel::tool
