/*
 * Tamsel: the library boundary.
 *
 * A host loads the library and calls the twelve routines declared here.  The
 * library keeps no state between calls beyond two constant keyword tables; the
 * host owns the script file, the three macro tables and every text.
 *
 * Texts
 *   A TamselText is a pointer to the first character of a counted text, or
 *   NULL for the empty text.  The 32-bit length in characters lies in the four
 *   bytes before the first character, a 32-bit reference count in the four
 *   bytes before those, and one NUL follows the last character (a text may hold
 *   NUL bytes of its own).  The block comes from the shared memory manager
 *   (tamsel_mm.h).  A reference count of -1 marks a constant that is never
 *   freed nor changed; storing a constant into a variable stores a copy.
 *   Reference counts change atomically.  A text whose count is above 1 is
 *   copied before it is changed.
 *
 * Tables
 *   A TamselTable is a pointer to the first TamselMacro record, or NULL for the
 *   empty table; the 32-bit entry count lies in the four bytes before it and a
 *   32-bit reference count before that.  The block comes from the shared
 *   memory manager.  A table holds at most TAMSEL_MAX_TABLE entries (see each
 *   routine for what it does with a larger one).
 *
 * Parameter kinds
 *   text by value      the routine takes its own reference for the call and
 *                      gives it up before it returns; the caller's text is
 *                      never changed.
 *   text by reference  the address of the caller's variable; the routine may
 *                      replace the text, releasing the old one.  An output
 *                      text is one whose previous content is not read.
 *   table by reference the address of the caller's table variable.
 *   script file        the address of the caller's open TamselScriptFile.
 *
 * NULL addresses
 *   Every routine takes a NULL address of a text or table variable as a
 *   variable of its own that is empty when the routine starts and released
 *   when it returns: what the routine reads from it is the empty text or
 *   table, and what it writes to it is dropped (the routine still does its
 *   work, the script file read as far as it would be).  A NULL script file is
 *   a closed one: a read fails with code 104.  Each routine below says where
 *   an output then has nowhere to go.
 *
 * Failures
 *   No routine returns an error code.  A failure below a routine raises an
 *   exception that passes through the routine to the host after the routine
 *   has released its temporaries; what it had changed in the host's variables
 *   before the failure stays changed.  On Linux the exception is one of the C++
 *   classes of tamsel/errors.hpp (its what() is the message); on Windows it is
 *   the structured exception TAMSEL_EXCEPTION_CODE of tamsel/tamsel_config.h,
 *   whose three parameters give the kind, the input/output code and the
 *   message (tamsel/errors.hpp shows how a host catches it).  The messages:
 *     "Out of memory"                  the memory manager cannot supply or
 *                                      resize a block: every routine that
 *                                      makes or changes a text or a table
 *                                      can raise it
 *     "Invalid pointer operation"      the manager refuses a block held in
 *                                      one of the caller's variables that the
 *                                      routine gives up or resizes (the old
 *                                      text of a text by reference it
 *                                      replaces or changes, a table it
 *                                      changes): a block the manager never
 *                                      handed out, or one already freed.  A
 *                                      new text has been stored by then.
 *     "I/O error %d" and others        the script file fails to read
 *     "'%s' is not a valid integer value"   a repetition block's number
 *     "Invalid variant type conversion", "Invalid variant operation"
 *     "Unsupported variant type (<tag>)"   a variant tag the library does not
 *                                      support (see TamselVariant)
 *
 * Threads
 *   Every call runs to completion on the caller's thread.  A text variable, a
 *   table or a script file must not be handed to two calls at the same time;
 *   texts themselves may be shared between threads.
 */
#ifndef TAMSEL_H
#define TAMSEL_H

#include <stddef.h>
#include <stdint.h>

#include "tamsel/tamsel_config.h"
#include "tamsel/tamsel_mm.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Texts and tables ---------------------------------------------------- */

