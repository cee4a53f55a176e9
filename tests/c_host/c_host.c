/*
 * A host written in C that uses the library through the C surface alone
 * (tamsel/tamsel_host.h, with the rehearsal aids of tamsel/tamsel_mm.h).
 *
 * It walks a script statement by statement and routine by routine, checks
 * what the definitions, undefinitions, keyword values and a filled placeholder
 * give, meets each kind of failure as a status with the library's message,
 * hands the surface bad input, and ends with no block of the memory manager
 * left live.  Built as C11 with -Wall -Wextra -Werror; on Windows the same
 * program runs under Wine against TamselHost.dll.
 *
 *   c_host    exit 0 when every check holds; prints each failed check
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "tamsel/tamsel_host.h"
#include "tamsel/tamsel_mm.h"

static int failures = 0;

#define CHECK(cond)                                                       \
    do {                                                                  \
        if (!(cond)) {                                                    \
            ++failures;                                                   \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
        }                                                                 \
    } while (0)

/* The text's bytes equal the NUL-terminated `expected`. */
static int text_is(TamselText t, const char* expected) {
    const char* data = NULL;
    size_t length = 0;
    if (tamsel_text_data(t, &data, &length) != TAMSEL_OK) return 0;
    return length == strlen(expected) && memcmp(data, expected, length) == 0;
}

static int bytes_are(const char* data, size_t length, const char* expected) {
    return length == strlen(expected) && memcmp(data, expected, length) == 0;
}

static TamselText text(const char* s) {
    TamselText t = NULL;
    CHECK(tamsel_text_make(&t, s, strlen(s)) == TAMSEL_OK);
    return t;
}

static void release(TamselText* t) { CHECK(tamsel_text_release(t) == TAMSEL_OK && *t == NULL); }

/* The host's tables: the system table holds two unused entries and then the
 * three placeholders, so that the expansion copies them whole. */
typedef struct Tables {
    TamselTable special, system, dynamic;
} Tables;

static void make_tables(Tables* t) {
    static const char* const placeholders[] = TAMSEL_PLACEHOLDER_NAMES;
    int i;
    t->special = t->system = t->dynamic = NULL;
    CHECK(tamsel_table_append(&t->system, "", 0, "", 0) == TAMSEL_OK);
    CHECK(tamsel_table_append(&t->system, "", 0, "", 0) == TAMSEL_OK);
    for (i = 0; i < TAMSEL_PLACEHOLDER_COUNT; ++i)
        CHECK(tamsel_table_append(&t->system, placeholders[i], strlen(placeholders[i]), "", 0) == TAMSEL_OK);
}

static void release_tables(Tables* t) {
    CHECK(tamsel_table_release(&t->special) == TAMSEL_OK);
    CHECK(tamsel_table_release(&t->system) == TAMSEL_OK);
    CHECK(tamsel_table_release(&t->dynamic) == TAMSEL_OK);
}

static const char kScript[] =
    "; a device\r\n"
    "define \"<DEV>\" | \"A1\"\r\n"
    "define \"<TMP>\" | \"zz\"\r\n"
    "define \"<LONGER>\" | \"<DEV>\" + \"-\"\r\n"
    "\r\n"
    "undefine \"<TMP>\"\r\n"
    "initdev \"<LONGER>:<TMP>:%nn%\"\r\n"
    "profw {\r\n"
    "  \"%$%1..3$<%$>%0%\"\r\n"
    "}\r\n"
    "setnr \"bad %$%1z..3$x%0% block\"\r\n"
    "other words\r\n"
    "messigon \"last\"\r\n";

