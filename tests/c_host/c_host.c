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

/* The walker keeps its last step's failure, as the thread told it, after
 * another call has cleared the thread's message. */
static void walker_kept_failure(TamselWalker* w, TamselStatus told) {
    char message[256];
    TamselStatus kept = -1;
    const char* m = NULL;
    size_t ml = 0;
    int32_t code = -1;
    snprintf(message, sizeof message, "%s", tamsel_last_message());
    CHECK(tamsel_text_share(NULL) == TAMSEL_OK && tamsel_last_message_length() == 0);
    CHECK(tamsel_walker_failure(w, &kept, &m, &ml, &code) == TAMSEL_OK);
    if (kept != told || code != 0 || !bytes_are(m, ml, message)) {
        ++failures;
        fprintf(stderr, "walker kept status %d '%.*s', the call told %d '%s'\n", (int)kept, (int)ml, m, (int)told, message);
    }
}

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
        {TAMSEL_OK, TAMSEL_STATEMENT_DEFINE, 2, 0, "A1"}, /* a definition tells the value it entered */
        {TAMSEL_OK, TAMSEL_STATEMENT_DEFINE, 3, 0, "zz"},
        {TAMSEL_OK, TAMSEL_STATEMENT_DEFINE, 4, 0, "A1-"},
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
        walker_kept_failure(w, s);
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

/* ---- Kinds: a text where a table is expected, a table where a text is ---------- */

/* The wrong kind handed to every function that takes a text or a table: each
 * call is refused with TAMSEL_E_INVALID_ARGUMENT, naming what was wrong, and
 * leaves its variables as they were.  The text is 4096 bytes, so that read as
 * a table its length would be a count of 4096 entries far past its block; the
 * table read as a text would be its records (AddressSanitizer, in the asan
 * preset, sees any read past a block). */
static TamselText g_text;   /* a 4096-byte text */
static TamselTable g_table; /* the standard system table */

#define AS_TABLE(t) ((TamselTable)(void*)(t))
#define AS_TEXT(t) ((TamselText)(void*)(t))

