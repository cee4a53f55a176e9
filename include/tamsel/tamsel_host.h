/*
 * Tamsel: the failure-safe C surface (module TamselHost).
 *
 * libTamselHost.so on Linux, TamselHost.dll beside Tamsel.dll on 32-bit
 * Windows.  Every function here returns a status instead of raising: a C
 * program, or any foreign-function interface (ctypes, C#, Rust, Pascal), can
 * call the library through this module alone.  The twelve routines of
 * tamsel/tamsel.h are reached through one function each, which calls the
 * routine and turns its failure (a C++ exception on Linux, the structured
 * exception TAMSEL_EXCEPTION_CODE on Windows) into the status below.  What a
 * routine says about the host's variables on a failure holds here unchanged.
 *
 * Plain C (C11) and C++.  Only ints, pointers and sizes cross: no structure
 * is passed or returned by value (the walker's batch fills an array the host
 * passes by address).
 *
 * Calling convention: TAMSEL_CALL, as for every module of the library:
 * stdcall on 32-bit Windows (ctypes.WinDLL), the C convention elsewhere
 * (ctypes.CDLL).  On Windows the names are exported undecorated
 * (TamselHost.def).
 *
 * Statuses and messages
 *   Every function but the four tamsel_last_* ones returns a TamselStatus:
 *   TAMSEL_OK (0) on success, otherwise the kind of the failure.  Each call
 *   sets the calling thread's last status, message and input/output code:
 *   after a success the status is TAMSEL_OK, the message "" and the code 0;
 *   after a failure the message is the library's exact text ("Out of memory",
 *   "I/O error 5", "'x' is not a valid integer value", ...) or, for
 *   TAMSEL_E_INVALID_ARGUMENT, a text naming the function and the parameter.
 *   The message stays valid until the thread's next call of this module.
 *
 * Ownership
 *   Texts (TamselText) and tables (TamselTable) have the layout of
 *   tamsel/tamsel.h and come from the shared memory manager; NULL is the
 *   empty text and the empty table.  A host owns one reference for each text
 *   or table variable it was given by a function here ("gives the caller a
 *   reference") and gives it up with tamsel_text_release or
 *   tamsel_table_release.  Functions that take a text or table "by value"
 *   only borrow it for the call.  A variable passed by address ("variable")
 *   may be replaced by the call, which releases what it held.
 *
 * Bad input
 *   A NULL address where a function needs somewhere to write, a text, table,
 *   script file or walker that was not handed out (a text or table whose block
 *   the memory manager never handed out or has freed again, a script file not
 *   opened here) and an argument out of its range give
 *   TAMSEL_E_INVALID_ARGUMENT, with nothing changed.  Texts and tables are
 *   checked against the memory manager where they are passed directly, kind
 *   included: every table block is marked a table by the table primitives
 *   (TamselMMKindOf, tamsel/tamsel_mm.h), so a text passed where a table is
 *   expected, or a table where a text is, to any function here is refused
 *   ("a text was given where a table is expected", "a table was given where
 *   a text is expected") before a byte of it is read.  (A host that makes a
 *   table block itself, with TamselGetMem, marks it TAMSEL_MM_KIND_TABLE with
 *   TamselMMSetKind before it hands it here.)  The entries of a
 *   table are checked when tamsel_table_append stores them (a host that
 *   writes a table's records directly answers for them itself).
 *   A NULL address of a table variable is what tamsel/tamsel.h makes of it:
 *   the empty table, and a definition bound for it is dropped.
 *
 * Threads: as tamsel/tamsel.h.  The last status, message and code are the
 * calling thread's own.
 */
#ifndef TAMSEL_HOST_H
#define TAMSEL_HOST_H

#include <stddef.h>
#include <stdint.h>

#include "tamsel/keywords.h"
#include "tamsel/tamsel.h"
#include "tamsel/tamsel_config.h"

#if defined(TAMSEL_BUILDING_HOST)
#define TAMSEL_HOST_API TAMSEL_EXPORT_
#else
#define TAMSEL_HOST_API TAMSEL_IMPORT_
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Statuses -------------------------------------------------------------- */