typedef char* TamselText;

/* One macro: its name, exactly as it must appear in a text, and its value. */
typedef struct TamselMacro {
    TamselText Name;
    TamselText Value;
} TamselMacro;

/* A macro table: pointer to the first record, NULL when empty. */
typedef TamselMacro* TamselTable;

/* The most entries a table may hold (indices 0 to 32767). */
#define TAMSEL_MAX_TABLE 32768

/* Reference count and length (or entry count) in front of every text and
 * table block.  The pointer handed around points just behind this header. */
typedef struct TamselBlockHeader {
    int32_t refcount;
    int32_t length;
} TamselBlockHeader;

/* ---- Script file ----------------------------------------------------------- */

typedef struct TamselScriptFile TamselScriptFile;

/* Refills the buffer of `file` when every buffered byte has been read (it is
 * called only with pos == end and at_end == 0).  It sets `buffer`, `pos` and
 * `end` to the next bytes of the source (end == pos when the source has no
 * more bytes, and then also sets `at_end`), and returns 0; or it returns the
 * operating system's error code of a read that failed, leaving the record as
 * it was (a later read calls it again).  A refill that brings no byte is
 * taken as the end of input, whether it sets `at_end` or not. */
typedef int32_t(TAMSEL_CALL* TamselRefill)(TamselScriptFile* file);

enum {
    TAMSEL_FILE_CLOSED = 0, /* not open: every read fails with code 104 */
    TAMSEL_FILE_INPUT = 1,  /* open for reading */
    TAMSEL_FILE_OUTPUT = 2  /* open for writing: every read fails with 104 */
};

/* The host's open script file.  Host and library share its one read position
 * (`buffer[pos]`), so a host that reads a line between library calls goes on
 * where the library stopped and the other way round.  The host kit
 * (tamsel/host/script_file.hpp) opens files and in-memory scripts and closes
 * them; the library never opens, positions or closes it, and changes only
 * `pos`, `end`, `at_end`, `last_error` and `lines_read` as it reads.
 *
 * A line ends at LF or CR LF, which are consumed with it; a CR elsewhere is
 * dropped; a line has no length limit.  With `crlf` set, a character 26 ends
 * the input wherever it stands: a line stops in front of it, the position
 * stays on it, and every later read sees the end of input.  A read fails with
 * code 104 when `mode` is not TAMSEL_FILE_INPUT and with the refill's code
 * otherwise; the failure is raised as tamsel::InOutError ("File not found" 2,
 * "Invalid filename" 3, "Too many open files" 4, "File access denied" 5,
 * "I/O error <code>" otherwise) and then cleared from `last_error`. */
struct TamselScriptFile {
    int32_t mode;         /* TAMSEL_FILE_CLOSED, _INPUT or _OUTPUT */
    int32_t crlf;         /* non-zero: CR LF mode, character 26 ends the input */
    char* buffer;         /* buffered bytes of the source */
    uint32_t pos;         /* next byte to read: buffer[pos] */
    uint32_t end;         /* one past the last buffered byte */
    int32_t at_end;       /* set by refill once the source has no more bytes */
    int32_t last_error;   /* code of a failure not yet reported, 0 for none */
    uint32_t lines_read;  /* lines read so far, by host and library */
    TamselRefill refill;  /* fills the buffer, see TamselRefill */
    void* source;         /* the refill's own handle (file, memory, ...) */
    intptr_t source_data; /* further data of the refill's own */
};

/* ---- Variant value --------------------------------------------------------- */

/* A wide text: pointer to the first 16-bit character, 32-bit byte length in the
 * four bytes before it, a 16-bit NUL behind the last character; NULL is the
 * empty wide text.  On Windows it is the system's automation string. */
#if defined(_WIN32)
typedef wchar_t TamselWideChar;
#else
typedef uint16_t TamselWideChar;
#endif
typedef TamselWideChar* TamselWideText;

