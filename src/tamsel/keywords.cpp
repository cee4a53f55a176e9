// The two keyword tables: constant texts of the library's image, released
// when the library is unloaded.
#include <cstdint>

#include "uTamsel_Main.hpp"

namespace tamsel {
namespace {

// A text in the boundary layout with the constant reference count -1: never
// freed, never changed, copied whenever it is stored into a host variable.
template <std::size_t N>
struct alignas(8) ConstText {
    std::int32_t refcount = -1;
    std::int32_t length = N - 1;
    char chars[N];
    constexpr ConstText(const char (&s)[N]) : chars{} {
        for (std::size_t i = 0; i < N; ++i) chars[i] = s[i];
    }
    char* text() { return chars; }
};

// Entry 0 of each table is a filler of one NUL character.
struct Filler {
    std::int32_t refcount = -1;
    std::int32_t length = 1;
    char chars[2] = {'\0', '\0'};
};

Filler filler_command, filler_identifier;
ConstText cmd_define("define");
ConstText cmd_undefine("undefine");
ConstText id_firstinit("firstinit");
ConstText id_devok("devok");
ConstText id_deverror("deverror");
ConstText id_initdev("initdev");
ConstText id_initansw("initansw");
ConstText id_profinfo("profinfo");
ConstText id_profinfoansw("profinfoansw");
ConstText id_profw("profw");
ConstText id_profr("profr");
ConstText id_settimeout("settimeout");
ConstText id_setinchan("setinchan");
ConstText id_setinprior("setinprior");
ConstText id_messigon("messigon");
ConstText id_messigoff("messigoff");
ConstText id_setnr("setnr");

// Shutdown of the main unit: give up every entry's reference and set it to
// empty, the device keywords first, then the directive words.
struct KeywordTablesShutdown {
    ~KeywordTablesShutdown() {
        for (char*& entry : Identifiers) {
            text_release_quiet(entry);
            entry = nullptr;
        }
        for (char*& entry : Commands) {
            text_release_quiet(entry);
            entry = nullptr;
        }
    }
};

}  // namespace

char* Commands[3] = {filler_command.chars, cmd_define.text(), cmd_undefine.text()};

char* Identifiers[16] = {filler_identifier.chars, id_firstinit.text(),  id_devok.text(),      id_deverror.text(),
                         id_initdev.text(),      id_initansw.text(),    id_profinfo.text(),   id_profinfoansw.text(),
                         id_profw.text(),        id_profr.text(),       id_settimeout.text(), id_setinchan.text(),
                         id_setinprior.text(),   id_messigon.text(),    id_messigoff.text(),  id_setnr.text()};

namespace {
KeywordTablesShutdown shutdown_keyword_tables;
}

}  // namespace tamsel
