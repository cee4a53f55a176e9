// The two keyword tables: constant texts of the library's image, released
// when the library is unloaded.
#include <atomic>
#include <cstdint>

#include "uTamsel_Main.hpp"

namespace tamsel {
namespace {

std::atomic<bool> g_word_tables_loaded{true};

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

Filler filler_directive, filler_keyword;
ConstText directive_define("define");
ConstText directive_undefine("undefine");
ConstText keyword_firstinit("firstinit");
ConstText keyword_devok("devok");
ConstText keyword_deverror("deverror");
ConstText keyword_initdev("initdev");
ConstText keyword_initansw("initansw");
ConstText keyword_profinfo("profinfo");
ConstText keyword_profinfoansw("profinfoansw");
ConstText keyword_profw("profw");
ConstText keyword_profr("profr");
ConstText keyword_settimeout("settimeout");
ConstText keyword_setinchan("setinchan");
ConstText keyword_setinprior("setinprior");
ConstText keyword_messigon("messigon");
ConstText keyword_messigoff("messigoff");
ConstText keyword_setnr("setnr");

// Shutdown of the main unit: give up every entry's reference and set it to
// empty, the keywords first, then the directive words.
struct KeywordTablesShutdown {
    ~KeywordTablesShutdown() {
        g_word_tables_loaded.store(false, std::memory_order_relaxed);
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

bool word_tables_loaded() noexcept { return g_word_tables_loaded.load(std::memory_order_relaxed); }

char* Commands[3] = {filler_directive.chars, directive_define.text(), directive_undefine.text()};

char* Identifiers[16] = {
    filler_keyword.chars,       keyword_firstinit.text(),  keyword_devok.text(),      keyword_deverror.text(),
    keyword_initdev.text(),     keyword_initansw.text(),   keyword_profinfo.text(),   keyword_profinfoansw.text(),
    keyword_profw.text(),       keyword_profr.text(),      keyword_settimeout.text(), keyword_setinchan.text(),
    keyword_setinprior.text(),  keyword_messigon.text(),   keyword_messigoff.text(),  keyword_setnr.text()};

namespace {
KeywordTablesShutdown shutdown_keyword_tables;
}

}  // namespace tamsel
