// The incremental check (see incremental.hpp).
#include "incremental.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <span>

#include "../check/check.hpp"

namespace tamsel::tool::lsp {

namespace {

// The length of the common front of `a` and `b`, compared a block at a time.
std::size_t common_front(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    constexpr std::size_t kBlock = 4096;
    std::size_t i = 0;
    while (i + kBlock <= n && std::memcmp(a.data() + i, b.data() + i, kBlock) == 0) i += kBlock;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// The length of the common back of `a` and `b`, at most `most`.
std::size_t common_back(std::string_view a, std::string_view b, std::size_t most) {
    constexpr std::size_t kBlock = 4096;
    std::size_t i = 0;
    while (i + kBlock <= most && std::memcmp(a.data() + a.size() - i - kBlock, b.data() + b.size() - i - kBlock, kBlock) == 0)
        i += kBlock;
    while (i < most && a[a.size() - 1 - i] == b[b.size() - 1 - i]) ++i;
    return i;
}

// The starts of the lines of `bytes` in [from, to): behind each LF there.
void add_line_starts(std::string_view bytes, std::size_t from, std::size_t to, std::vector<std::size_t>& starts) {
    for (std::size_t at = from; at < to;) {
        const void* lf = std::memchr(bytes.data() + at, '\n', to - at);
        if (lf == nullptr) break;
        at = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data()) + 1;
        starts.push_back(at);
    }
}

}  // namespace

struct IncrementalCheck::Impl {
    // A kept boundary: where it stands in the text as last checked, and the
    // state there, whose lines are those of the text it was taken in moved
    // by `pending` (applied when the state is next used).
    struct Kept {
        std::uint32_t line = 1;
        std::uint64_t offset = 0;
        std::shared_ptr<CheckState> state;  // null: the script's start
        std::vector<LineShift> pending;
        // Added to the state's numbers of held findings to give those of
        // the findings reported behind it (the walks that made them counted
        // from other starts).
        std::uint64_t held_moved = 0;
    };
    // What the check reported from a kept boundary to the next (the last:
    // to the end).
    struct Segment {
        std::vector<Diagnostic> diagnostics;
        std::vector<std::uint64_t> held;  // of each, its number as a held finding (kNotHeld: none)
        bool names_line = false;  // one of them has a message that names a line
    };

    std::string name;
    CheckSettings settings;
    std::uint32_t every;
    bool checked = false;
    std::string bytes;                // the script as last checked
    std::vector<std::size_t> starts;  // its lines' starts
    std::vector<Kept> kept;           // kept[0]: the start
    std::vector<Segment> segments;    // segments[k]: from kept[k] on

    // Walks from kept[from] on (its state's lines already moved), keeping
    // states and segments anew; `meet(boundary)` says whether the walk has
    // met the last check's walk there.  The kept boundaries and segments
    // behind kept[from] are dropped.
    void walk(std::string_view now, std::size_t from, const std::function<bool(const CheckBoundary&)>& meet) {
        kept.resize(from + 1);
        segments.resize(from + 1);
        segments[from] = Segment();
        std::uint32_t last_kept = kept[from].line;
        // The held findings keep the numbers of the walks before: the walk
        // counts from the state's number, the segments from it moved.
        const std::uint64_t moved = kept[from].held_moved;
        const HeldReport report = [&](const Diagnostic& d, std::uint64_t held) {
            Segment& s = segments.back();
            s.diagnostics.push_back(d);
            s.held.push_back(held == kNotHeld ? kNotHeld : held + moved);
            Diagnostic& kept_d = s.diagnostics.back();
            kept_d.source.clear();  // the server shows no source line
            kept_d.source.shrink_to_fit();
            kept_d.has_source = false;
            s.names_line = s.names_line || message_names_line(d);
        };
        const auto at = [&](const CheckBoundary& b) {
            const std::uint64_t offset = b.offset();
            // Only behind a line's LF: a last line without one may grow.
            if (offset == 0 || offset > now.size() || now[static_cast<std::size_t>(offset - 1)] != '\n') return true;
            if (meet(b)) return false;
            if (b.line() >= last_kept + every) {
                kept.push_back(Kept{b.line(), offset, b.state(), {}, moved});
                segments.emplace_back();
                last_kept = b.line();
            }
            return true;
        };
        const Kept& start = kept[from];
        check_from(now, name, settings, CheckStart{start.line, start.offset, start.state.get()}, report, at);
    }