/* 1 to 7 are the failure kinds of the library (tamsel::ErrorKind). */
typedef int32_t TamselStatus;
enum {
    TAMSEL_OK = 0,
    TAMSEL_E_OUT_OF_MEMORY = 1,        /* "Out of memory" */
    TAMSEL_E_INVALID_POINTER = 2,      /* "Invalid pointer operation": the
                                          memory manager refused a free */
    TAMSEL_E_IO = 3,                   /* the script file failed; see
                                          tamsel_last_io_code */
    TAMSEL_E_CONVERT = 4,              /* "'%s' is not a valid integer value" */
    TAMSEL_E_VARIANT_CONVERSION = 5,   /* "Invalid variant type conversion" */
    TAMSEL_E_VARIANT_OPERATION = 6,    /* "Invalid variant operation" */
    TAMSEL_E_VARIANT_UNSUPPORTED = 7,  /* "Unsupported variant type (<tag>)" */
    TAMSEL_E_INVALID_ARGUMENT = 8,     /* bad input to this module, see above */
    TAMSEL_E_UNKNOWN = 9               /* a failure of no known kind */
};

/* The calling thread's status of its last call of this module. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_last_status(void);

/* The calling thread's message of its last call ("" after a success),
 * NUL-terminated; valid until the thread's next call of this module.  Never
 * NULL. */
TAMSEL_HOST_API const char* TAMSEL_CALL tamsel_last_message(void);

/* Bytes of that message.  A conversion message quotes the number's text in
 * full, which may hold NUL bytes: then this is longer than strlen(). */
TAMSEL_HOST_API size_t TAMSEL_CALL tamsel_last_message_length(void);

/* The operating system's or the library's code of the last TAMSEL_E_IO
 * (2 "File not found", 3, 4, 5, 104 closed file, ...); 0 otherwise. */
TAMSEL_HOST_API int32_t TAMSEL_CALL tamsel_last_io_code(void);

/* ---- Texts ----------------------------------------------------------------- */

/* Makes a text holding a copy of `length` bytes at `bytes` (any bytes, NUL
 * included) and gives the caller its reference in *out (NULL for length 0;
 * `bytes` may then be NULL).  *out is written, never read: release what it
 * held first.  Failures: TAMSEL_E_OUT_OF_MEMORY (also for a length above
 * 0x7FFFFFF0), TAMSEL_E_INVALID_ARGUMENT (out NULL, bytes NULL with a length);
 * *out is then unchanged. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_text_make(TamselText* out, const char* bytes, size_t length);

/* Gives the caller one more reference to `text` (its count rises; a constant
 * stays as it is).  NULL is fine and does nothing.  Failures:
 * TAMSEL_E_INVALID_ARGUMENT for a text not handed out. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_text_share(TamselText text);

/* Gives up the reference held in *text and sets *text to NULL; the block is
 * freed with its last reference.  *text NULL is fine.  Failures:
 * TAMSEL_E_INVALID_ARGUMENT (text NULL, or *text not handed out; *text is
 * then left as it was). */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_text_release(TamselText* text);

/* Borrows the bytes of `text`: *data points at its first byte ("" for the
 * empty text; a NUL follows the last byte) and *length is its length.  Valid
 * while the caller holds its reference.  Either of data and length may be
 * NULL.  Failures: TAMSEL_E_INVALID_ARGUMENT for a text not handed out. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_text_data(TamselText text, const char** data, size_t* length);

/* ---- Tables ---------------------------------------------------------------- */

/* A table variable set to NULL is a new, empty table: tables are made by
 * appending to one. */

/* Appends an entry with copies of the two byte strings to the table in
 * *table (a shared table is copied first, so the other holders keep theirs).
 * Failures: TAMSEL_E_OUT_OF_MEMORY, TAMSEL_E_INVALID_ARGUMENT (table NULL, a
 * table not handed out, bytes NULL with a length, a table already holding
 * TAMSEL_MAX_TABLE entries); the table is then unchanged. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_table_append(TamselTable* table, const char* name, size_t name_length,
                                                            const char* value, size_t value_length);

/* The system table as the tamsel command builds it: entries 0 and 1 empty
 * (the expansion never tries them), then the three placeholders
 * TAMSEL_PLACEHOLDER_NAMES ("%nn%", "%@b1,b2,b3,b4,b5,b6,b7,b8%",
 * "%@p1,p2,p3,p4,p5,p6,p7,p8%") from entry 2 on, then the `count` names of
 * the host's own, all with empty values.  Names from entry 2 on are copied
 * whole into a command text, so the placeholders survive the expansion for
 * tamsel_find_sys_macro to fill: a host that passes no system table gets
 * "TO=05" from `define "%nn%" | "05"` and `settimeout "TO=%nn%"`, where the
 * command and a host with this table get "TO=%nn%".
 *
 * Gives the caller the new table in *table, releasing what *table held.
 * `names` may be NULL when count is 0; name_lengths[i] is the length of
 * names[i], or, with name_lengths NULL, names are NUL-terminated.  Failures:
 * TAMSEL_E_OUT_OF_MEMORY, TAMSEL_E_INVALID_ARGUMENT (table NULL, *table not a
 * table handed out, names NULL with a count, a NULL name with a length, more
 * names than a table holds); *table is then unchanged. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_table_standard_system(TamselTable* table, const char* const* names,
                                                                     const size_t* name_lengths, size_t count);

/* Sets *count to the number of entries of `table` (0 for NULL).  Failures:
 * TAMSEL_E_INVALID_ARGUMENT (count NULL, a table not handed out). */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_table_count(TamselTable table, size_t* count);