static TamselStatus text_share_of_a_table(void) { return tamsel_text_share(AS_TEXT(g_table)); }
static TamselStatus text_release_of_a_table(void) {
    TamselText t = AS_TEXT(g_table);
    return tamsel_text_release(&t);
}
static TamselStatus text_data_of_a_table(void) {
    const char* d = NULL;
    size_t n = 0;
    return tamsel_text_data(AS_TEXT(g_table), &d, &n);
}
static TamselStatus table_append_to_a_text(void) {
    TamselTable t = AS_TABLE(g_text);
    return tamsel_table_append(&t, "a", 1, "b", 1);
}
static TamselStatus table_count_of_a_text(void) {
    size_t n = 0;
    return tamsel_table_count(AS_TABLE(g_text), &n);
}
static TamselStatus table_entry_of_a_text(void) {
    return tamsel_table_entry(AS_TABLE(g_text), 100, NULL, NULL, NULL, NULL);
}
static TamselStatus table_share_of_a_text(void) { return tamsel_table_share(AS_TABLE(g_text)); }
static TamselStatus table_release_of_a_text(void) {
    TamselTable t = AS_TABLE(g_text);
    return tamsel_table_release(&t);
}
static TamselStatus standard_system_into_a_text(void) {
    TamselTable t = AS_TABLE(g_text);
    return tamsel_table_standard_system(&t, NULL, NULL, 0);
}
static TamselStatus find_sys_macro_output_a_table(void) {
    TamselText out = AS_TEXT(g_table);
    return tamsel_find_sys_macro(&out, 0, NULL, NULL);
}
static TamselStatus find_sys_macro_command_a_table(void) {
    TamselText out = NULL;
    return tamsel_find_sys_macro(&out, 0, AS_TEXT(g_table), NULL);
}
static TamselStatus find_sys_macro_value_a_table(void) {
    TamselText out = NULL;
    TamselVariant v;
    memset(&v, 0, sizeof v);
    v.tag = TAMSEL_VT_TEXT;
    v.payload.text = AS_TEXT(g_table);
    return tamsel_find_sys_macro(&out, 0, NULL, &v);
}
static TamselStatus symb_into_a_table(void) {
    TamselText out = AS_TEXT(g_table);
    return tamsel_symb(&out, 'a', 1);
}
static TamselStatus sort_a_text(void) {
    TamselTable t = AS_TABLE(g_text);
    return tamsel_sort_dynamic_macroses(&t);
}
static TamselStatus process_macros_input_a_table(void) {
    TamselText out = NULL;
    return tamsel_process_macros(&out, AS_TEXT(g_table), NULL, NULL, NULL);
}
static TamselStatus process_macros_output_a_table(void) {
    TamselText out = AS_TEXT(g_table);
    return tamsel_process_macros(&out, NULL, NULL, NULL, NULL);
}
static TamselStatus process_macros_tables_texts(void) {
    TamselText out = NULL;
    TamselTable special = AS_TABLE(g_text), system = g_table, dynamic = AS_TABLE(g_text);
    const TamselStatus s = tamsel_process_macros(&out, g_text, &special, &system, &dynamic);
    CHECK(out == NULL);
    if (tamsel_process_macros(&out, g_text, NULL, &system, &dynamic) != TAMSEL_E_INVALID_ARGUMENT) return TAMSEL_OK;
    return s;
}
static TamselStatus line_read_into_a_table(void) {
    TamselText line = AS_TEXT(g_table);
    return tamsel_line_read(&line, NULL);
}
static TamselStatus identifer_of_a_table(void) {
    TamselText line = AS_TEXT(g_table);
    int32_t k = 0;
    return tamsel_identifer(&line, &k);
}
static TamselStatus get_str_value_value_a_table(void) {
    TamselText value = AS_TEXT(g_table), line = NULL;
    return tamsel_get_str_value(&value, &line, NULL);
}
static TamselStatus get_str_value_line_a_table(void) {
    TamselText value = NULL, line = AS_TEXT(g_table);
    return tamsel_get_str_value(&value, &line, NULL);
}
static TamselStatus find_macro_name_a_table(void) {
    int32_t i = 0;
    TamselTable t = g_table;
    return tamsel_find_macro_in_stack(AS_TEXT(g_table), &t, &i);
}
static TamselStatus find_macro_in_a_text(void) {
    int32_t i = 0;
    TamselTable t = AS_TABLE(g_text);
    return tamsel_find_macro_in_stack(g_text, &t, &i);
}
static TamselStatus delete_spacing_of_a_table(void) {
    TamselText t = AS_TEXT(g_table);
    return tamsel_delete_spacing(&t);
}
static TamselStatus delete_dynamic_line_a_table(void) {
    TamselTable t = g_table;
    return tamsel_delete_dynamic_macros(AS_TEXT(g_table), &t, NULL);
}
static TamselStatus delete_dynamic_from_a_text(void) {
    TamselTable t = AS_TABLE(g_text);
    return tamsel_delete_dynamic_macros(g_text, &t, NULL);
}
static TamselStatus appl_command_of_a_table(void) {
    TamselText line = AS_TEXT(g_table);
    int32_t d = 0;
    return tamsel_appl_command(&line, &d);
}
static TamselStatus add_dynamic_line_a_table(void) {
    TamselTable dynamic = NULL;
    return tamsel_add_dynamic_macros(AS_TEXT(g_table), &dynamic, NULL, NULL, NULL);
}
static TamselStatus add_dynamic_into_texts(void) {
    TamselTable special = NULL, system = AS_TABLE(g_text), dynamic = NULL;
    const TamselStatus s = tamsel_add_dynamic_macros(g_text, &dynamic, &special, &system, NULL);
    TamselTable wrong = AS_TABLE(g_text);
    if (tamsel_add_dynamic_macros(g_text, &wrong, NULL, NULL, NULL) != TAMSEL_E_INVALID_ARGUMENT) return TAMSEL_OK;
    if (tamsel_add_dynamic_macros(g_text, NULL, &wrong, NULL, NULL) != TAMSEL_E_INVALID_ARGUMENT) return TAMSEL_OK;
    return s;
}
static TamselStatus release_held_table_a_text(void) {
    TamselTable t = AS_TABLE(g_text);
    return tamsel_release_held(TAMSEL_HELD_TABLE, &t, NULL);
}
static TamselStatus release_held_text_a_table(void) {
    TamselText t = AS_TEXT(g_table);
    return tamsel_release_held(TAMSEL_HELD_TEXT, &t, NULL);
}
/* The walker checks its table variables at open and at every call. */
static TamselStatus walker_over_texts(void) {
    static const char bytes[] = "devok \"a\"\n";
    TamselScriptFile* file = NULL;
    TamselWalker* w = NULL;
    TamselTable special = NULL, system = AS_TABLE(g_text), dynamic = NULL;
    TamselStatement st[2];
    size_t n = 7;
    TamselStatus s, open_status, next_status;
    CHECK(tamsel_script_open_memory(bytes, sizeof bytes - 1, TAMSEL_LINE_ENDS_LF, 0, &file) == TAMSEL_OK);
    open_status = tamsel_walker_open(file, &special, &system, &dynamic, &w);
    CHECK(w == NULL);
    system = NULL;
    CHECK(tamsel_walker_open(file, &special, &system, &dynamic, &w) == TAMSEL_OK);
    dynamic = AS_TABLE(g_text);
    next_status = tamsel_walker_next(w, NULL, NULL, NULL, NULL, NULL);
    s = note(tamsel_walker_next_batch(w, st, 2, &n)); /* its message, before the calls behind */
    CHECK(n == 0);
    dynamic = NULL;
    CHECK(tamsel_walker_close(&w) == TAMSEL_OK);
    CHECK(tamsel_script_close(&file) == TAMSEL_OK);
    if (open_status != TAMSEL_E_INVALID_ARGUMENT || next_status != TAMSEL_E_INVALID_ARGUMENT) return TAMSEL_OK;
    return s;
}