/* Walks kScript with the walker: one call per statement. */
static void walk_with_walker(void) {
    Tables t;
    TamselScriptFile* file = NULL;
    TamselWalker* w = NULL;
    struct Expected {
        int32_t status, kind;
        uint32_t line;
        int32_t keyword;
        const char* command;
    } const expected[] = {
        {TAMSEL_OK, TAMSEL_STATEMENT_DEFINE, 2, 0, ""},
        {TAMSEL_OK, TAMSEL_STATEMENT_DEFINE, 3, 0, ""},
        {TAMSEL_OK, TAMSEL_STATEMENT_DEFINE, 4, 0, ""},
        {TAMSEL_OK, TAMSEL_STATEMENT_UNDEFINE, 6, 0, ""},
        {TAMSEL_OK, TAMSEL_STATEMENT_KEYWORD, 7, TAMSEL_KEYWORD_INITDEV, "A1-:<TMP>:%nn%"},
        {TAMSEL_OK, TAMSEL_STATEMENT_KEYWORD, 8, TAMSEL_KEYWORD_PROFW, "<1><2><3>"},
        {TAMSEL_E_CONVERT, TAMSEL_STATEMENT_KEYWORD, 11, TAMSEL_KEYWORD_SETNR, ""},
        {TAMSEL_OK, TAMSEL_STATEMENT_OTHER, 12, 0, "other words"},
        {TAMSEL_OK, TAMSEL_STATEMENT_KEYWORD, 13, TAMSEL_KEYWORD_MESSIGON, "last"},
        {TAMSEL_OK, TAMSEL_STATEMENT_END, 14, 0, ""},
    };
    size_t i, count = 0;

    make_tables(&t);
    CHECK(tamsel_script_open_memory(kScript, sizeof kScript - 1, TAMSEL_LINE_ENDS_CRLF, 0, &file) == TAMSEL_OK);
    CHECK(tamsel_walker_open(file, &t.special, &t.system, &t.dynamic, &w) == TAMSEL_OK);
    for (i = 0; i < sizeof expected / sizeof expected[0]; ++i) {
        int32_t kind = -1, keyword = -1;
        uint32_t line = 0;
        const char* command = NULL;
        size_t length = 0;
        const TamselStatus s = tamsel_walker_next(w, &kind, &line, &keyword, &command, &length);
        if (s != expected[i].status || kind != expected[i].kind || line != expected[i].line ||
            keyword != expected[i].keyword || !bytes_are(command, length, expected[i].command)) {
            ++failures;
            fprintf(stderr, "walker statement %u: status %d kind %d line %u keyword %d command '%.*s' (%s)\n",
                    (unsigned)i, (int)s, (int)kind, (unsigned)line, (int)keyword, (int)length, command,
                    tamsel_last_message());
        }
        if (s == TAMSEL_E_CONVERT) CHECK(strcmp(tamsel_last_message(), "'1z' is not a valid integer value") == 0);
    }
    /* What the definitions left: <LONGER> and <DEV>, longest name first. */
    CHECK(tamsel_table_count(t.dynamic, &count) == TAMSEL_OK && count == 2);
    {
        const char *name, *value;
        size_t nl, vl;
        CHECK(tamsel_table_entry(t.dynamic, 0, &name, &nl, &value, &vl) == TAMSEL_OK);
        CHECK(bytes_are(name, nl, "<LONGER>") && bytes_are(value, vl, "A1-"));
        CHECK(tamsel_table_entry(t.dynamic, 1, &name, &nl, &value, &vl) == TAMSEL_OK);
        CHECK(bytes_are(name, nl, "<DEV>") && bytes_are(value, vl, "A1"));
        CHECK(tamsel_table_entry(t.dynamic, 2, &name, &nl, &value, &vl) == TAMSEL_E_INVALID_ARGUMENT);
    }
    /* A walker whose file was closed, or whose table variable was spoilt,
     * says so instead of reading freed or foreign memory. */
    {
        TamselTable kept = t.dynamic;
        static TamselMacro fake[2];
        t.dynamic = &fake[1];
        CHECK(tamsel_walker_next(w, NULL, NULL, NULL, NULL, NULL) == TAMSEL_E_INVALID_ARGUMENT);
        t.dynamic = kept;
    }
    CHECK(tamsel_script_close(&file) == TAMSEL_OK && file == NULL);
    CHECK(tamsel_walker_next(w, NULL, NULL, NULL, NULL, NULL) == TAMSEL_E_INVALID_ARGUMENT);
    CHECK(strcmp(tamsel_last_message(), "tamsel_walker_next: the walker's script file was closed") == 0);
    CHECK(tamsel_walker_close(&w) == TAMSEL_OK && w == NULL);
    CHECK(tamsel_walker_close(&w) == TAMSEL_OK);
    release_tables(&t);
}

/* Walks the first statements of kScript routine by routine, as the walker
 * does, and fills the placeholder of the keyword's command text. */