/* Borrows entry `index` of `table`: its name and value bytes and lengths, as
 * tamsel_text_data gives them; valid until the table is changed or released.
 * Any of the four outputs may be NULL.  Failures: TAMSEL_E_INVALID_ARGUMENT
 * (a table not handed out, an index not below the count). */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_table_entry(TamselTable table, size_t index, const char** name,
                                                           size_t* name_length, const char** value,
                                                           size_t* value_length);

/* Gives the caller one more reference to `table`.  NULL does nothing.
 * Failures: TAMSEL_E_INVALID_ARGUMENT for a table not handed out. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_table_share(TamselTable table);

/* Gives up the reference held in *table and sets *table to NULL; with the
 * last reference the entries' texts are released and the block freed.
 * Failures: TAMSEL_E_INVALID_ARGUMENT (table NULL, *table not handed out). */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_table_release(TamselTable* table);

/* ---- Script files ---------------------------------------------------------- */

/* Line ends (the record's `crlf`): both end a line at LF and CR LF; in CR LF
 * mode a character 26 also ends the input. */
enum { TAMSEL_LINE_ENDS_LF = 0, TAMSEL_LINE_ENDS_CRLF = 1 };

/* Opens the file at `path` (NUL-terminated) for reading and gives the caller
 * the open script file in *file.  Failures: TAMSEL_E_IO with the system's
 * code (2 "File not found", 3 "Invalid filename", 5 "File access denied",
 * ...; a directory: code 21, "is a directory, not a script"),
 * TAMSEL_E_OUT_OF_MEMORY, TAMSEL_E_INVALID_ARGUMENT (path or file NULL,
 * line_ends not one of the two); *file is then unchanged. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_script_open(const char* path, int32_t line_ends,
                                                           TamselScriptFile** file);

/* Opens a script held in memory: a copy of `length` bytes at `bytes`.  When
 * fail_code is not 0, every read after the last byte fails with that code
 * instead of meeting the end of input (to rehearse a failing read).
 * Failures as tamsel_script_open, without TAMSEL_E_IO. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_script_open_memory(const char* bytes, size_t length, int32_t line_ends,
                                                                  int32_t fail_code, TamselScriptFile** file);

/* Sets *at_end to 1 when no line is left, else 0 (it may read ahead, which
 * the routines then go on from).  Failures: TAMSEL_E_IO, TAMSEL_E_INVALID_ARGUMENT. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_script_at_end(TamselScriptFile* file, int32_t* at_end);

/* Sets *lines to the number of lines read so far, by host and library.
 * Failures: TAMSEL_E_INVALID_ARGUMENT. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_script_lines_read(TamselScriptFile* file, uint32_t* lines);

/* Closes the script file in *file, frees it and sets *file to NULL.  *file
 * NULL is fine.  Failures: TAMSEL_E_INVALID_ARGUMENT (file NULL, *file not
 * opened here or already closed). */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_script_close(TamselScriptFile** file);

/* ---- The twelve routines ----------------------------------------------------
 * Each does what the routine of tamsel/tamsel.h of the same name does, with
 * the same parameters in the same order; the results the routines return
 * are written to a last parameter instead.  Text variables (TamselText*) and
 * the result addresses must not be NULL (TAMSEL_E_INVALID_ARGUMENT); table
 * variables (TamselTable*) may be, as each routine says; a NULL script file
 * is a closed one (a read fails with code 104, TAMSEL_E_IO).  A script file
 * must be one opened here. */