/* The tags the library supports.  Any other tag, and every by-reference or
 * array form (tags with 0x2000 or 0x4000 set), makes an operation on the value
 * fail with "Unsupported variant type (<tag>)".  Tags 9, 10, 12 to 15 are of
 * the class none: comparing or adding them fails with "Invalid variant
 * operation".  Texts read as numbers and numbers are written as texts by the
 * system's automation conversion on Windows (user's default locale); on other
 * systems the library reads and writes plain decimal numbers (an optional
 * sign, digits with an optional ".", an optional exponent, blanks and tabs
 * around), writes a real with up to 15 significant digits (7 for a 32-bit
 * one), a boolean as "0" or "-1", a date as "YYYY-MM-DD" with " HH:MM:SS"
 * behind when it has a time of day, and takes Windows-1252 as the ANSI code
 * page. */
enum {
    TAMSEL_VT_EMPTY = 0,
    TAMSEL_VT_NULL = 1,
    TAMSEL_VT_I2 = 2,
    TAMSEL_VT_I4 = 3,
    TAMSEL_VT_R4 = 4,
    TAMSEL_VT_R8 = 5,
    TAMSEL_VT_CURRENCY = 6,
    TAMSEL_VT_DATE = 7,
    TAMSEL_VT_WIDE_TEXT = 8,
    TAMSEL_VT_DISPATCH = 9,
    TAMSEL_VT_ERROR = 10,
    TAMSEL_VT_BOOL = 11,
    TAMSEL_VT_VARIANT = 12,
    TAMSEL_VT_UNKNOWN = 13,
    TAMSEL_VT_DECIMAL = 14, /* 15 is not assigned */
    TAMSEL_VT_I1 = 16,
    TAMSEL_VT_UI1 = 17,
    TAMSEL_VT_UI2 = 18,
    TAMSEL_VT_UI4 = 19,
    TAMSEL_VT_I8 = 20,
    TAMSEL_VT_TEXT = 256 /* an 8-bit TamselText */
};

/* 16 bytes on every platform: tag, three reserved words, 8-byte payload. */
typedef struct TamselVariant {
    uint16_t tag;
    uint16_t reserved1;
    uint16_t reserved2;
    uint16_t reserved3;
    union {
        int8_t i1;
        uint8_t ui1;
        int16_t i2;
        uint16_t ui2;
        int32_t i4;
        uint32_t ui4;
        int64_t i8;
        float r4;
        double r8;
        int64_t currency; /* ten-thousandths */
        double date;
        int16_t boolean; /* 0 false, -1 true */
        TamselText text;
        TamselWideText wide;
        void* pointer;
        unsigned char bytes[8];
    } payload;
} TamselVariant;

/* The variant keeps the layout of the system's automation variant on every
 * platform, 32-bit ones included; on 64-bit Windows, whose automation variant
 * is 24 bytes, it is the first 16 of them (the rest serves only a type the
 * library never takes). */
#if defined(__cplusplus)
static_assert(sizeof(TamselVariant) == 16, "TamselVariant is 16 bytes");
static_assert(offsetof(TamselVariant, tag) == 0, "tag first");
static_assert(offsetof(TamselVariant, reserved1) == 2 && offsetof(TamselVariant, reserved3) == 6,
              "three reserved words after the tag");
static_assert(offsetof(TamselVariant, payload) == 8, "payload at byte 8");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(TamselVariant) == 16, "TamselVariant is 16 bytes");
_Static_assert(offsetof(TamselVariant, payload) == 8, "payload at byte 8");
#endif

/* ---- The twelve routines (ordinal in brackets) ------------------------------ */

