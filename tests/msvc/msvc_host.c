/*
 * A host built for the MSVC ABI (clang --target=<arch>-pc-windows-msvc, linked
 * by lld-link) against the MSVC import libraries: Tamsel.lib, TamselHost.lib,
 * TamselMM.lib.  No C run-time is linked: the program is freestanding, its
 * entry point is host_main, and it takes from the system only what
 * kernel32.def lists (through an import library made from it).
 *
 * It walks a short script through the C surface routine by routine, fills a
 * placeholder, meets a failure as a status with the library's message, calls
 * one of the library's routines directly (stdcall on 32-bit Windows, bound by
 * the import library's decorated name), and ends with no block of the memory
 * manager left live.  Prints "msvc_host: all checks hold" and exits 0, or
 * prints each failed check and exits 1.
 */
#include <stddef.h>
#include <stdint.h>

#include "tamsel/tamsel.h"
#include "tamsel/tamsel_host.h"
#include "tamsel/tamsel_mm.h"

/* The few system functions the program uses (kernel32.def). */
__declspec(dllimport) void* TAMSEL_CALL GetStdHandle(uint32_t which);
__declspec(dllimport) int TAMSEL_CALL WriteFile(void* file, const void* bytes, uint32_t count, uint32_t* written,
                                                void* overlapped);
__declspec(dllimport) __declspec(noreturn) void TAMSEL_CALL ExitProcess(uint32_t code);

/* What a compiler may call for copies and clearing without a run-time. */
void* memcpy(void* to, const void* from, size_t n) {
    unsigned char* t = (unsigned char*)to;
    const unsigned char* f = (const unsigned char*)from;
    while (n-- > 0) *t++ = *f++;
    return to;
}
void* memset(void* to, int c, size_t n) {
    unsigned char* t = (unsigned char*)to;
    while (n-- > 0) *t++ = (unsigned char)c;
    return to;
}

static size_t length_of(const char* s) {
    size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

static void say(const char* s) {
    uint32_t written = 0;
    WriteFile(GetStdHandle((uint32_t)-11), s, (uint32_t)length_of(s), &written, NULL);
}

static int failures = 0;

static void check(int ok, const char* what) {
    if (!ok) {
        ++failures;
        say("msvc_host: check failed: ");
        say(what);
        say("\r\n");
    }
}

static int bytes_are(const char* data, size_t length, const char* expected) {
    size_t i;
    if (length != length_of(expected)) return 0;
    for (i = 0; i < length; ++i)
        if (data[i] != expected[i]) return 0;
    return 1;
}

static int text_is(TamselText t, const char* expected) {
    const char* data = NULL;
    size_t length = 0;
    return tamsel_text_data(t, &data, &length) == TAMSEL_OK && bytes_are(data, length, expected);
}

static const char kScript[] =
    "; a device\r\n"
    "define \"<DEV>\" | \"A1\"\r\n"
    "initdev \"<DEV>:%nn%\"\r\n"
    "setnr \"bad %$%1z..3$x%0% block\"\r\n";

static void walk(void) {
    static const char* const placeholders[] = TAMSEL_PLACEHOLDER_NAMES;
    TamselTable special = NULL, system = NULL, dynamic = NULL;
    TamselScriptFile* file = NULL;
    TamselText line = NULL, value = NULL, command = NULL, filled = NULL;
    int32_t directive = -1, keyword = -1;
    TamselVariant seven;
    int i;

    check(tamsel_table_append(&system, "", 0, "", 0) == TAMSEL_OK, "system table");
    check(tamsel_table_append(&system, "", 0, "", 0) == TAMSEL_OK, "system table");
    for (i = 0; i < TAMSEL_PLACEHOLDER_COUNT; ++i)
        check(tamsel_table_append(&system, placeholders[i], length_of(placeholders[i]), "", 0) == TAMSEL_OK,
              "placeholders");
    check(tamsel_script_open_memory(kScript, sizeof kScript - 1, TAMSEL_LINE_ENDS_CRLF, 0, &file) == TAMSEL_OK,
          "script from memory");

    check(tamsel_line_read(&line, file) == TAMSEL_OK && text_is(line, "define \"<DEV>\" | \"A1\""), "first line");
    check(tamsel_appl_command(&line, &directive) == TAMSEL_OK && directive == TAMSEL_DIRECTIVE_DEFINE, "define");
    check(tamsel_add_dynamic_macros(line, &dynamic, &special, &system, file) == TAMSEL_OK, "definition");

    check(tamsel_line_read(&line, file) == TAMSEL_OK, "second line");
    check(tamsel_appl_command(&line, &directive) == TAMSEL_OK && directive == TAMSEL_DIRECTIVE_NONE, "no directive");
    check(tamsel_identifer(&line, &keyword) == TAMSEL_OK && keyword == TAMSEL_KEYWORD_INITDEV, "initdev");
    check(tamsel_get_str_value(&value, &line, file) == TAMSEL_OK && text_is(value, "<DEV>:%nn%"), "value");
    check(tamsel_process_macros(&command, value, &special, &system, &dynamic) == TAMSEL_OK &&
              text_is(command, "A1:%nn%"),
          "expansion");
    memset(&seven, 0, sizeof seven);
    seven.tag = TAMSEL_VT_I4;
    seven.payload.i4 = 7;
    check(tamsel_find_sys_macro(&filled, TAMSEL_PLACEHOLDER_NUMBER, command, &seven) == TAMSEL_OK &&
              text_is(filled, "A1:07"),
          "placeholder filled");

    /* A repetition block whose number does not read: a status, not a crash. */
    check(tamsel_line_read(&line, file) == TAMSEL_OK, "third line");
    check(tamsel_identifer(&line, &keyword) == TAMSEL_OK && keyword == TAMSEL_KEYWORD_SETNR, "setnr");
    check(tamsel_get_str_value(&value, &line, file) == TAMSEL_OK, "bad value read");
    check(tamsel_process_macros(&command, value, &special, &system, &dynamic) == TAMSEL_E_CONVERT, "failure status");
    check(bytes_are(tamsel_last_message(), tamsel_last_message_length(), "'1z' is not a valid integer value"),
          "failure message");
    check(tamsel_line_read(&line, file) == TAMSEL_OK && tamsel_last_status() == TAMSEL_OK, "status after success");

    check(tamsel_script_close(&file) == TAMSEL_OK && file == NULL, "script closed");
    check(tamsel_text_release(&line) == TAMSEL_OK && tamsel_text_release(&value) == TAMSEL_OK &&
              tamsel_text_release(&command) == TAMSEL_OK && tamsel_text_release(&filled) == TAMSEL_OK,
          "texts released");
    check(tamsel_table_release(&special) == TAMSEL_OK && tamsel_table_release(&system) == TAMSEL_OK &&
              tamsel_table_release(&dynamic) == TAMSEL_OK,
          "tables released");
}

/* A routine of Tamsel.dll itself, through Tamsel.lib. */
static void direct_call(void) {
    TamselText t = NULL;
    Symb(&t, 'q', 3);
    check(text_is(t, "qqq"), "Symb");
    check(tamsel_text_release(&t) == TAMSEL_OK, "Symb's text released");
}

void host_main(void) {
    const int64_t live = TamselMMLiveBlocks();
    walk();
    direct_call();
    check(TamselMMLiveBlocks() == live, "no block left behind");
    if (failures == 0) say("msvc_host: all checks hold\r\n");
    ExitProcess(failures == 0 ? 0 : 1);
}