/* FindSysMacro.  `value` is read, never changed or released (NULL is an
 * Empty value).  Only a value the library supports is accepted: an 8-bit
 * text value (TAMSEL_VT_TEXT) must hold a text handed out or NULL. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_find_sys_macro(TamselText* output, int32_t kind, TamselText command,
                                                              const TamselVariant* value);

/* ---- Filling a placeholder in one call ---------------------------------------
 * Each is tamsel_find_sys_macro with the variant built from the value given:
 * the same parameters before it, the same statuses and messages, the output
 * written only when a placeholder is replaced.  (What they spare the host:
 * making a TamselVariant by hand, and a text for a text value, and releasing
 * that text again.)
 *
 *   TamselText out = NULL;                        (or a copy of the command)
 *   tamsel_fill_int(&out, TAMSEL_PLACEHOLDER_NUMBER, command, 7);  "%nn%" -> "07"
 */

/* The value as a 32-bit integer (TAMSEL_VT_I4). */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_fill_int(TamselText* output, int32_t kind, TamselText command,
                                                        int32_t value);

/* The value as a 64-bit real (TAMSEL_VT_R8): kind 0 compares it with 9
 * before rounding it half to even (9.4 gives "9", 2.5 "02"). */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_fill_real(TamselText* output, int32_t kind, TamselText command,
                                                         double value);

/* The value as an 8-bit text (TAMSEL_VT_TEXT) of `length` bytes at `bytes`
 * (any bytes; `bytes` may be NULL when length is 0).  Kind 0 reads it as a
 * number ("Invalid variant type conversion" when it does not read as one).
 * Failures also: TAMSEL_E_INVALID_ARGUMENT for bytes NULL with a length. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_fill_text(TamselText* output, int32_t kind, TamselText command,
                                                         const char* bytes, size_t length);

/* A list placeholder (kind TAMSEL_PLACEHOLDER_LIST_B or _P) filled with
 * `count` texts, joined with "," as the placeholder's own form writes its
 * items: tamsel_fill_text with "a,b,c" for the items "a", "b" and "c" (no
 * items: the empty text, so the placeholder goes).  lengths[i] is the length
 * of items[i], or, with lengths NULL, items are NUL-terminated.  Failures as
 * tamsel_fill_text, and TAMSEL_E_INVALID_ARGUMENT for another kind, items
 * NULL with a count, or a NULL item with a length. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_fill_list(TamselText* output, int32_t kind, TamselText command,
                                                         const char* const* items, const size_t* lengths,
                                                         size_t count);

/* Symb.  ch is a byte, 0 to 255; count 0 to 65535. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_symb(TamselText* output, int32_t ch, int32_t count);

/* SortDynamicMacroses. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_sort_dynamic_macroses(TamselTable* table);

/* ProcessMacros. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_process_macros(TamselText* output, TamselText input,
                                                              TamselTable* special_macros, TamselTable* system_macros,
                                                              TamselTable* dynamic_macros);

/* LineRead. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_line_read(TamselText* line, TamselScriptFile* script_file);

/* Identifer: *keyword receives the keyword number 0 to 15 (TamselKeyword). */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_identifer(TamselText* line, int32_t* keyword);

/* GetStrValue. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_get_str_value(TamselText* value, TamselText* line,
                                                             TamselScriptFile* script_file);

/* FindMacroInStack: *index receives the index, or -1. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_find_macro_in_stack(TamselText name, TamselTable* table,
                                                                   int32_t* index);

/* DeleteSpacing. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_delete_spacing(TamselText* text);

/* DeleteDynamicMacros. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_delete_dynamic_macros(TamselText line, TamselTable* dynamic_macros,
                                                                     TamselScriptFile* script_file);

/* ApplCommand: *directive receives 0, 1 "define" or 2 "undefine"
 * (TamselDirective). */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_appl_command(TamselText* line, int32_t* directive);