/* [1] Replaces the first placeholder of `kind` in `command` with `value`.
 *   kind 0  "%nn%": the value as a decimal integer (a "-" in front when
 *           negative), with "0" in front when the value is not greater than 9
 *           (so 7 gives "07", 123 "123", -3 "0-3"; a real is compared before
 *           it is rounded, a half to the even neighbour: 9.4 gives "9", 2.5
 *           "02").
 *   kind 1  "%@b1,b2,b3,b4,b5,b6,b7,b8%" and
 *   kind 2  "%@p1,p2,p3,p4,p5,p6,p7,p8%": (text before + value) + text after
 *           by variant addition: a text value is put in place of the
 *           placeholder (a wide text converted with the ANSI code page, a
 *           character it cannot show becoming "?"); with a number the output
 *           is the arithmetic sum, which needs before and after to read as
 *           numbers (the empty text does not).
 *   Other kinds do nothing.  Placeholders are matched byte for byte; only the
 *   first occurrence is replaced.
 * Ownership: `output` is a text by reference, written only when a placeholder
 *   is replaced, once, at the very end; otherwise it keeps exactly what it
 *   held.  `command` is a text by value, so it may be the output's own text.
 *   `value` is taken by value: the routine takes its own reference to, or copy
 *   of, what it refers to and gives that up before returning; the caller's
 *   variant is untouched and stays the caller's to release.
 * Failures (the output is then unchanged and nothing is left allocated):
 *   "Invalid variant operation"        the value is of the class none (Empty,
 *                                      an object, an error code, a decimal)
 *   "Invalid variant type conversion"  a text that does not read as a number
 *                                      where one is needed, a number out of
 *                                      range of the conversion, Null where a
 *                                      number or text is needed, a sum that
 *                                      cannot be written as text
 *   "Unsupported variant type (<tag>)" a tag other than those listed above
 *                                      (tamsel::VariantUnsupportedError)
 *   "Out of memory"
 *   "Invalid pointer operation"        the output's old text (it is then
 *                                      replaced)
 * NULL: a NULL `output` drops the replaced text. */
TAMSEL_API void TAMSEL_CALL FindSysMacro(TamselText* output, uint8_t kind, TamselText command,
                                         TamselVariant value);

/* [2] Sets `output` to `count` copies of the byte `ch` (any byte, NUL
 * included); count 0 gives the empty text.
 * Ownership: `output` is an output text by reference.
 * Failures: "Out of memory" (the output is then unchanged); "Invalid pointer
 *   operation" for the output's old text (the new one is stored).
 * NULL: a NULL `output` drops the text made. */
TAMSEL_API void TAMSEL_CALL Symb(TamselText* output, char ch, uint16_t count);

/* [3] Puts `table` in order of descending name length; entries of equal name
 * length keep their relative order (a stable sort).  A table that is shared
 * (reference count above 1) is copied first, so the other holders keep theirs.
 * Works on tables of any size, including ones above TAMSEL_MAX_TABLE.  A
 * table already in order is not touched (not even copied).
 * Ownership: `table` is a table by reference.
 * Failures: "Out of memory" when a shared table cannot be copied (the table
 *   is then as it was); the sorting itself asks for no memory of the
 *   manager.
 * NULL: a NULL address is the empty table, with nothing to do. */
TAMSEL_API void TAMSEL_CALL SortDynamicMacroses(TamselTable* table);