static void kinds_are_checked(void) {
    struct {
        const char* name;
        Case run;
        const char* message; /* the message behind the function's name */
    } const cases[] = {
        {"text_share", text_share_of_a_table, "a table was given where a text is expected"},
        {"text_release", text_release_of_a_table, "a table was given where a text is expected"},
        {"text_data", text_data_of_a_table, "a table was given where a text is expected"},
        {"table_append", table_append_to_a_text, "a text was given where a table is expected"},
        {"table_count", table_count_of_a_text, "a text was given where a table is expected"},
        {"table_entry", table_entry_of_a_text, "a text was given where a table is expected"},
        {"table_share", table_share_of_a_text, "a text was given where a table is expected"},
        {"table_release", table_release_of_a_text, "a text was given where a table is expected"},
        {"table_standard_system", standard_system_into_a_text, "a text was given where a table is expected"},
        {"find_sys_macro", find_sys_macro_output_a_table, "a table was given where a text is expected"},
        {"find_sys_macro", find_sys_macro_command_a_table, "a table was given where a text is expected"},
        {"find_sys_macro", find_sys_macro_value_a_table, "a table was given where a text is expected"},
        {"symb", symb_into_a_table, "a table was given where a text is expected"},
        {"sort_dynamic_macroses", sort_a_text, "a text was given where a table is expected"},
        {"process_macros", process_macros_input_a_table, "a table was given where a text is expected"},
        {"process_macros", process_macros_output_a_table, "a table was given where a text is expected"},
        {"process_macros", process_macros_tables_texts, "a text was given where a table is expected"},
        {"line_read", line_read_into_a_table, "a table was given where a text is expected"},
        {"identifer", identifer_of_a_table, "a table was given where a text is expected"},
        {"get_str_value", get_str_value_value_a_table, "a table was given where a text is expected"},
        {"get_str_value", get_str_value_line_a_table, "a table was given where a text is expected"},
        {"find_macro_in_stack", find_macro_name_a_table, "a table was given where a text is expected"},
        {"find_macro_in_stack", find_macro_in_a_text, "a text was given where a table is expected"},
        {"delete_spacing", delete_spacing_of_a_table, "a table was given where a text is expected"},
        {"delete_dynamic_macros", delete_dynamic_line_a_table, "a table was given where a text is expected"},
        {"delete_dynamic_macros", delete_dynamic_from_a_text, "a text was given where a table is expected"},
        {"appl_command", appl_command_of_a_table, "a table was given where a text is expected"},
        {"add_dynamic_macros", add_dynamic_line_a_table, "a table was given where a text is expected"},
        {"add_dynamic_macros", add_dynamic_into_texts, "a text was given where a table is expected"},
        {"table_release", release_held_table_a_text, "a text was given where a table is expected"},
        {"text_release", release_held_text_a_table, "a table was given where a text is expected"},
        {"walker_next_batch", walker_over_texts, "a text was given where a table is expected"},
    };
    char big[4096];
    size_t i, count = 0;
    const int64_t live = TamselMMLiveBlocks();
    memset(big, 'x', sizeof big);
    g_text = NULL;
    g_table = NULL;
    CHECK(tamsel_text_make(&g_text, big, sizeof big) == TAMSEL_OK);
    CHECK(tamsel_table_standard_system(&g_table, NULL, NULL, 0) == TAMSEL_OK);
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char want[160];
        TamselStatus s;
        memset(&got, 0, sizeof got);
        s = cases[i].run();
        if (got.status == TAMSEL_OK) note(s); /* a case that calls more behind notes its own */
        snprintf(want, sizeof want, "tamsel_%s: %s", cases[i].name, cases[i].message);
        if (s != TAMSEL_E_INVALID_ARGUMENT || strcmp(got.message, want) != 0) {
            ++failures;
            fprintf(stderr, "wrong kind to %s (case %u): status %d, message '%s'\n", cases[i].name, (unsigned)i, (int)s,
                    got.message);
        }
    }
    /* Both are as they were, and nothing was taken or lost. */
    {
        const char* data = NULL;
        size_t length = 0;
        CHECK(tamsel_text_data(g_text, &data, &length) == TAMSEL_OK && length == sizeof big &&
              memcmp(data, big, length) == 0);
    }
    CHECK(tamsel_table_count(g_table, &count) == TAMSEL_OK && count == 2 + TAMSEL_PLACEHOLDER_COUNT);
    CHECK(TamselMMLiveBlocks() == live + 1 + 1 + TAMSEL_PLACEHOLDER_COUNT);
    CHECK(tamsel_text_release(&g_text) == TAMSEL_OK);
    CHECK(tamsel_table_release(&g_table) == TAMSEL_OK);
    CHECK(TamselMMLiveBlocks() == live);
}

/* ---- The standard system table ----------------------------------------------- */

/* tamsel_table_standard_system gives the table a host would build by hand
 * (make_tables), entry for entry, with the host's names behind; a host that
 * walks with it gets what the command gets: the placeholder is no name a
 * script can define, and stays for the host to fill. */
