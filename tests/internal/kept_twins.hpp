// Twin hosts for the kept views of the tables: the same changes, made in every
// way a host may make them between two calls, go to two sets of tables, one
// host's calls using the kept views and the other's not, so that their
// outcomes can be compared (the differential test and the fuzz target).
#ifndef TAMSEL_TESTS_KEPT_TWINS_HPP
#define TAMSEL_TESTS_KEPT_TWINS_HPP

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kept/session.hpp"
#include "table_entries.hpp"
#include "tamsel/tamsel.hpp"
#include "uTamsel_Main.hpp"

namespace tamsel::reference {

namespace ex = tamsel::expansion;

using tamsel::Table;
using tamsel::test::Entries;
using tamsel::test::entries;

struct Tables {
    Table special, system, dynamic;
};

struct Outcome {
    std::string text, error;
    bool operator==(const Outcome&) const = default;
};

// One host's tables and the calls it makes; `kept` says whether its calls may
// use the kept views.
struct Host {
    Tables t;
    bool kept;
    // Whether the next call comes with the host's word that the tables stand
    // as the library's last call left them (TamselMMVouch).
    bool vouch = false;

    void give_word() const {
        if (vouch) tamsel::vouch_for(t.special, t.system, t.dynamic);
        else TamselMMVouch(nullptr, 0);  // no word withdraws an earlier one
    }

    Outcome expand(const std::string& in) {
        ex::use_kept_views(kept);
        give_word();
        Outcome o;
        tamsel::Text out;
        try {
            ex::TablesCall call(t.special.get(), t.system.get(), t.dynamic.get());
            tamsel::process_macros(out.var(), in, t.special.get(), t.system.get(), t.dynamic.get(), call);
        } catch (const tamsel::ConvertError& e) {
            o.error = e.message();
        }
        o.text = std::string(out.view());
        ex::use_kept_views(true);
        return o;
    }

    void define(const std::string& line) {
        ex::use_kept_views(kept);
        tamsel::ScriptFile file = tamsel::ScriptFile::memory("");
        const tamsel::Text text(line);
        give_word();
        ex::TablesCall call(t.special.get(), t.system.get(), t.dynamic.get());
        tamsel::add_dynamic_macros(text.get(), t.dynamic.var(), t.special.var(), t.system.var(), file.get(), call);
        ex::use_kept_views(true);
    }

    void undefine(const std::string& line) {
        ex::use_kept_views(kept);
        tamsel::ScriptFile file = tamsel::ScriptFile::memory("");
        const tamsel::Text text(line);
        give_word();
        ex::TablesCall call;
        tamsel::delete_dynamic_macros(text.get(), t.dynamic.var(), file.get(), call);
        ex::use_kept_views(true);
    }
};

// Chooses the changes and the inputs; `pick(n)` gives a number below n, from
// a random generator in the tests and from the input in the fuzz target.
class Changes {
public:
    explicit Changes(std::function<std::size_t(std::size_t)> pick) : pick_(std::move(pick)) {}

    int last = -1;
    std::size_t pick(std::size_t n) { return n == 0 ? 0 : pick_(n) % n; }

    std::string word(std::size_t max_length) {
        static const std::string alphabet = "abc%$0.1";
        std::string s;
        for (std::size_t i = 0, n = 1 + pick(max_length); i < n; ++i) s += alphabet[pick(alphabet.size())];
        return s;
    }

    std::string input(const Table& dynamic) {
        std::string s;
        for (std::size_t i = 0, n = pick(6); i < n; ++i) {
            switch (pick(5)) {
            case 0: s += "%$%1..2$" + word(3) + "%0%"; break;
            case 1: s += word(4); break;
            default:
                if (!dynamic.empty()) s += dynamic.name(pick(dynamic.size()));
                break;
            }
        }
        return s;
    }

    // The same change, chosen once, made to both hosts' tables.
    void change(Host& a, Host& b) {
        const int kind = static_cast<int>(pick(10));
        last = kind;
        Table* which[] = {&a.t.dynamic, &a.t.special, &a.t.system};
        const std::size_t role = pick(6) < 4 ? 0 : 1 + pick(2);
        Table& ta = *which[role];
        Table& tb = role == 0 ? b.t.dynamic : role == 1 ? b.t.special : b.t.system;
        const std::size_t n = ta.size();
        const std::size_t i = n ? pick(n) : 0, j = n ? pick(n) : 0;
        switch (kind) {
        case 0: {  // grow
            const std::string name = word(6), value = word(3);
            ta.push(name, value);
            tb.push(name, value);
            break;
        }
        case 1:  // shrink
            if (n > 0) {
                keep(ta[n - 1]);
                keep(tb[n - 1]);
                ta.resize(n - 1);
                tb.resize(n - 1);
            }
            break;
        case 2:  // reorder in place
            if (n > 1) {
                std::swap(ta[i], ta[j]);
                std::swap(tb[i], tb[j]);
            }
            break;
        case 3: {  // replace an entry's name, in place
            if (n == 0) break;
            const std::string name = word(6);
            keep(ta[i]);
            keep(tb[i]);
            replace(ta[i].Name, name);
            replace(tb[i].Name, name);
            break;
        }
        case 4: {  // replace an entry's value, in place
            if (n == 0) break;
            const std::string value = word(4);
            keep(ta[i]);
            keep(tb[i]);
            replace(ta[i].Value, value);
            replace(tb[i].Value, value);
            break;
        }
        case 5: {  // change a byte of a name or value, in place where the host holds the only reference
            if (n == 0) break;
            const bool name = pick(2) == 0;
            const char c = "abc%$"[pick(5)];
            const std::size_t at = pick(64);
            keep(ta[i]);
            keep(tb[i]);
            change_byte(name ? ta[i].Name : ta[i].Value, at, c);
            change_byte(name ? tb[i].Name : tb[i].Value, at, c);
            break;
        }
        case 6: {  // a definition through the library
            const std::string line =
                "\"" + (pick(4) == 0 ? std::string(pick(2) ? "%%" : "%0%") : word(7)) + "\" | \"" + word(5) + "\"";
            a.define(line);
            b.define(line);
            break;
        }
        case 7:  // the host puts the dynamic table in order
            SortDynamicMacroses(a.t.dynamic.var());
            SortDynamicMacroses(b.t.dynamic.var());
            break;
        case 8: {  // the host enters a definition itself: an entry appended, the table put in order
            const std::string name = word(6), value = word(3);
            a.t.dynamic.push(name, value);
            b.t.dynamic.push(name, value);
            SortDynamicMacroses(a.t.dynamic.var());
            SortDynamicMacroses(b.t.dynamic.var());
            break;
        }
        case 9:  // an undefinition through the library, where asked for
            if (undefines && a.t.dynamic.size() > 0) {
                const std::string line = "\"" + std::string(a.t.dynamic.name(pick(a.t.dynamic.size()))) + "\"";
                a.undefine(line);
                b.undefine(line);
            }
            break;
        default:
            break;  // no change
        }
    }