/* [4] Sets `output` to the expansion of `input` (text by value) against the
 * three tables, which it only reads.  What `output` held is discarded, never
 * read, so the same variable may be passed as output and input.  A NULL
 * table, or a NULL address of one, is the empty table; a NULL `output` drops
 * the expansion (a failure is still reported).
 *
 * The input is scanned once from left to right.  At each position the first
 * of these that applies is taken:
 *   1. "%$%", the opener of a repetition block (below);
 *   2. an entry of SystemMacros from index 2 on (0 and 1 are never tried):
 *      its Name is copied;
 *   3. an entry of SpecialMacros, then 4. of DynamicMacros, from index 0 on:
 *      its Value is copied;
 *   5. otherwise the character is copied.
 * An entry matches where its Name is not empty, lies wholly within the input
 * and equals the bytes there; within a table the lowest index wins, and an
 * earlier table wins whatever the lengths.  What is appended is never scanned
 * again.  Any byte, NUL included, is an ordinary character.  Every entry of a
 * table is tried, also in a table of more than TAMSEL_MAX_TABLE entries.
 *
 * A repetition block is "%$%" start ".." end "$" body "%0%": the start number
 * runs to the first "..", the end number to the next "$", the body to the
 * next "%0%".  The body is expanded once against the same tables; then one
 * copy of it per number from start to end (upward, or downward when start is
 * greater; both included; up to 65536 copies) is appended, each "%$" in it
 * replaced by the number in decimal with "0" in front up to the width, the
 * length of the start number's text as written (blanks, sign and prefix
 * included).  Numbers: leading blanks (not tabs), then a signed decimal within
 * the 32-bit signed range, or "$", "x", "X", "0x" or "0X" and hexadecimal
 * digits up to FFFFFFFF; nothing behind; a NUL ends the text.  They are held
 * modulo 65536 (-1 is 65535).  The block character, the first character of
 * the Value of the last special entry named "%0%", only matters when it is
 * "%": then no body can end and no block is complete.
 *
 * Decisions of this library:
 *   - An input of more than 65535 characters is expanded in full, and so is
 *     an expanded body of that size; the width is not cut to 16 bits.
 *   - A block that is not complete within the input (no "..", no "$" behind
 *     it, or no "%0%" behind that) is no block: its opener "%$%" is copied as
 *     it stands and the scan goes on behind it (its three characters are not
 *     tried against the tables).  Completeness is settled before any number is
 *     converted, so an incomplete block never fails, and no scan reads beyond
 *     the input.  Since a body ends at the first "%0%", a block written inside
 *     a body is never complete: its opener stands for itself in every copy
 *     (and its "%$" is a number mark there like any other).
 *   - The whole expansion takes time linear in the input, the output and the
 *     total length of the names, whatever the names, and its stack use does
 *     not depend on the input (a megabyte of openers is fine).
 *   - The working memory of the name index built for a call (from the C++
 *     heap, never the memory manager) is kept, emptied, for the next call:
 *     one set for the whole program, at most 8 MiB, released at unload.
 *   - Nothing of the tables is kept once a call returns, and no reference is
 *     taken on any of their texts, unless the host gives its word for them
 *     (tamsel_mm.h, "The host's word for its tables", describes what the
 *     library then keeps and how the host gets it back).
 *   - Where `output` holds its old text alone and the whole expansion fits
 *     that text's block, the expansion is written into the block instead of
 *     a new one; `output` changes only when the call succeeds (or fails at a
 *     block, as below).
 *
 * Failures: a block's number that does not convert raises ConvertError,
 * "'%s' is not a valid integer value" with the number's text as read (its
 * bytes in full in message(); what() ends at a NUL in it).  `output` then
 * holds the expansion of the input in front of that block and nothing of the
 * block.  "Out of memory" when the output would exceed the longest text (a
 * block checks this before it appends anything) or a block cannot be had.
 * "Invalid pointer operation" for the output's old text.  The tables are
 * never changed. */
TAMSEL_API void TAMSEL_CALL ProcessMacros(TamselText* output, TamselText input, TamselTable* SpecialMacros,
                                          TamselTable* SystemMacros, TamselTable* DynamicMacros);

/* [5] Sets `line` (output text by reference) to the next significant line of
 * the script file, unchanged (leading blanks stay), passing over and
 * consuming empty lines and lines whose first character is ";".  A line that
 * comes back empty or beginning with ";" means the input has ended: ";" when
 * the file was already at its end, else the last line read.  The file's read
 * position is left behind the line returned.
 * Ownership: `line` is an output text by reference, whose block is reused
 *   when the caller is its only holder; the script file is only read.
 * Failures: input/output (InOutError; 104 for a file closed or open for
 *   writing); the line then holds the line being read, or the characters
 *   read before the failure.  "Out of memory", "Invalid pointer operation"
 *   for the line's old text.
 * NULL: a NULL `line` drops the line read (it is still consumed). */