static void standard_system_table(void) {
    static const char script[] = "define \"%nn%\" | \"05\"\nsettimeout \"TO=%nn%\"\n";
    static const char* const placeholders[] = TAMSEL_PLACEHOLDER_NAMES;
    static const char* const own[] = {"<ID>", "<NAME>"};
    const size_t lengths[] = {4, 3}; /* "<NA" only: lengths given */
    Tables hand;
    TamselTable standard = NULL;
    size_t i, count = 0, hand_count = 0;
    make_tables(&hand);
    CHECK(tamsel_table_append(&standard, "old", 3, "", 0) == TAMSEL_OK); /* replaced, released */
    CHECK(tamsel_table_standard_system(&standard, NULL, NULL, 0) == TAMSEL_OK);
    CHECK(tamsel_table_count(standard, &count) == TAMSEL_OK && tamsel_table_count(hand.system, &hand_count) == TAMSEL_OK);
    CHECK(count == hand_count && count == 2 + TAMSEL_PLACEHOLDER_COUNT);
    for (i = 0; i < count; ++i) {
        const char *n1, *v1, *n2, *v2;
        size_t nl1, vl1, nl2, vl2;
        CHECK(tamsel_table_entry(standard, i, &n1, &nl1, &v1, &vl1) == TAMSEL_OK);
        CHECK(tamsel_table_entry(hand.system, i, &n2, &nl2, &v2, &vl2) == TAMSEL_OK);
        CHECK(nl1 == nl2 && memcmp(n1, n2, nl1) == 0 && vl1 == 0 && vl2 == 0);
        if (i >= 2) CHECK(bytes_are(n1, nl1, placeholders[i - 2]));
    }
    CHECK(tamsel_table_standard_system(&standard, own, lengths, 2) == TAMSEL_OK);
    CHECK(tamsel_table_count(standard, &count) == TAMSEL_OK && count == 7);
    {
        const char* n;
        size_t nl;
        CHECK(tamsel_table_entry(standard, 5, &n, &nl, NULL, NULL) == TAMSEL_OK && bytes_are(n, nl, "<ID>"));
        CHECK(tamsel_table_entry(standard, 6, &n, &nl, NULL, NULL) == TAMSEL_OK && bytes_are(n, nl, "<NA"));
    }
    CHECK(tamsel_table_standard_system(&standard, own, NULL, 2) == TAMSEL_OK); /* NUL-terminated */
    {
        const char* n;
        size_t nl;
        CHECK(tamsel_table_entry(standard, 6, &n, &nl, NULL, NULL) == TAMSEL_OK && bytes_are(n, nl, "<NAME>"));
    }
    CHECK(tamsel_table_standard_system(NULL, NULL, NULL, 0) == TAMSEL_E_INVALID_ARGUMENT);
    CHECK(tamsel_table_standard_system(&standard, NULL, NULL, 1) == TAMSEL_E_INVALID_ARGUMENT);
    /* The walk of the example, without a system table and with this one. */
    for (i = 0; i < 2; ++i) {
        TamselTable special = NULL, system = NULL, dynamic = NULL;
        TamselScriptFile* file = NULL;
        TamselWalker* w = NULL;
        int32_t kind = -1;
        const char* cmd = NULL;
        size_t len = 0;
        if (i == 1) CHECK(tamsel_table_standard_system(&system, NULL, NULL, 0) == TAMSEL_OK);
        CHECK(tamsel_script_open_memory(script, sizeof script - 1, TAMSEL_LINE_ENDS_LF, 0, &file) == TAMSEL_OK);
        CHECK(tamsel_walker_open(file, &special, &system, &dynamic, &w) == TAMSEL_OK);
        CHECK(tamsel_walker_next(w, &kind, NULL, NULL, NULL, NULL) == TAMSEL_OK && kind == TAMSEL_STATEMENT_DEFINE);
        CHECK(tamsel_walker_next(w, &kind, NULL, NULL, &cmd, &len) == TAMSEL_OK && kind == TAMSEL_STATEMENT_KEYWORD);
        CHECK(bytes_are(cmd, len, i == 0 ? "TO=05" : "TO=%nn%"));
        CHECK(tamsel_walker_close(&w) == TAMSEL_OK && tamsel_script_close(&file) == TAMSEL_OK);
        CHECK(tamsel_table_release(&dynamic) == TAMSEL_OK && tamsel_table_release(&system) == TAMSEL_OK);
    }
    CHECK(tamsel_table_release(&standard) == TAMSEL_OK);
    release_tables(&hand);
}

/* ---- The end of a walk and the batch ------------------------------------------ */

/* A directory is refused at open, with a message; a script whose reads keep
 * failing (as a directory's do) gives its failure once, then the end, so the
 * loop of a host that goes on behind every failure ends. */
static void a_walk_that_cannot_read_ends(void) {
    TamselScriptFile* file = NULL;
    TamselWalker* w = NULL;
    TamselTable dynamic = NULL;
    int32_t kind = -1;
    uint32_t line = 0;
    int calls = 0, failed = 0;
    CHECK(tamsel_script_open(".", TAMSEL_LINE_ENDS_CRLF, &file) == TAMSEL_E_IO && file == NULL);
    CHECK(strcmp(tamsel_last_message(), "is a directory, not a script") == 0 && tamsel_last_io_code() == 21);
    CHECK(tamsel_script_open_memory("devok \"a\"\n", 10, TAMSEL_LINE_ENDS_LF, 21, &file) == TAMSEL_OK);
    CHECK(tamsel_walker_open(file, NULL, NULL, &dynamic, &w) == TAMSEL_OK);
    /* The README's loop, counted. */
    for (; calls < 100; ++calls) {
        const TamselStatus s = tamsel_walker_next(w, &kind, &line, NULL, NULL, NULL);
        if (s != TAMSEL_OK) {
            CHECK(s == TAMSEL_E_IO && tamsel_last_io_code() == 21 && kind == TAMSEL_STATEMENT_OTHER && line == 2);
            ++failed;
        } else if (kind == TAMSEL_STATEMENT_END) {
            break;
        }
    }
    CHECK(calls == 2 && failed == 1 && line == 2);
    CHECK(tamsel_walker_next(w, &kind, NULL, NULL, NULL, NULL) == TAMSEL_OK && kind == TAMSEL_STATEMENT_END);
    CHECK(tamsel_walker_close(&w) == TAMSEL_OK && tamsel_script_close(&file) == TAMSEL_OK);
    CHECK(tamsel_table_release(&dynamic) == TAMSEL_OK);
}