static void walk_by_routines(void) {
    Tables t;
    TamselScriptFile* file = NULL;
    TamselText line = NULL, value = NULL, command = NULL, filled = NULL, name = NULL;
    int32_t directive = -1, keyword = -1, index = 0, at_end = -1;
    uint32_t lines = 0;
    TamselVariant seven;
    int statement;

    make_tables(&t);
    CHECK(tamsel_script_open_memory(kScript, sizeof kScript - 1, TAMSEL_LINE_ENDS_CRLF, 0, &file) == TAMSEL_OK);
    for (statement = 0; statement < 4; ++statement) {
        CHECK(tamsel_line_read(&line, file) == TAMSEL_OK);
        CHECK(tamsel_appl_command(&line, &directive) == TAMSEL_OK);
        if (directive == TAMSEL_DIRECTIVE_DEFINE)
            CHECK(tamsel_add_dynamic_macros(line, &t.dynamic, &t.special, &t.system, file) == TAMSEL_OK);
        else if (directive == TAMSEL_DIRECTIVE_UNDEFINE)
            CHECK(tamsel_delete_dynamic_macros(line, &t.dynamic, file) == TAMSEL_OK);
        CHECK(directive == (statement < 3 ? TAMSEL_DIRECTIVE_DEFINE : TAMSEL_DIRECTIVE_UNDEFINE));
    }
    CHECK(text_is(line, "\"<TMP>\""));
    CHECK(tamsel_script_lines_read(file, &lines) == TAMSEL_OK && lines == 6);

    name = text("<TMP>");
    CHECK(tamsel_find_macro_in_stack(name, &t.dynamic, &index) == TAMSEL_OK && index == -1);
    release(&name);
    name = text("<DEV>");
    CHECK(tamsel_find_macro_in_stack(name, &t.dynamic, &index) == TAMSEL_OK && index == 1);
    release(&name);

    CHECK(tamsel_line_read(&line, file) == TAMSEL_OK);
    CHECK(tamsel_appl_command(&line, &directive) == TAMSEL_OK && directive == TAMSEL_DIRECTIVE_NONE);
    CHECK(tamsel_identifer(&line, &keyword) == TAMSEL_OK && keyword == TAMSEL_KEYWORD_INITDEV);
    CHECK(tamsel_get_str_value(&value, &line, file) == TAMSEL_OK && text_is(value, "<LONGER>:<TMP>:%nn%"));
    CHECK(tamsel_process_macros(&command, value, &t.special, &t.system, &t.dynamic) == TAMSEL_OK);
    CHECK(text_is(command, "A1-:<TMP>:%nn%"));

    memset(&seven, 0, sizeof seven);
    seven.tag = TAMSEL_VT_I4;
    seven.payload.i4 = 7;
    CHECK(tamsel_find_sys_macro(&filled, TAMSEL_PLACEHOLDER_NUMBER, command, &seven) == TAMSEL_OK);
    CHECK(text_is(filled, "A1-:<TMP>:07"));
    /* A text value goes in place of a list placeholder. */
    {
        TamselText list = text("(%@b1,b2,b3,b4,b5,b6,b7,b8%)"), abc = text("abc"), out = NULL;
        TamselVariant v;
        memset(&v, 0, sizeof v);
        v.tag = TAMSEL_VT_TEXT;
        v.payload.text = abc;
        CHECK(tamsel_find_sys_macro(&out, TAMSEL_PLACEHOLDER_LIST_B, list, &v) == TAMSEL_OK && text_is(out, "(abc)"));
        release(&out);
        release(&abc);
        release(&list);
    }

    /* The rest of the helpers: spacing, a run of bytes, the end test. */
    {
        TamselText s = text(" \t x ");
        CHECK(tamsel_delete_spacing(&s) == TAMSEL_OK && text_is(s, "x "));
        CHECK(tamsel_symb(&s, '-', 3) == TAMSEL_OK && text_is(s, "---"));
        CHECK(tamsel_text_share(s) == TAMSEL_OK);
        {
            TamselText second = s;
            release(&second);
        }
        release(&s);
    }
    CHECK(tamsel_script_at_end(file, &at_end) == TAMSEL_OK && at_end == 0);
    CHECK(tamsel_script_close(&file) == TAMSEL_OK);

    release(&line);
    release(&value);
    release(&command);
    release(&filled);
    release_tables(&t);
}

/* ---- Each kind of failure as a status and message ---------------------------- */

typedef TamselStatus (*Case)(void);

/* What the failing call of a case left, taken at once: the message lasts only
 * until the thread's next call, and a case cleans up behind it. */
static struct {
    TamselStatus status, last_status;
    int32_t io_code;
    char message[256];
    size_t length;
} got;