/* AddDynamicMacros. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_add_dynamic_macros(TamselText line, TamselTable* dynamic_macros,
                                                                  TamselTable* special_macros,
                                                                  TamselTable* system_macros,
                                                                  TamselScriptFile* script_file);

/* ---- Walker: one call per statement --------------------------------------------
 * A walker reads a script file statement by statement as a host does: it reads
 * the next significant line (LineRead), enters a "define" line
 * (AddDynamicMacros) or removes an "undefine" one (DeleteDynamicMacros), and
 * for a line that begins with a device keyword reads the literal value behind
 * the keyword (GetStrValue) and expands it (ProcessMacros) into the keyword's
 * command text.  It is the host kit's walker (tamsel/host/walker.hpp), whose
 * rules it keeps: among them where the walk ends.
 *
 * The end of a walk.  The walk ends where the input ends (TAMSEL_STATEMENT_END),
 * and where a read cannot get past a failure: a read that fails as the walk's
 * last failure did (same status, code and message) with no line read since
 * ends the walk instead of failing again.  So a file whose reads keep failing
 * (a directory given as a file by other means, a device that is gone) gives
 * its failure once (status TAMSEL_E_IO, kind TAMSEL_STATEMENT_OTHER), and the
 * next call TAMSEL_OK with TAMSEL_STATEMENT_END: the loop that goes on behind
 * each failed statement ends.  Once ended, every call gives
 * TAMSEL_STATEMENT_END without reading. */

typedef struct TamselWalker TamselWalker;

enum {
    TAMSEL_STATEMENT_END = 0,      /* the input has ended */
    TAMSEL_STATEMENT_DEFINE = 1,   /* a definition, entered */
    TAMSEL_STATEMENT_UNDEFINE = 2, /* an undefinition, carried out */
    TAMSEL_STATEMENT_KEYWORD = 3,  /* a device keyword and its command text */
    TAMSEL_STATEMENT_OTHER = 4     /* a line with neither */
};

/* One statement of a walk, as tamsel_walker_next_batch tells it. */
typedef struct TamselStatement {
    TamselStatus status; /* TAMSEL_OK, or the status of the statement's failure */
    int32_t kind;        /* TAMSEL_STATEMENT_*; OTHER for a failure while the
                            next line was read and recognised */
    uint32_t line;       /* the statement's first line (for the end and a
                            failing read, the line looked for) */
    int32_t keyword;     /* 1 to 15 for a KEYWORD statement, else 0 */
    uint32_t column;     /* where `rest` begins on the statement's line, from
                            1 (1 for OTHER): a keyword's value, a definition;
                            0 when no line was read */
    uint32_t last_line;  /* lines read from the file once the statement was done */
    const char* text;    /* the command text of a KEYWORD statement, the whole
                            line of an OTHER one, the value a DEFINE statement
                            entered; empty for the rest and for a failed
                            statement */
    size_t text_length;
    const char* rest;    /* the line behind the word (the whole line for
                            OTHER); empty when no line was read */
    size_t rest_length;
    int32_t defined;     /* 1 for a DEFINE statement that entered its
                            definition (0 for one refused, and the rest) */
    const char* name;    /* the name a DEFINE statement entered, as its line
                            writes it once read (empty for the rest; also for
                            a name written as a block, which is not read
                            again) */
    size_t name_length;
} TamselStatement;

/* Makes a walker over `file` and the three table variables, which it borrows:
 * they must stay where they are, and the file open, until the walker is
 * closed.  A NULL table address is an empty table (a definition bound for it
 * is read and dropped); a host that wants the placeholders kept gives the
 * system table of tamsel_table_standard_system.  Failures:
 * TAMSEL_E_OUT_OF_MEMORY, TAMSEL_E_INVALID_ARGUMENT (walker or file NULL, a
 * file not opened here, a table not handed out). */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_walker_open(TamselScriptFile* file, TamselTable* special_macros,
                                                           TamselTable* system_macros, TamselTable* dynamic_macros,
                                                           TamselWalker** walker);

/* Walks one statement.  *kind receives its TAMSEL_STATEMENT_*, *line the
 * number of its first line in the file, *keyword the keyword number (1 to 15
 * for TAMSEL_STATEMENT_KEYWORD, else 0), and *command and *command_length the
 * command text of a keyword statement, the whole line of an OTHER one or
 * the value a DEFINE statement entered (empty for the rest; the batch's
 * records also tell the name); the bytes are borrowed until the walker's
 * next call.
 * Any output may be NULL.  A failure of the statement (a bad repetition
 * number in a value, a failing read, ...) returns its status with *kind and
 * *line set; the next call goes on with the following line, or ends the walk
 * (see "The end of a walk" above).  Failures: those of the routines,
 * TAMSEL_E_INVALID_ARGUMENT (a walker not made here, its file closed, a
 * table variable spoilt). */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_walker_next(TamselWalker* walker, int32_t* kind, uint32_t* line,
                                                           int32_t* keyword, const char** command,
                                                           size_t* command_length);