/* The batch tells what one call per statement tells, a batch at a time: a
 * failed statement ends its batch (its status the call's), the end ends the
 * walk; the texts of a batch lie one after another; each statement tells
 * where its rest begins. */
static void walk_in_batches(void) {
    Tables a, b;
    TamselScriptFile *fa = NULL, *fb = NULL;
    TamselWalker *wa = NULL, *wb = NULL;
    TamselStatement batch[3];
    size_t n = 0, i, seen = 0;
    int ended = 0, rounds = 0;
    make_tables(&a);
    make_tables(&b);
    CHECK(tamsel_script_open_memory(kScript, sizeof kScript - 1, TAMSEL_LINE_ENDS_CRLF, 0, &fa) == TAMSEL_OK);
    CHECK(tamsel_script_open_memory(kScript, sizeof kScript - 1, TAMSEL_LINE_ENDS_CRLF, 0, &fb) == TAMSEL_OK);
    CHECK(tamsel_walker_open(fa, &a.special, &a.system, &a.dynamic, &wa) == TAMSEL_OK);
    CHECK(tamsel_walker_open(fb, &b.special, &b.system, &b.dynamic, &wb) == TAMSEL_OK);
    CHECK(tamsel_walker_next_batch(wa, batch, 0, &n) == TAMSEL_E_INVALID_ARGUMENT && n == 0);
    CHECK(tamsel_walker_failure(NULL, NULL, NULL, NULL, NULL) == TAMSEL_E_INVALID_ARGUMENT);
    while (!ended && ++rounds < 20) {
        const TamselStatus s = tamsel_walker_next_batch(wa, batch, 3, &n);
        walker_kept_failure(wa, s);
        CHECK(n >= 1 && n <= 3);
        for (i = 0; i < n; ++i) {
            int32_t kind = -1, keyword = -1;
            uint32_t line = 0;
            const char* cmd = NULL;
            size_t len = 0;
            const TamselStatus one = tamsel_walker_next(wb, &kind, &line, &keyword, &cmd, &len);
            const TamselStatement* st = &batch[i];
            if (st->status != one || st->kind != kind || st->line != line || st->keyword != keyword ||
                !(st->text_length == len && memcmp(st->text, cmd, len) == 0)) {
                ++failures;
                fprintf(stderr, "batch statement %u differs: status %d/%d kind %d/%d line %u/%u\n", (unsigned)seen,
                        (int)st->status, (int)one, (int)st->kind, (int)kind, (unsigned)st->line, (unsigned)line);
            }
            CHECK(st->text[st->text_length] == '\0');
            if (i > 0) CHECK(st->text == batch[i - 1].text + batch[i - 1].text_length + 1);
            if (st->status != TAMSEL_OK) CHECK(i == n - 1 && s == st->status);
            if (st->kind == TAMSEL_STATEMENT_END) ended = 1;
            /* initdev "<LONGER>:<TMP>:%nn%" on line 7: its value from column 9. */
            if (st->line == 7) {
                CHECK(st->column == 9 && bytes_are(st->rest, st->rest_length, "\"<LONGER>:<TMP>:%nn%\""));
            }
            if (st->kind == TAMSEL_STATEMENT_DEFINE) CHECK(st->column == 8);
            /* A definition tells the name and value it entered. */
            if (st->kind == TAMSEL_STATEMENT_DEFINE) {
                static const char* const names[] = {"<DEV>", "<TMP>", "<LONGER>"};
                static const char* const values[] = {"A1", "zz", "A1-"};
                const uint32_t k = st->line - 2;
                CHECK(k < 3 && st->defined == 1 && bytes_are(st->name, st->name_length, names[k]) &&
                      bytes_are(st->text, st->text_length, values[k]));
            } else {
                CHECK(st->defined == 0 && st->name_length == 0);
            }
            ++seen;
        }
        if (s == TAMSEL_OK) CHECK(n == 3 || ended);
    }
    CHECK(ended && seen == 10);
    CHECK(tamsel_walker_close(&wa) == TAMSEL_OK && tamsel_walker_close(&wb) == TAMSEL_OK);
    CHECK(tamsel_script_close(&fa) == TAMSEL_OK && tamsel_script_close(&fb) == TAMSEL_OK);
    release_tables(&a);
    release_tables(&b);
}

/* The walker with the host's word (tamsel_walker_keep_tables): over 400
 * definitions, undefinitions and keyword lines it gives the same statements
 * as without it, and closing it gives back what the library kept, so that no
 * block is live once the host has released its tables. */
static char* word_script(size_t* length) {
    static char buffer[64 * 1024];
    size_t n = 0;
    int i;
    for (i = 0; i < 400; ++i)
        n += (size_t)snprintf(buffer + n, sizeof buffer - n, "define \"<N%d>\" | \"v%d\" \"<N%d>\"\r\n", i, i, i / 3);
    for (i = 0; i < 400; i += 7) n += (size_t)snprintf(buffer + n, sizeof buffer - n, "undefine \"<N%d>\"\r\n", i);
    for (i = 0; i < 400; ++i)
        n += (size_t)snprintf(buffer + n, sizeof buffer - n, "devok \"<N%d>|<N%d>\"\r\n", (i * 13) % 400, i);
    *length = n;
    return buffer;
}

