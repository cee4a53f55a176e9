// One expansion's outcome, through an engine or through the plain reference,
// so that the differential test and the fuzz target compare them alike.
#ifndef TAMSEL_TESTS_EXPANSION_OUTCOME_HPP
#define TAMSEL_TESTS_EXPANSION_OUTCOME_HPP

#include <string>
#include <string_view>

#include "expansion_engine.hpp"
#include "internal/expansion_reference.hpp"

namespace tamsel::reference {

struct Outcome {
    std::string text;
    std::string error;  // the message of a conversion failure, empty otherwise
    bool operator==(const Outcome&) const = default;
};

inline Outcome through_engine(std::string_view in, const expansion::Tables& t, expansion::Engine engine) {
    TextBuilder out;
    Outcome o;
    try {
        expansion::expand(out, in, t, engine);
    } catch (const ConvertError& e) {
        o.error = e.message();
    }
    o.text.assign(out.data() ? out.data() : "", out.size());
    return o;
}

inline Outcome through_reference(std::string_view in, const expansion::Tables& t) {
    Outcome o;
    try {
        expand(o.text, in, t.special, t.system, t.dynamic);
    } catch (const ConvertError& e) {
        o.error = e.message();
    }
    return o;
}

}  // namespace tamsel::reference

#endif  // TAMSEL_TESTS_EXPANSION_OUTCOME_HPP