    void whole(std::string_view now) {
        kept.assign(1, Kept());
        segments.clear();
        walk(now, 0, [](const CheckBoundary&) { return false; });
        starts.assign(1, 0);
        add_line_starts(now, 0, now.size(), starts);
    }
};

IncrementalCheck::IncrementalCheck(std::string name, Settings settings, std::uint32_t every) : impl_(std::make_unique<Impl>()) {
    impl_->name = std::move(name);
    impl_->settings.lf = settings.lf;
    impl_->settings.system = std::move(settings.system);
    impl_->every = std::max<std::uint32_t>(every, 1);
}
IncrementalCheck::~IncrementalCheck() = default;
IncrementalCheck::IncrementalCheck(IncrementalCheck&&) noexcept = default;
IncrementalCheck& IncrementalCheck::operator=(IncrementalCheck&&) noexcept = default;

std::size_t IncrementalCheck::kept_states() const noexcept { return impl_->kept.size() - 1; }

std::vector<Finding> IncrementalCheck::check(std::string_view now) {
    try {
        return check_again(now);
    } catch (...) {
        // Half made (out of memory): the next check is a whole one.
        impl_->checked = false;
        impl_->kept.clear();
        impl_->segments.clear();
        throw;
    }
}

std::vector<Finding> IncrementalCheck::check_again(std::string_view now) {
    Impl& m = *impl_;
    walked_ = Walked{};
    if (!m.checked) {
        m.whole(now);
        m.checked = true;
        walked_ = Walked{1, 0, true};
    } else if (m.bytes != now) {
        // The change: bytes [front, old size - back) became [front, new size - back).
        const std::string_view old = m.bytes;
        const std::size_t front = common_front(old, now);
        const std::size_t back = common_back(old, now, std::min(old.size(), now.size()) - front);
        const std::size_t old_tail = old.size() - back, new_tail = now.size() - back;
        const std::int64_t bytes_moved = static_cast<std::int64_t>(now.size()) - static_cast<std::int64_t>(old.size());
        // The lines: those starting at or before `front` stay; those starting
        // behind the old change's end move by the lines it added.
        std::vector<std::size_t> starts;
        starts.reserve(m.starts.size() + 16);
        const auto first_moved = std::upper_bound(m.starts.begin(), m.starts.end(), old_tail);
        const auto kept_end = std::upper_bound(m.starts.begin(), m.starts.end(), front);
        starts.assign(m.starts.begin(), kept_end);
        add_line_starts(now, front, new_tail, starts);
        const std::size_t added = starts.size();
        for (auto it = first_moved; it != m.starts.end(); ++it)
            starts.push_back(static_cast<std::size_t>(static_cast<std::int64_t>(*it) + bytes_moved));
        LineShift shift;
        shift.first = static_cast<std::uint32_t>(kept_end - m.starts.begin());  // the line holding byte `front`
        shift.after = static_cast<std::uint32_t>(first_moved - m.starts.begin()) + 1;
        shift.delta = static_cast<std::int64_t>(added) - static_cast<std::int64_t>(first_moved - m.starts.begin());

        // The last kept state in front of the change that can be taken up.
        std::size_t from = 0;
        for (std::size_t k = m.kept.size(); k-- > 1;) {
            Impl::Kept& c = m.kept[k];
            if (c.offset > front) continue;
            if (!c.pending.empty()) {
                shift_state(*c.state, c.pending);
                c.pending.clear();
            }
            if (usable(*c.state)) {
                from = k;
                break;
            }
        }
        // The old walk's boundaries behind the change, and whether any
        // segment from each on names a line in a message (whose number
        // would not move with its line).
        std::vector<Impl::Kept> old_kept(std::make_move_iterator(m.kept.begin() + static_cast<std::ptrdiff_t>(from) + 1),
                                         std::make_move_iterator(m.kept.end()));
        std::vector<Impl::Segment> old_segments(
            std::make_move_iterator(m.segments.begin() + static_cast<std::ptrdiff_t>(from) + 1),
            std::make_move_iterator(m.segments.end()));
        std::vector<bool> tail_names_line(old_segments.size() + 1, false);
        for (std::size_t k = old_segments.size(); k-- > 0;)
            tail_names_line[k] = tail_names_line[k + 1] || old_segments[k].names_line;
        std::size_t next = 0, met = SIZE_MAX;
        std::vector<LineShift> shifts;
        std::vector<HeldChange> changed;
        std::uint64_t held_moved = 0;  // from the old walk's numbers of held findings to the new one's
        std::uint64_t old_first = 0;   // the old walk's number of the first finding held at the boundary met
        const auto meet = [&](const CheckBoundary& b) {
            const std::uint64_t at = b.offset();
            if (at < new_tail) return false;
            while (next < old_kept.size() && old_kept[next].offset + bytes_moved < at) ++next;
            if (next == old_kept.size()) return false;
            const Impl::Kept& o = old_kept[next];
            if (o.offset + bytes_moved != at || o.offset < old_tail || !usable(*o.state)) return false;
            if (shift.moves() && tail_names_line[next]) return false;
            shifts = o.pending;
            shifts.push_back(shift);
            if (!b.same(*o.state, shifts, changed)) return false;
            old_first = first_held(*o.state) + o.held_moved;
            held_moved = b.first_held() + m.kept[from].held_moved - old_first;
            met = next;
            return true;
        };
        m.walk(now, from, meet);
        walked_.first = m.kept[from].line;
        if (met != SIZE_MAX) {
            walked_.last = old_kept[met].line + static_cast<std::uint32_t>(shift.delta);
            for (std::size_t k = met; k < old_kept.size(); ++k) {
                Impl::Kept& o = old_kept[k];
                o.offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(o.offset) + bytes_moved);
                o.line = shift(o.line);
                o.pending.push_back(shift);
                if (!changed.empty()) {
                    // The findings it still holds back, as the walk holds them.
                    shift_state(*o.state, o.pending);
                    o.pending.clear();
                    apply_held_changes(*o.state, old_first - o.held_moved, changed);
                }
                o.held_moved += held_moved;
                m.kept.push_back(std::move(o));
            }
            // The segment the walk ended in runs to the boundary it met;
            // the old ones from there on follow, moved with their lines.
            // A finding held back at the boundary met that the walk now
            // holds otherwise is reported as the walk holds it.
            std::sort(changed.begin(), changed.end(), [](const HeldChange& a, const HeldChange& b) { return a.index < b.index; });
            for (std::size_t k = met; k < old_segments.size(); ++k) {
                Impl::Segment& s = old_segments[k];
                for (std::size_t i = 0; i < s.diagnostics.size(); ++i) {
                    Diagnostic& d = s.diagnostics[i];
                    std::uint64_t& held = s.held[i];
                    const HeldChange* c = nullptr;
                    if (held != kNotHeld) {
                        // Its place in the ring at the boundary met, counted as the old walk did.
                        const std::uint64_t index = held - old_first;
                        const auto it = std::lower_bound(changed.begin(), changed.end(), index,
                                                         [](const HeldChange& h, std::uint64_t x) { return h.index < x; });
                        if (it != changed.end() && it->index == index) c = &*it;
                        held += held_moved;
                    }
                    if (c != nullptr) {
                        apply_held_change(d, *c);
                        s.names_line = s.names_line || message_names_line(d);
                    } else if (shift.moves() && d.line != 0) {
                        d.line = shift(d.line);
                    }
                }
                m.segments.push_back(std::move(s));
            }
        }
        m.starts = std::move(starts);
    }
    m.bytes.assign(now.data(), now.size());
    std::vector<Finding> out;
    for (const Impl::Segment& s : m.segments)
        for (const Diagnostic& d : s.diagnostics) add_finding(out, now, m.starts, d);
    return out;
}

}  // namespace tamsel::tool::lsp