static void walk_with_the_word(void) {
    size_t length = 0;
    const char* script = word_script(&length);
    static char seen[2][64 * 1024];
    size_t used[2] = {0, 0};
    int keep;
    for (keep = 0; keep < 2; ++keep) {
        Tables t;
        TamselScriptFile* file = NULL;
        TamselWalker* w = NULL;
        int32_t kind = 0, keyword = 0;
        uint32_t line = 0;
        const char* command = NULL;
        size_t n = 0;
        make_tables(&t);
        CHECK(tamsel_script_open_memory(script, length, TAMSEL_LINE_ENDS_CRLF, 0, &file) == TAMSEL_OK);
        CHECK(tamsel_walker_open(file, &t.special, &t.system, &t.dynamic, &w) == TAMSEL_OK);
        CHECK(tamsel_walker_keep_tables(w, keep) == TAMSEL_OK);
        while (tamsel_walker_next(w, &kind, &line, &keyword, &command, &n) == TAMSEL_OK && kind != TAMSEL_STATEMENT_END) {
            if (kind != TAMSEL_STATEMENT_KEYWORD) continue;
            if (used[keep] + n + 1 > sizeof seen[keep]) break;
            memcpy(seen[keep] + used[keep], command, n);
            used[keep] += n;
            seen[keep][used[keep]++] = '\n';
        }
        CHECK(tamsel_script_close(&file) == TAMSEL_OK);
        {
            /* With the word, names of the released tables stay held until
             * the walker is closed; without it, nothing does. */
            const int64_t before = TamselMMLiveBlocks();
            int64_t held;
            release_tables(&t);
            held = TamselMMLiveBlocks();
            CHECK(tamsel_walker_close(&w) == TAMSEL_OK);
            /* (The walker's own texts go too: a few blocks.) */
            CHECK(keep ? held - TamselMMLiveBlocks() > 300 : held - TamselMMLiveBlocks() < 16);
            CHECK(before > held);
        }
    }
    CHECK(used[0] > 1000 && used[0] == used[1] && memcmp(seen[0], seen[1], used[0]) == 0);
    CHECK(tamsel_walker_keep_tables(NULL, 1) == TAMSEL_E_INVALID_ARGUMENT);
}

/* The one-call fills against the fill with a variant built by hand (a text
 * made for a text value, tamsel_find_sys_macro, the text released): the same
 * status, message and output in every case, and the output each case
 * expects. */
#define NUMBER_CMD "AT%nn%X"
#define LIST_B_CMD "(%@b1,b2,b3,b4,b5,b6,b7,b8%)"
#define LIST_P_CMD "(%@p1,p2,p3,p4,p5,p6,p7,p8%)"
enum { FILL_INT, FILL_REAL, FILL_TEXT, FILL_LIST };
static const struct FillCase {
    int how;
    int32_t kind;
    int32_t integer;
    double real;
    const char* text; /* the text value, or the list's items joined by '|' */
    size_t text_length;
    const char* command;
    TamselStatus status;
    const char* output; /* NULL: the output keeps what it held ("before") */
    size_t output_length; /* 0: strlen(output) */
} kFillCases[] = {
    {FILL_INT, 0, 7, 0, NULL, 0, NUMBER_CMD, TAMSEL_OK, "AT07X", 0},
    {FILL_INT, 0, 0, 0, NULL, 0, NUMBER_CMD, TAMSEL_OK, "AT00X", 0},
    {FILL_INT, 0, 10, 0, NULL, 0, NUMBER_CMD, TAMSEL_OK, "AT10X", 0},
    {FILL_INT, 0, -3, 0, NULL, 0, NUMBER_CMD, TAMSEL_OK, "AT0-3X", 0},
    {FILL_INT, 0, INT32_MAX, 0, NULL, 0, NUMBER_CMD, TAMSEL_OK, "AT2147483647X", 0},
    {FILL_INT, 0, INT32_MIN, 0, NULL, 0, NUMBER_CMD, TAMSEL_OK, "AT0-2147483648X", 0},
    {FILL_INT, 0, 7, 0, NULL, 0, "AT%NN%X", TAMSEL_OK, NULL, 0},
    {FILL_INT, 0, 7, 0, NULL, 0, "%nn%%nn%", TAMSEL_OK, "07%nn%", 0},
    {FILL_INT, 3, 7, 0, NULL, 0, NUMBER_CMD, TAMSEL_OK, NULL, 0},
    {FILL_INT, 255, 7, 0, NULL, 0, NUMBER_CMD, TAMSEL_OK, NULL, 0},
    {FILL_INT, 256, 7, 0, NULL, 0, NUMBER_CMD, TAMSEL_E_INVALID_ARGUMENT, NULL, 0},
    {FILL_INT, -1, 7, 0, NULL, 0, NUMBER_CMD, TAMSEL_E_INVALID_ARGUMENT, NULL, 0},
    {FILL_INT, 1, 5, 0, NULL, 0, "x" LIST_B_CMD, TAMSEL_E_VARIANT_CONVERSION, NULL, 0},
    {FILL_INT, 1, 5, 0, NULL, 0, "%@b1,b2,b3,b4,b5,b6,b7,b8%", TAMSEL_E_VARIANT_CONVERSION, NULL, 0},
    {FILL_REAL, 0, 0, 9.4, NULL, 0, NUMBER_CMD, TAMSEL_OK, "AT9X", 0},
    {FILL_REAL, 0, 0, 8.6, NULL, 0, NUMBER_CMD, TAMSEL_OK, "AT09X", 0},
    {FILL_REAL, 0, 0, 2.5, NULL, 0, NUMBER_CMD, TAMSEL_OK, "AT02X", 0},
    {FILL_REAL, 0, 0, 3.5, NULL, 0, NUMBER_CMD, TAMSEL_OK, "AT04X", 0},
    {FILL_REAL, 0, 0, 4294967298.0, NULL, 0, NUMBER_CMD, TAMSEL_OK, "AT2X", 0},
    {FILL_REAL, 2, 0, 1.5, NULL, 0, LIST_P_CMD, TAMSEL_E_VARIANT_CONVERSION, NULL, 0},
    {FILL_TEXT, 0, 0, 0, "12", 2, NUMBER_CMD, TAMSEL_OK, "AT12X", 0},
    {FILL_TEXT, 0, 0, 0, "abc", 3, NUMBER_CMD, TAMSEL_E_VARIANT_CONVERSION, NULL, 0},
    {FILL_TEXT, 0, 0, 0, "", 0, NUMBER_CMD, TAMSEL_E_VARIANT_CONVERSION, NULL, 0},
    {FILL_TEXT, 1, 0, 0, "abc", 3, LIST_B_CMD, TAMSEL_OK, "(abc)", 0},
    {FILL_TEXT, 1, 0, 0, "a\0b", 3, LIST_B_CMD, TAMSEL_OK, "(a\0b)", 5},
    {FILL_TEXT, 2, 0, 0, "", 0, LIST_P_CMD, TAMSEL_OK, "()", 0},
    {FILL_TEXT, 1, 0, 0, "abc", 3, LIST_P_CMD, TAMSEL_OK, NULL, 0},
    {FILL_LIST, 1, 0, 0, "a|b|c", 5, LIST_B_CMD, TAMSEL_OK, "(a,b,c)", 0},
    {FILL_LIST, 2, 0, 0, "#0D|", 4, LIST_P_CMD, TAMSEL_OK, "(#0D,)", 0},
    {FILL_LIST, 2, 0, 0, NULL, 0, LIST_P_CMD, TAMSEL_OK, "()", 0},
    {FILL_LIST, 0, 0, 0, "1|2", 3, NUMBER_CMD, TAMSEL_E_INVALID_ARGUMENT, NULL, 0},
    {FILL_LIST, 3, 0, 0, "1|2", 3, NUMBER_CMD, TAMSEL_E_INVALID_ARGUMENT, NULL, 0},
};

