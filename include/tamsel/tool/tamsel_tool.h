/*
 * Tamsel: the command as a library (module TamselTool).
 *
 * libTamselTool.so on Linux, TamselTool.dll beside Tamsel.dll on Windows.
 * The whole of the tamsel command (the listing and its JSON, check, macros,
 * get, expand with --trace, fill, the diagnostics, finding the bundled
 * example) lives here; the tamsel program only calls tamsel_tool_run, and so
 * may any other host (Python's `python3 -m tamsel` does, through ctypes).
 * The findings of `tamsel check` are also given as records, through
 * tamsel_tool_check: the command's text and JSON forms are written from the
 * same records.
 *
 * Plain C (C11) and C++.  Nothing here raises: every failure is a return
 * value.  Calling convention TAMSEL_CALL (stdcall on 32-bit Windows, with
 * the names exported undecorated by TamselTool.def), callbacks included.
 * Nothing is kept between calls: every call is whole in itself, and calls
 * on several threads at once do not meet (on Windows, a failure that leaves
 * the library as a structured exception no one handles ends the process
 * with status 2, as the command does, after its diagnostic).
 */
#ifndef TAMSEL_TOOL_H
#define TAMSEL_TOOL_H

#include <stddef.h>
#include <stdint.h>

#include "tamsel/tamsel_config.h"

#if defined(TAMSEL_BUILDING_TOOL)
#define TAMSEL_TOOL_API TAMSEL_EXPORT_
#else
#define TAMSEL_TOOL_API TAMSEL_IMPORT_
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The command ------------------------------------------------------------ */

/* Where a run of the command reads and writes.
 *
 *   input, output, errors  file descriptors of standard input, standard
 *            output and standard error, used where the callback below is
 *            NULL (0, 1 and 2 for a program's own).
 *   read     standard input: puts up to `size` bytes at `buffer` and returns
 *            how many, 0 at the end of the input, or a negative number for a
 *            failure: minus an errno value where there is one (-5 is "I/O
 *            error 5"), -1 where there is none (taken as 5).  It may wait;
 *            the command writes out what it has made before each call.
 *   write    writes all `size` bytes to `stream`, 1 (standard output) or 2
 *            (standard error); returns 0 when done, else an errno value (or
 *            -1) and the command ends with status 2 ("cannot write the
 *            output").
 *   context  handed to both callbacks unchanged.
 *   output_terminal, errors_terminal
 *            with a write callback: nonzero when that stream goes to a
 *            terminal, which is what --color=auto colours (unless NO_COLOR is
 *            set and not empty).  With descriptors the command asks the
 *            system.
 *
 * Output goes to `write` in large pieces (256 KiB), as the command writes;
 * diagnostics on standard error one at a time, each whole. */
typedef struct TamselToolStreams {
    int input, output, errors;
    void* context;
    ptrdiff_t(TAMSEL_CALL* read)(void* context, char* buffer, size_t size);
    int(TAMSEL_CALL* write)(void* context, int stream, const char* data, size_t size);
    int output_terminal, errors_terminal;
} TamselToolStreams;

/* Runs the tamsel command with the arguments argv[1] to argv[argc - 1]
 * (argv[0], the program's name, is not read; argc 0 or 1 runs the listing
 * of the bundled example) and returns its exit status: 0 done; 1 `check`
 * reported something, or `get` found no line of the keyword; 2 a failure of
 * the library, a file that cannot be read, output that cannot be written, or
 * a usage error.  `streams` NULL: the process's descriptors 0, 1 and 2.
 * What the command writes is byte for byte what the tamsel program writes
 * for the same arguments (see `tamsel --help`).  A NULL argv with argc above
 * 0, a NULL argument, or a descriptor and callback both missing give status
 * 2 with a message on standard error (or nothing written when there is no
 * standard error to write to). */
TAMSEL_TOOL_API int TAMSEL_CALL tamsel_tool_run(int argc, const char* const* argv, const TamselToolStreams* streams);

/* ---- Diagnostics ---------------------------------------------------------- */

/* The severities of a diagnostic. */
enum {
    TAMSEL_SEVERITY_ERROR = 0,
    TAMSEL_SEVERITY_WARNING = 1,
    TAMSEL_SEVERITY_NOTE = 2
};

/* One finding of the checker, as `tamsel check --json` writes it.  Texts are
 * byte strings with their lengths, valid as long as the TamselDiagnostics
 * that gave them; each is also followed by a NUL.
 *
 *   file          the name the script was checked under ("<stdin>", the
 *                 path, or the name given for a script in memory)
 *   line, column  from 1; 0 when unknown (column: bytes of the line as the
 *                 library cuts it)
 *   end_column    the column behind the offending text, 0 when unknown
 *   severity      TAMSEL_SEVERITY_*
 *   code          a stable code, listed in `tamsel --help` (ASCII)
 *   message       plain ASCII, quoted texts in the escaped form
 *   replacement   what the checker suggests in place of the text from
 *                 column to end_column, when has_replacement is nonzero
 *   source        the line's text as the library cuts it, when has_source
 *                 is nonzero */