/* Walks up to `capacity` statements into statements[0] onwards and sets
 * *count to how many it told (at least 1 after the walker's checks).  The
 * batch ends early after the end of the input (the END statement is the
 * last one told) and after a failed statement (the last one told, with its
 * status in its `status`): the call then returns that status and the
 * thread's message is that failure's.  Otherwise TAMSEL_OK.  The texts of
 * one batch lie one after another in one block of the walker's, each
 * followed by a NUL, in the order of the statements (so a host can copy
 * them at once: from statements[0].text to the end of the last), and the
 * rests likewise in another block (without NULs); both are borrowed until
 * the walker's next call.  With capacity 1 it tells one statement, as
 * tamsel_walker_next does, with its rest and column.  Failures: those of
 * the routines, TAMSEL_E_OUT_OF_MEMORY (also when a walked statement's text
 * or rest could not be copied: it is told with both empty),
 * TAMSEL_E_INVALID_ARGUMENT (statements or count NULL, capacity 0, as
 * tamsel_walker_next); *count is 0 when nothing was walked. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_walker_next_batch(TamselWalker* walker, TamselStatement* statements,
                                                                 size_t capacity, size_t* count);

/* The failure that ended the walker's last tamsel_walker_next or
 * tamsel_walker_next_batch that walked (TAMSEL_OK when it ended without
 * one): *status, *message and *message_length (borrowed until the walker's
 * next call; "" with TAMSEL_OK) and *io_code, as tamsel_last_status and its
 * companions told them right after that call.  The walker keeps them until
 * it walks again, so a host whose own code may run between a call and its
 * reading of the thread's message (an interrupt, a collector that releases
 * objects through this module, both of which change the thread's message)
 * still tells the failure exactly.  A message the walker could not copy is
 * kept as "".  Any output may be NULL.  Failures:
 * TAMSEL_E_INVALID_ARGUMENT (a walker not made here). */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_walker_failure(TamselWalker* walker, TamselStatus* status,
                                                              const char** message, size_t* message_length,
                                                              int32_t* io_code);

/* Whether the walker gives the library the host's word for its tables
 * (tamsel_mm.h, "The host's word for its tables") before each statement but
 * the first: `keep` non-zero promises that, while the walker walks, the three
 * tables change through its statements alone (the host appends, removes or
 * rewrites no entry of them between two calls).  With tables of hundreds of
 * entries a statement then costs time for its text, not for the tables, as
 * with the host kit's walker.  What the library keeps on the word is given
 * back when the walker is closed, or at once with `keep` 0.  Off by default.
 * A host that breaks the promise gets expansions against the tables as the
 * walker last left them, never a read of a text it released.  Failures:
 * TAMSEL_E_INVALID_ARGUMENT (a walker not made here). */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_walker_keep_tables(TamselWalker* walker, int32_t keep);

/* Frees the walker in *walker and sets *walker to NULL (the file and tables
 * stay the host's), giving back what the library kept on its word.  *walker
 * NULL is fine.  Failures:
 * TAMSEL_E_INVALID_ARGUMENT (walker NULL, a walker not made here). */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_walker_close(TamselWalker** walker);

/* ---- Release from a collector ---------------------------------------------- */

/* What a variable given to tamsel_release_held holds. */
typedef enum TamselHeldKind {
    TAMSEL_HELD_TEXT = 1,    /* a TamselText variable: tamsel_text_release   */
    TAMSEL_HELD_TABLE = 2,   /* a TamselTable variable: tamsel_table_release */
    TAMSEL_HELD_SCRIPT = 3,  /* a TamselScriptFile* variable: tamsel_script_close */
    TAMSEL_HELD_WALKER = 4   /* a TamselWalker* variable: tamsel_walker_close */
} TamselHeldKind;

/* Gives up what `variable` holds exactly as the release function of its
 * `kind` does (and sets it to NULL), for hosts whose garbage collector calls
 * a function with an argument of its own when an object dies (a weak
 * reference's callback, say): `unused` is not read.  Such a callback runs no
 * code of the host's language between the object's death and the release,
 * so nothing there (an interrupt, say) can come between them.  Returns the
 * release function's status; TAMSEL_E_INVALID_ARGUMENT for an unknown kind. */
TAMSEL_HOST_API TamselStatus TAMSEL_CALL tamsel_release_held(int32_t kind, void* variable, void* unused);

#ifdef __cplusplus
}
#endif

#endif /* TAMSEL_HOST_H */