typedef struct FillResult {
    TamselStatus status;
    char message[256];
    char output[64];
    size_t output_length;
} FillResult;

static void fill_result(FillResult* r, TamselStatus s, TamselText* out) {
    const char* data = NULL;
    r->status = s;
    snprintf(r->message, sizeof r->message, "%s", tamsel_last_message());
    CHECK(tamsel_text_data(*out, &data, &r->output_length) == TAMSEL_OK && r->output_length < sizeof r->output);
    memcpy(r->output, data, r->output_length);
    release(out);
}

/* Splits c->text at '|' into items. */
static size_t list_items(const struct FillCase* c, const char* items[8], size_t lengths[8]) {
    size_t n = 0, start = 0, i;
    if (c->text == NULL) return 0;
    for (i = 0; i <= c->text_length; ++i) {
        if (i == c->text_length || c->text[i] == '|') {
            items[n] = c->text + start;
            lengths[n++] = i - start;
            start = i + 1;
        }
    }
    return n;
}

static void fills_in_one_call(void) {
    size_t i;
    for (i = 0; i < sizeof kFillCases / sizeof kFillCases[0]; ++i) {
        const struct FillCase* c = &kFillCases[i];
        TamselText command = NULL, one = text("before"), five = text("before");
        TamselText value_text = NULL;
        TamselVariant v;
        FillResult a, b;
        const char* items[8];
        size_t lengths[8], n = 0, k;
        char joined[64];
        size_t joined_length = 0;
        TamselStatus s;
        CHECK(tamsel_text_make(&command, c->command, strlen(c->command)) == TAMSEL_OK);
        switch (c->how) {
        case FILL_INT: s = tamsel_fill_int(&one, c->kind, command, c->integer); break;
        case FILL_REAL: s = tamsel_fill_real(&one, c->kind, command, c->real); break;
        case FILL_TEXT: s = tamsel_fill_text(&one, c->kind, command, c->text, c->text_length); break;
        default:
            n = list_items(c, items, lengths);
            s = tamsel_fill_list(&one, c->kind, command, items, lengths, n);
            break;
        }
        fill_result(&a, s, &one);
        /* The same by hand. */
        memset(&v, 0, sizeof v);
        switch (c->how) {
        case FILL_INT: v.tag = TAMSEL_VT_I4; v.payload.i4 = c->integer; break;
        case FILL_REAL: v.tag = TAMSEL_VT_R8; v.payload.r8 = c->real; break;
        case FILL_TEXT:
            CHECK(tamsel_text_make(&value_text, c->text, c->text_length) == TAMSEL_OK);
            v.tag = TAMSEL_VT_TEXT;
            v.payload.text = value_text;
            break;
        default:
            for (k = 0; k < n; ++k) {
                if (k != 0) joined[joined_length++] = ',';
                memcpy(joined + joined_length, items[k], lengths[k]);
                joined_length += lengths[k];
            }
            CHECK(tamsel_text_make(&value_text, joined, joined_length) == TAMSEL_OK);
            v.tag = TAMSEL_VT_TEXT;
            v.payload.text = value_text;
            break;
        }
        if (c->how == FILL_LIST && c->kind != TAMSEL_PLACEHOLDER_LIST_B && c->kind != TAMSEL_PLACEHOLDER_LIST_P)
            s = TAMSEL_E_INVALID_ARGUMENT; /* a list fills a list placeholder only: nothing to compare with */
        else
            s = tamsel_find_sys_macro(&five, c->kind, command, &v);
        fill_result(&b, s, &five);
        release(&value_text);
        release(&command);
        {
            const char* want = c->output != NULL ? c->output : "before";
            const size_t want_length = c->output_length != 0 ? c->output_length : strlen(want);
            const int same = a.status == b.status && a.output_length == b.output_length &&
                             memcmp(a.output, b.output, a.output_length) == 0 &&
                             (a.status == TAMSEL_E_INVALID_ARGUMENT || strcmp(a.message, b.message) == 0);
            if (!same || a.status != c->status || a.output_length != want_length || memcmp(a.output, want, want_length) != 0) {
                ++failures;
                fprintf(stderr, "fill case %u: one call %d '%.*s' (%s), by hand %d '%.*s' (%s)\n", (unsigned)i, (int)a.status,
                        (int)a.output_length, a.output, a.message, (int)b.status, (int)b.output_length, b.output, b.message);
            }
            if (a.status == TAMSEL_E_INVALID_ARGUMENT) CHECK(strncmp(a.message, "tamsel_fill_", 12) == 0);
        }
    }
    /* Bad addresses. */
    {
        TamselText out = NULL;
        CHECK(tamsel_fill_int(NULL, 0, NULL, 1) == TAMSEL_E_INVALID_ARGUMENT);
        CHECK(strcmp(tamsel_last_message(), "tamsel_fill_int: output is NULL") == 0);
        CHECK(tamsel_fill_text(&out, 1, NULL, NULL, 2) == TAMSEL_E_INVALID_ARGUMENT && out == NULL);
        CHECK(tamsel_fill_list(&out, 1, NULL, NULL, NULL, 1) == TAMSEL_E_INVALID_ARGUMENT && out == NULL);
        CHECK(tamsel_fill_real(&out, 0, (TamselText) "not handed out", 1.0) == TAMSEL_E_INVALID_ARGUMENT && out == NULL);
    }
    /* Items without lengths are NUL-terminated. */
    {
        static const char* const items[] = {"ab", "", "c"};
        TamselText out = NULL, command = text(LIST_B_CMD);
        CHECK(tamsel_fill_list(&out, 1, command, items, NULL, 3) == TAMSEL_OK && text_is(out, "(ab,,c)"));
        release(&out);
        release(&command);
    }
}