typedef struct TamselDiagnostic {
    const char* file;
    size_t file_length;
    uint32_t line, column, end_column;
    int32_t severity;
    const char* code;
    size_t code_length;
    const char* message;
    size_t message_length;
    const char* replacement;
    size_t replacement_length;
    int32_t has_replacement;
    const char* source;
    size_t source_length;
    int32_t has_source;
} TamselDiagnostic;

/* The findings of one check, in the order `tamsel check` reports them. */
typedef struct TamselDiagnostics TamselDiagnostics;

/* How a script is checked, as `tamsel check`'s options say: `lf` nonzero is
 * --lf; `system` (NULL when `system_count` is 0) the names of --system, in
 * order.  A NULL TamselToolCheckOptions is the command's default. */
typedef struct TamselToolCheckOptions {
    int32_t lf;
    const char* const* system;
    size_t system_count;
} TamselToolCheckOptions;

/* The outcome of a check (tamsel_tool_diagnostics_outcome), the exit status
 * `tamsel check` gives. */
enum {
    TAMSEL_CHECK_CLEAN = 0,      /* nothing found */
    TAMSEL_CHECK_FINDINGS = 1,   /* one diagnostic or more */
    TAMSEL_CHECK_STOPPED = 2     /* the script could not be opened, a read
                                    failure ended the walk, or a statement
                                    ran out of memory: a diagnostic says why
                                    (code "cannot-open", "io" or
                                    "out-of-memory") */
};

/* Statuses of the functions below. */
enum {
    TAMSEL_TOOL_OK = 0,
    TAMSEL_TOOL_E_OUT_OF_MEMORY = 1,
    TAMSEL_TOOL_E_INVALID_ARGUMENT = 8
};

/* Checks the script at `path` ("-" is standard input, descriptor 0) and
 * gives its findings in *out (released with tamsel_tool_diagnostics_free).
 * A script that cannot be opened is no failure of the call: its findings
 * are the one diagnostic "cannot-open", outcome TAMSEL_CHECK_STOPPED, as
 * the command reports it.  Returns TAMSEL_TOOL_OK, or a status with *out
 * NULL (a NULL path or out, an options' system NULL with a count). */
TAMSEL_TOOL_API int32_t TAMSEL_CALL tamsel_tool_check(const char* path, const TamselToolCheckOptions* options,
                                                     TamselDiagnostics** out);

/* The same for a script held in memory, `size` bytes at `data` (NULL only
 * when size is 0), reported under `name` (NULL: "<memory>"). */
TAMSEL_TOOL_API int32_t TAMSEL_CALL tamsel_tool_check_memory(const char* data, size_t size, const char* name,
                                                            const TamselToolCheckOptions* options,
                                                            TamselDiagnostics** out);

/* The number of findings; 0 for NULL. */
TAMSEL_TOOL_API size_t TAMSEL_CALL tamsel_tool_diagnostics_count(const TamselDiagnostics* diagnostics);

/* The outcome, TAMSEL_CHECK_*; TAMSEL_CHECK_STOPPED for NULL. */
TAMSEL_TOOL_API int32_t TAMSEL_CALL tamsel_tool_diagnostics_outcome(const TamselDiagnostics* diagnostics);

/* Finding `index` into *out; TAMSEL_TOOL_E_INVALID_ARGUMENT (nothing
 * written) for a NULL argument or an index not below the count. */
TAMSEL_TOOL_API int32_t TAMSEL_CALL tamsel_tool_diagnostic(const TamselDiagnostics* diagnostics, size_t index,
                                                          TamselDiagnostic* out);

/* The findings in the form `tamsel check` writes them: `json` nonzero the
 * JSON document of --json, else the text form without colour (a
 * "cannot-open" finding included, which the command writes to standard
 * error instead).  The bytes (NUL-terminated) stay valid as long as
 * `diagnostics`; NULL for NULL or when there is no room for them. */
TAMSEL_TOOL_API const char* TAMSEL_CALL tamsel_tool_diagnostics_format(TamselDiagnostics* diagnostics, int32_t json,
                                                                      size_t* length);

/* Releases what tamsel_tool_check gave; NULL is allowed. */
TAMSEL_TOOL_API void TAMSEL_CALL tamsel_tool_diagnostics_free(TamselDiagnostics* diagnostics);

#ifdef __cplusplus
}
#endif

#endif /* TAMSEL_TOOL_H */