TAMSEL_API void TAMSEL_CALL LineRead(TamselText* line, TamselScriptFile* ScriptFile);

/* [6] Recognises one of the fifteen device keywords at the start of `line`
 * (ASCII case folded), removes it and the blanks and tabs behind it, and
 * returns its number 1 to 15; returns 0 and leaves the line as it was when no
 * keyword begins it.  The keyword must stand at the first character and need
 * not end a word: "profinfoansw" (7) is tried before "profinfo" (6), and
 * letters directly behind a keyword stay on the line.
 * Ownership: `line` is a text by reference, copied before it is changed when
 *   shared.
 * Failures: as DeleteSpacing [9].
 * NULL: a NULL address is the empty line (0). */
TAMSEL_API uint8_t TAMSEL_CALL Identifer(TamselText* line);

/* [7] Reads one literal value (quoted texts, "#" character codes, "+" joiners,
 * "{" blocks) from the front of `line` into `value`, removing what it read from
 * the line; a block reads further lines of the script file.  `value` is an
 * output text (emptied first); `line` is a text by reference, left holding
 * what follows the literal value, its leading blanks and tabs removed.  The
 * old text of `value`, where the variable alone holds it, lends its block to
 * the new value.
 *   - A quoted text without its closing double quote runs to the end of the
 *     line; the line ends up empty.  Quoted texts have no length limit.
 *   - "#" converts the characters behind it, at most two (fewer at the end of
 *     the line), with HexToInt of KervProc (tamsel/kervproc.h); the low 8
 *     bits of the result are the character.
 *   - The end of the script file inside a block (in CR LF mode also a
 *     character 26) closes every open block with what was gathered; the line
 *     is then empty.
 *   - Any number of literals on a line and any depth of nested blocks.
 * Ownership: the script file is only read, and only inside a block.
 * Failures: input/output while a block's lines are read; "Out of memory"
 *   while the value is gathered; "Invalid pointer operation" for the old
 *   text of `value` or `line`.  Value and line then hold partial results.
 * NULL: a NULL `line` is the empty line (the value is then empty); a NULL
 *   `value` drops the value read (its block's lines are still consumed). */
TAMSEL_API void TAMSEL_CALL GetStrValue(TamselText* value, TamselText* line, TamselScriptFile* ScriptFile);

/* [8] Returns the index of the first entry of `table` whose Name equals `name`
 * byte for byte, or -1.  The table is not changed.  Only the first 32768
 * entries of a larger table are searched, since the result is a signed 16-bit
 * index.
 * Ownership: `name` is a text by value; `table` is the address of the
 *   caller's table variable, which is only read (no reference to the table
 *   is taken or given up).  The caller keeps both as they were.
 * Failures: none; the routine asks for no memory.
 * NULL: a NULL address is the empty table (-1). */
TAMSEL_API int16_t TAMSEL_CALL FindMacroInStack(TamselText name, TamselTable* table);

/* [9] Removes the blanks (32) and tabs (9) that lead `text`; any other byte
 * ends the stripping.  A text without leading blanks or tabs is not touched.
 * Ownership: `text` is a text by reference, copied before it is changed when
 *   shared, otherwise shortened in its own block.
 * Failures: "Out of memory" when a shared text cannot be copied or the block
 *   cannot be resized; "Invalid pointer operation" for a text whose block the
 *   manager refuses.
 * NULL: a NULL address is the empty text, with nothing to do. */
TAMSEL_API void TAMSEL_CALL DeleteSpacing(TamselText* text);