/* A host that releases its tables during a keeping walk, walks one more
 * statement (of each kind) and closes the walker and the script: no block
 * is live after, the view of the tables released included. */
static void released_tables_of_a_keeping_walk(void) {
    static const char* const last[] = {"devok \"x\"\r\n", "define \"<M>\" | \"w\"\r\n", "undefine \"<N1>\"\r\n",
                                       "  not a statement\r\n"};
    static char script[32 * 1024];
    size_t k;
    for (k = 0; k < sizeof last / sizeof last[0]; ++k) {
        const int64_t live = TamselMMLiveBlocks();
        size_t n = 0;
        int i;
        Tables t;
        TamselScriptFile* file = NULL;
        TamselWalker* w = NULL;
        int32_t kind = 0;
        for (i = 0; i < 300; ++i) n += (size_t)snprintf(script + n, sizeof script - n, "define \"<N%d>\" | \"v\"\r\n", i);
        for (i = 0; i < 20; ++i) n += (size_t)snprintf(script + n, sizeof script - n, "devok \"<N%d>\"\r\n", i);
        n += (size_t)snprintf(script + n, sizeof script - n, "%s", last[k]);
        make_tables(&t);
        CHECK(tamsel_script_open_memory(script, n, TAMSEL_LINE_ENDS_CRLF, 0, &file) == TAMSEL_OK);
        CHECK(tamsel_walker_open(file, &t.special, &t.system, &t.dynamic, &w) == TAMSEL_OK);
        CHECK(tamsel_walker_keep_tables(w, 1) == TAMSEL_OK);
        for (i = 0; i < 320; ++i) CHECK(tamsel_walker_next(w, &kind, NULL, NULL, NULL, NULL) == TAMSEL_OK);
        release_tables(&t);
        CHECK(tamsel_walker_next(w, &kind, NULL, NULL, NULL, NULL) == TAMSEL_OK && kind != TAMSEL_STATEMENT_END);
        CHECK(tamsel_walker_close(&w) == TAMSEL_OK);
        CHECK(tamsel_script_close(&file) == TAMSEL_OK);
        release_tables(&t);
        if (TamselMMLiveBlocks() != live) {
            ++failures;
            fprintf(stderr, "released tables, one more \"%.12s\": %lld blocks live after close\n", last[k],
                    (long long)(TamselMMLiveBlocks() - live));
        }
    }
}

int main(void) {
    walk_with_walker();
    release_held();
    walk_by_routines();
    failures_as_statuses();
    null_addresses();
    kinds_are_checked();
    standard_system_table();
    a_walk_that_cannot_read_ends();
    walk_in_batches();
    word_of_a_refused_call();
    walk_with_the_word();
    fills_in_one_call();
    released_tables_of_a_keeping_walk();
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