static TamselStatus note(TamselStatus s) {
    got.status = s;
    got.last_status = tamsel_last_status();
    got.io_code = tamsel_last_io_code();
    got.length = tamsel_last_message_length();
    snprintf(got.message, sizeof got.message, "%s", tamsel_last_message());
    return s;
}

static TamselStatus bad_repetition_number(void) {
    TamselText in = text("x%$%1..0x1G$y%0%"), out = NULL;
    const TamselStatus s = note(tamsel_process_macros(&out, in, NULL, NULL, NULL));
    /* The output holds the expansion in front of the block. */
    CHECK(text_is(out, "x"));
    release(&out);
    release(&in);
    return s;
}

static TamselStatus missing_file(void) {
    TamselScriptFile* file = NULL;
    const TamselStatus s = note(tamsel_script_open("no-such-script.tsl", TAMSEL_LINE_ENDS_CRLF, &file));
    CHECK(file == NULL);
    return s;
}

static TamselStatus failing_read(void) {
    static const char bytes[] = "profw {\n\"a\"\n";
    TamselScriptFile* file = NULL;
    TamselText line = NULL, value = NULL;
    int32_t keyword = 0;
    TamselStatus s;
    CHECK(tamsel_script_open_memory(bytes, sizeof bytes - 1, TAMSEL_LINE_ENDS_LF, 30, &file) == TAMSEL_OK);
    CHECK(tamsel_line_read(&line, file) == TAMSEL_OK && tamsel_identifer(&line, &keyword) == TAMSEL_OK);
    /* The block runs past the last byte, where the source fails. */
    s = note(tamsel_get_str_value(&value, &line, file));
    /* What the open block gathered is not stored: the value stays empty. */
    CHECK(text_is(value, ""));
    release(&value);
    release(&line);
    CHECK(tamsel_script_close(&file) == TAMSEL_OK);
    return s;
}

static TamselStatus closed_file(void) {
    TamselText line = NULL;
    const TamselStatus s = note(tamsel_line_read(&line, NULL));
    release(&line);
    return s;
}

static TamselStatus refused_memory(void) {
    TamselText t = NULL;
    TamselStatus s;
    TamselMMFailRequest(1);
    s = note(tamsel_symb(&t, 'a', 10));
    TamselMMFailRequest(0);
    CHECK(t == NULL);
    return s;
}

static TamselStatus refused_memory_for_a_text(void) {
    TamselText t = NULL;
    TamselStatus s;
    TamselMMFailRequest(1);
    s = note(tamsel_text_make(&t, "abc", 3));
    TamselMMFailRequest(0);
    CHECK(t == NULL);
    return s;
}

static TamselStatus placeholder(uint16_t tag, TamselText value_text) {
    TamselText command = text("<%nn%>"), out = NULL;
    TamselVariant v;
    TamselStatus s;
    memset(&v, 0, sizeof v);
    v.tag = tag;
    v.payload.text = value_text;
    s = note(tamsel_find_sys_macro(&out, TAMSEL_PLACEHOLDER_NUMBER, command, &v));
    CHECK(out == NULL);
    release(&command);
    return s;
}

static TamselStatus empty_value(void) { return placeholder(TAMSEL_VT_EMPTY, NULL); }

static TamselStatus text_that_is_no_number(void) {
    TamselText abc = text("abc");
    const TamselStatus s = placeholder(TAMSEL_VT_TEXT, abc);
    release(&abc);
    return s;
}

static TamselStatus by_reference_value(void) { return placeholder(0x4000 | TAMSEL_VT_I4, NULL); }

static TamselStatus null_output(void) { return note(tamsel_symb(NULL, 'a', 1)); }

/* A text the memory manager never handed out: bytes laid out like a text, in
 * the host's own storage. */
static TamselStatus foreign_text(void) {
    static char fake[16] = {1, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0};
    TamselText out = NULL;
    return note(tamsel_process_macros(&out, fake + 8, NULL, NULL, NULL));
}

static TamselStatus foreign_table(void) {
    static TamselMacro fake[4];
    TamselTable table = &fake[1];
    TamselText in = text("abc"), out = NULL;
    const TamselStatus s = note(tamsel_process_macros(&out, in, NULL, NULL, &table));
    release(&in);
    return s;
}

static TamselStatus released_twice(void) {
    TamselText t = text("abc"), copy = t;
    release(&t);
    return note(tamsel_text_release(&copy)); /* already freed */
}

/* A text the surface has seen live, then freed: its address is remembered
 * from the first call, and must not be taken as live again. */