/* [10] Removes the macro named by the undefinition `line` (text by value, the
 * text behind "undefine": blanks and tabs, then the name as one literal value
 * read as GetStrValue does; the rest is ignored) from `DynamicMacros`: the
 * last entry is copied over the one removed, the table shortened by one (the
 * only entry removed leaves the empty table, NULL) and reordered as
 * SortDynamicMacroses does.  Only the dynamic table is searched.  On an empty
 * table the name is not even read (a block name stays in the script file); an
 * absent name changes nothing and the table is not reordered.  A shared table
 * is copied first.
 * Ownership: `line` is a text by value; `DynamicMacros` a table by reference;
 *   the script file is only read, and only for a block name.
 * Failures: input/output while a block name is read, "Out of memory"; the
 * table is then unchanged.  "Invalid pointer operation" for a table block
 * the manager refuses.
 * NULL: a NULL `DynamicMacros` is the empty table (the name is not read). */
TAMSEL_API void TAMSEL_CALL DeleteDynamicMacros(TamselText line, TamselTable* DynamicMacros,
                                                TamselScriptFile* ScriptFile);

/* [11] Recognises "define" (1) or "undefine" (2) at the start of `line` as
 * Identifer does, removing the word and the blanks and tabs behind it; 0, with
 * the line unchanged, when neither begins it (a device keyword gives 0 here).
 * Ownership: as Identifer [6].
 * Failures: as DeleteSpacing [9].
 * NULL: a NULL address is the empty line (0). */
TAMSEL_API uint8_t TAMSEL_CALL ApplCommand(TamselText* line);

/* [12] Enters the macro of the definition `line` (text by value, the text
 * behind "define") into `DynamicMacros`, or into `SpecialMacros` for the names
 * "%%" and "%0%", with its value expanded at once.  The line holds blanks and
 * tabs, the name as one literal value, blanks and tabs, the bar "|" and the
 * value as one literal value (a "{" block reads further lines of the script
 * file); the rest is ignored.  `SystemMacros` is only read.
 *
 * The name is read first.  The definition is refused, silently, when the name
 * stands in any of the three tables, when what follows it is shorter than
 * three characters or does not begin with "|", or when the table it would go
 * to already holds TAMSEL_MAX_TABLE entries (so no table grows past the
 * limit; the host sees that table's count unchanged).  A refused definition
 * reads nothing beyond the name: a block value stays in the script file for
 * the host's next LineRead, and no table changes.
 *
 * Otherwise an empty entry is appended to the target table, the value read
 * and expanded as ProcessMacros does against the tables as they then stand
 * (the new entry has no name yet, so a value naming its own macro keeps the
 * name), and the expanded value and then the name stored in the entry.  The
 * dynamic table is then reordered as SortDynamicMacroses does, longest name
 * first, the new entry behind the names of its own length; the special table
 * keeps the order of definition.  A shared table is copied first.
 *
 * Ownership: `line` is a text by value; `DynamicMacros` and `SpecialMacros`
 * are tables by reference, `SystemMacros` is only read; the script file is
 * read only for a block value.
 *
 * Failures: input/output while a block is read, "'%s' is not a valid integer
 * value" for a repetition block of the value, "Out of memory".  The failure
 * reaches the host unchanged, and the entry appended for the definition is
 * removed again: every table is as it was before the call (lines of the
 * script file read before the failure stay read).  "Invalid pointer
 * operation" for a table block the manager refuses.
 *
 * NULL: a NULL address of a table is the empty table.  A definition whose
 * target table has a NULL address is read and expanded as above and then
 * dropped, so that its block value is consumed as it would be. */
TAMSEL_API void TAMSEL_CALL AddDynamicMacros(TamselText line, TamselTable* DynamicMacros, TamselTable* SpecialMacros,
                                             TamselTable* SystemMacros, TamselScriptFile* ScriptFile);

#ifdef __cplusplus
}
#endif

#endif /* TAMSEL_H */