    // Whether the last change was the host's own (not a call of the
    // library's), after which its word for the tables would be false.
    bool by_host() const noexcept { return last != 6 && last != 7 && last != 9; }

    // Kind 9 undefines through the library (off for the seeds of the first
    // differential test, whose runs stay as they were).
    bool undefines = false;

    // With a view left stale on purpose, texts it still points to must stay
    // allocated: the test then holds a reference on every text it drops.
    bool keep_dropped = false;

private:
    void keep(const TamselMacro& m) {
        if (!keep_dropped) return;
        kept_.push_back(tamsel::Text::share(m.Name));
        kept_.push_back(tamsel::Text::share(m.Value));
    }
    std::vector<tamsel::Text> kept_;

    static void replace(TamselText& var, const std::string& s) {
        tamsel::Text fresh(s);
        tamsel::Text old = tamsel::Text::adopt(std::exchange(var, fresh.release()));
    }

    // A host that follows the rule: a text it holds alone it changes in place,
    // a shared one it copies first.
    static void change_byte(TamselText& var, std::size_t at, char c) {
        if (var == nullptr) return;
        at %= tamsel::detail::text_length(var);
        if (tamsel::detail::ref_count(var) == 1) {
            var[at] = c;
            return;
        }
        std::string copy(var, tamsel::detail::text_length(var));
        copy[at] = c;
        replace(var, copy);
    }

    std::function<std::size_t(std::size_t)> pick_;
};

inline Tables starting_tables(Changes& g) {
    Tables t;
    t.system = Table{{"s0", ""}, {"s1", ""}, {"%nn%", ""}, {"%0.", ""}};
    t.special = Table{{"%%", "%"}};
    for (int i = 0; i < 320; ++i) t.dynamic.push(g.word(6), g.word(3));
    SortDynamicMacroses(t.dynamic.var());
    return t;
}

inline Tables copy_of(const Tables& from) {
    using tamsel::test::table_of;
    return Tables{table_of(entries(from.special)), table_of(entries(from.system)),
                  table_of(entries(from.dynamic))};
}

// Rounds of changes, each followed by a few expansions; the number of calls
// whose outcome differed between the twins (a parting of the tables counts
// once and ends the rounds).  `on_difference` is told of each.
// When the host with the views gives its word for the tables: never; only
// where it holds (not on the first call after a change of its own); or on
// every call, also where it is false.
enum class Word { never, honest, always };

inline std::size_t differing_calls(Changes& g, int rounds, const std::function<void(const std::string&)>& on_difference,
                                   Word word = Word::never) {
    Host with{starting_tables(g), true};
    Host without{copy_of(with.t), false};
    std::size_t differing = 0;
    for (int round = 0; round < rounds; ++round) {
        // The word for the tables, where given, comes with the library's own
        // changes (a definition, a sort, an undefinition) too.
        // (Only a definition or an undefinition gives it within a change,
        // and the tables then stand as the last call left them.)
        with.vouch = word != Word::never;
        g.change(with, without);
        if (entries(with.t.dynamic) != entries(without.t.dynamic) ||
            entries(with.t.special) != entries(without.t.special)) {
            ++differing;
            on_difference("tables parted at round " + std::to_string(round) + " after change " +
                          std::to_string(g.last));
            break;  // the twins have parted: nothing further compares
        }
        // Now and then a run of calls long enough for a part the host changed
        // to be indexed again.
        const int calls = g.pick(4) == 0 ? 24 : 4;
        for (int k = 0; k < calls; ++k) {
            with.vouch = word == Word::always || (word == Word::honest && (k > 0 || !g.by_host()));
            const std::string in = g.input(with.t.dynamic);
            if (with.expand(in) != without.expand(in)) {
                ++differing;
                on_difference("round " + std::to_string(round) + " after change " + std::to_string(g.last) +
                              " call " + std::to_string(k) + (with.vouch ? " (word given)" : "") + " input " + in);
            }
        }
    }
    return differing;
}

}  // namespace tamsel::reference

#endif  // TAMSEL_TESTS_KEPT_TWINS_HPP