static TamselStatus used_after_release(void) {
    TamselText t = text("abc"), stale = t;
    CHECK(tamsel_delete_spacing(&t) == TAMSEL_OK);
    release(&t);
    return note(tamsel_delete_spacing(&stale));
}

static TamselStatus foreign_file(void) {
    TamselScriptFile own;
    TamselText line = NULL;
    memset(&own, 0, sizeof own);
    return note(tamsel_line_read(&line, &own));
}

static void failures_as_statuses(void) {
    struct {
        const char* name;
        Case run;
        TamselStatus status;
        int32_t io_code;
        const char* message; /* NULL: any message naming the function */
    } const cases[] = {
        {"bad repetition number", bad_repetition_number, TAMSEL_E_CONVERT, 0, "'0x1G' is not a valid integer value"},
        {"missing file", missing_file, TAMSEL_E_IO, 2, "File not found"},
        {"failing read", failing_read, TAMSEL_E_IO, 30, "I/O error 30"},
        {"closed file", closed_file, TAMSEL_E_IO, 104, "I/O error 104"},
        {"refused memory", refused_memory, TAMSEL_E_OUT_OF_MEMORY, 0, "Out of memory"},
        {"refused memory for a text", refused_memory_for_a_text, TAMSEL_E_OUT_OF_MEMORY, 0, "Out of memory"},
        {"empty value", empty_value, TAMSEL_E_VARIANT_OPERATION, 0, "Invalid variant operation"},
        {"text that is no number", text_that_is_no_number, TAMSEL_E_VARIANT_CONVERSION, 0,
         "Invalid variant type conversion"},
        {"by-reference value", by_reference_value, TAMSEL_E_VARIANT_UNSUPPORTED, 0, "Unsupported variant type (16387)"},
        {"null output", null_output, TAMSEL_E_INVALID_ARGUMENT, 0, "tamsel_symb: output is NULL"},
        {"foreign text", foreign_text, TAMSEL_E_INVALID_ARGUMENT, 0, NULL},
        {"foreign table", foreign_table, TAMSEL_E_INVALID_ARGUMENT, 0, NULL},
        {"released twice", released_twice, TAMSEL_E_INVALID_ARGUMENT, 0, NULL},
        {"used after its release", used_after_release, TAMSEL_E_INVALID_ARGUMENT, 0, NULL},
        {"foreign script file", foreign_file, TAMSEL_E_INVALID_ARGUMENT, 0, NULL},
    };
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const TamselStatus s = cases[i].run();
        const char* m = got.message;
        const int message_ok =
            cases[i].message != NULL ? strcmp(m, cases[i].message) == 0 : strncmp(m, "tamsel_", 7) == 0;
        if (s != cases[i].status || got.status != s || got.last_status != s || got.io_code != cases[i].io_code ||
            !message_ok || got.length != strlen(m)) {
            ++failures;
            fprintf(stderr, "%s: status %d, io code %d, message '%s'\n", cases[i].name, (int)s, (int)got.io_code, m);
        }
    }
    /* A success clears what the thread's last failure left. */
    {
        TamselText t = NULL;
        CHECK(tamsel_symb(&t, 'a', 1) == TAMSEL_OK && tamsel_last_status() == TAMSEL_OK);
        CHECK(strcmp(tamsel_last_message(), "") == 0 && tamsel_last_io_code() == 0);
        CHECK(tamsel_last_message_length() == 0);
        release(&t);
    }
    /* One block in two places (the output variable holding a second
     * reference to the input text): checked once, and still checked. */
    {
        TamselText in = text("abc"), out = in, stale;
        CHECK(tamsel_text_share(in) == TAMSEL_OK);
        CHECK(tamsel_process_macros(&out, in, NULL, NULL, NULL) == TAMSEL_OK && text_is(out, "abc"));
        release(&out);
        stale = in;
        release(&in);
        out = stale;
        CHECK(tamsel_process_macros(&out, stale, NULL, NULL, NULL) == TAMSEL_E_INVALID_ARGUMENT);
        CHECK(out == stale);
    }
}

/* NULL addresses of table variables are the empty table; a NULL script file
 * is a closed one. */
static void null_addresses(void) {
    TamselText in = text("abc"), out = NULL;
    int32_t index = 0;
    CHECK(tamsel_process_macros(&out, in, NULL, NULL, NULL) == TAMSEL_OK && text_is(out, "abc"));
    CHECK(tamsel_find_macro_in_stack(in, NULL, &index) == TAMSEL_OK && index == -1);
    CHECK(tamsel_sort_dynamic_macroses(NULL) == TAMSEL_OK);
    CHECK(tamsel_delete_dynamic_macros(in, NULL, NULL) == TAMSEL_OK);
    release(&out);
    release(&in);
}

/* tamsel_release_held gives up each kind of variable as its own release
 * function does, and refuses a kind it does not know. */
static void release_held(void) {
    Tables t;
    TamselText held = text("abc");
    TamselScriptFile* file = NULL;
    TamselWalker* walker = NULL;
    make_tables(&t);
    CHECK(tamsel_script_open_memory(kScript, sizeof kScript - 1, TAMSEL_LINE_ENDS_CRLF, 0, &file) == TAMSEL_OK);
    CHECK(tamsel_walker_open(file, &t.special, &t.system, &t.dynamic, &walker) == TAMSEL_OK);
    CHECK(tamsel_release_held(99, &held, NULL) == TAMSEL_E_INVALID_ARGUMENT && held != NULL);
    CHECK(tamsel_release_held(TAMSEL_HELD_TEXT, &held, NULL) == TAMSEL_OK && held == NULL);
    CHECK(tamsel_release_held(TAMSEL_HELD_TEXT, &held, NULL) == TAMSEL_OK);  /* NULL: nothing to do */
    CHECK(tamsel_release_held(TAMSEL_HELD_WALKER, &walker, NULL) == TAMSEL_OK && walker == NULL);
    CHECK(tamsel_release_held(TAMSEL_HELD_SCRIPT, &file, NULL) == TAMSEL_OK && file == NULL);
    CHECK(tamsel_release_held(TAMSEL_HELD_TABLE, &t.system, NULL) == TAMSEL_OK && t.system == NULL);
    release_tables(&t);
}

/* The host's word for its tables (tamsel_mm.h) serves exactly the next call
 * that takes tables, also one the surface refuses before it reaches the
 * library: the host's next call, given no word, then sees a change the host
 * made in between.  The host gives back what was kept on its word. */
static void word_of_a_refused_call(void) {
    TamselTable special = NULL, system = NULL, dynamic = NULL;
    TamselText in = text("<n07>|<m07>"), out = NULL, old = NULL;
    const void* tables[3];
    char name[8], value[8];
    int i, k;
    size_t seven = 0;
    for (i = 0; i < 40; ++i) {
        snprintf(name, sizeof name, "<n%02d>", i);
        snprintf(value, sizeof value, "v%02d", i);
        CHECK(tamsel_table_append(&dynamic, name, strlen(name), value, strlen(value)) == TAMSEL_OK);
    }
    /* Enough calls on the word for the library to keep a view of the tables. */
    for (k = 0; k < 40; ++k) {
        tables[0] = special;
        tables[1] = system;
        tables[2] = dynamic;
        if (k > 0) TamselMMVouch(tables, 3);
        CHECK(tamsel_process_macros(&out, in, &special, &system, &dynamic) == TAMSEL_OK);
    }
    CHECK(text_is(out, "v07|<m07>"));
    TamselMMVouch(tables, 3);
    CHECK(tamsel_process_macros(NULL, in, &special, &system, &dynamic) == TAMSEL_E_INVALID_ARGUMENT);
    /* A change a host may make without giving its word: a name replaced. */
    while (seven < 40 && memcmp(dynamic[seven].Name, "<n07>", 5) != 0) ++seven;
    CHECK(seven < 40);
    if (seven < 40) {
        old = dynamic[seven].Name;
        dynamic[seven].Name = text("<m07>");
        release(&old);
    }
    CHECK(tamsel_process_macros(&out, in, &special, &system, &dynamic) == TAMSEL_OK);
    CHECK(text_is(out, "<n07>|v07"));
    TamselMMGiveBack(tables, 3);
    release(&out);
    release(&in);
    CHECK(tamsel_table_release(&dynamic) == TAMSEL_OK);
}

int main(void) {
    walk_with_walker();
    release_held();
    walk_by_routines();
    failures_as_statuses();
    null_addresses();
    word_of_a_refused_call();
    if (TamselMMLiveBlocks() != 0) {
        ++failures;
        fprintf(stderr, "%lld blocks still live\n", (long long)TamselMMLiveBlocks());
    }
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    printf("c_host: every check holds\n");
    return 0;
}
