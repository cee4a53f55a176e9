/* The tool library through its C interface (tamsel/tool/tamsel_tool.h), as a
 * C host uses it: tamsel_tool_run with callbacks for the three streams, and
 * the findings of tamsel_tool_check as records and in the command's forms,
 * held against the command's golden files.
 *
 *   tool_c_test SOURCE_DIR */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tamsel/tool/tamsel_tool.h"

#if defined(_WIN32)
#include <direct.h>
/* The Windows runtime declares this call as _chdir in direct.h; the macro lets main use one name
   on both systems. */
#define chdir _chdir
#else
#include <unistd.h>
#endif

/* Shared by all the tests through EXPECT. main reads it once they have all run and exits with 1
   when it is not 0. */
static int failures = 0;

/* Reports a false condition and goes on, so one run shows every failed check, but a failed check
   does not protect the lines after it. The condition is evaluated once, and the message arguments
   only after it has failed. That is why a call of run may stand in the condition while the message
   reads io.err.data, which that call has filled. The do/while makes the whole a single statement. */
#define EXPECT(cond, ...)                                  \
    do {                                                   \
        if (!(cond)) {                                     \
            fprintf(stderr, "%s:%d: ", __FILE__, __LINE__); \
            fprintf(stderr, __VA_ARGS__);                  \
            fputc('\n', stderr);                           \
            ++failures;                                    \
        }                                                  \
    } while (0)

/* A growing byte buffer. */
typedef struct Buffer {
    /* NULL until the first append. From then on a NUL stands at data[size], so the bytes can also
       be read as a C string. */
    char* data;
    /* The bytes held, without the closing NUL. */
    size_t size;
} Buffer;

/* Grows the buffer to exactly the new size plus one byte for the NUL. An append of 0 bytes is
   useful too: it turns a NULL buffer into an empty string. Running out of memory ends the program,
   so callers have no result to check. */
static void append(Buffer* b, const char* data, size_t size) {
    char* grown = (char*)realloc(b->data, b->size + size + 1);
    if (grown == NULL) abort();
    memcpy(grown + b->size, data, size);
    b->data = grown;
    b->size += size;
    b->data[b->size] = '\0';
}

/* Returns the whole file, and the caller frees data. A file that cannot be opened ends the program
   with status 2, since there would be nothing to compare with. */
static Buffer read_file(const char* path) {
    Buffer b = {NULL, 0};
    FILE* f = fopen(path, "rb");
    char chunk[4096];
    size_t n;
    if (f == NULL) {
        fprintf(stderr, "cannot read %s\n", path);
        exit(2);
    }
    /* Gives an empty file a non-NULL, terminated data as well. */
    append(&b, "", 0);
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) append(&b, chunk, n);
    fclose(f);
    return b;
}

/* What a run reads and writes through the callbacks. */
typedef struct Io {
    /* Borrowed from the test and moved forward by io_read; release does not free it. */
    const char* input;
    size_t input_left;
    /* 0 sets no limit of its own, leaving only the size that the caller of the read asks for. */
    size_t input_piece; /* the most one read hands over */
    int read_failure;   /* a read returns this (negative) once the input is used up */
    /* Owned by the Io: run makes them non-NULL and release frees them. */
    Buffer out, err;
    int write_failure;  /* every write of standard output returns this */
    int writes;         /* calls of write for standard output */
} Io;

/* Plays standard input: returns the number of bytes handed over, 0 at the end of the input, or the
   negative read_failure. */
static ptrdiff_t TAMSEL_CALL io_read(void* context, char* buffer, size_t size) {
    Io* io = (Io*)context;
    size_t n = io->input_left < size ? io->input_left : size;
    /* With 20 bytes left and a piece of 7, successive large reads return 7, 7, 6 and then 0. */
    if (io->input_piece != 0 && n > io->input_piece) n = io->input_piece;
    /* Tested only when no byte is left to give, so the failure comes after the data: input "x"
       with read_failure -5 yields 1 first, then -5. */
    if (n == 0 && io->read_failure != 0) return io->read_failure;
    memcpy(buffer, io->input, n);
    io->input += n;
    io->input_left -= n;
    return (ptrdiff_t)n;
}

/* Collects the two output streams apart: 1 is standard output, and what is not 1 goes to err. A
   return of 0 reports success. */
static int TAMSEL_CALL io_write(void* context, int stream, const char* data, size_t size) {
    Io* io = (Io*)context;
    if (stream == 1) {
        /* Counted before the failure is returned, so a test can tell a refused write from one that
           was never tried. */
        ++io->writes;
        if (io->write_failure != 0) return io->write_failure;
        append(&io->out, data, size);
    } else {
        append(&io->err, data, size);
    }
    return 0;
}

/* Runs the command on the Io and returns its status. The output stays in io for the checks, so
   each run needs a release afterwards, and the Io must be zeroed before its fields are set. */
static int run(Io* io, int argc, const char* const* argv) {
    TamselToolStreams s;
    memset(&s, 0, sizeof s);
    /* No real descriptor is offered for any stream; what the command reads and writes has to pass
       through the callbacks. */
    s.input = s.output = s.errors = -1;
    s.context = io;
    s.read = io_read;
    s.write = io_write;
    /* Makes both buffers empty strings up front, so strcmp, strstr and %s work on them even when
       the command writes nothing. */
    append(&io->out, "", 0);
    append(&io->err, "", 0);
    return tamsel_tool_run(argc, argv, &s);
}

/* Frees the collected output and zeroes the rest, which also drops the failure settings; input
   memory stays with the test that supplied it. */
static void release(Io* io) {
    free(io->out.data);
    free(io->err.data);
    memset(io, 0, sizeof *io);
}

/* The sizes are compared first, so memcmp cannot read past the shorter buffer, and a NUL inside
   the output does not end the comparison early. */
static int same(const Buffer* got, const Buffer* want) {
    return got->size == want->size && memcmp(got->data, want->data, got->size) == 0;
}

/* ---- tamsel_tool_run ------------------------------------------------------ */

static void test_golden_runs(void) {
    /* Each run with the golden file of its standard output and its status. */
    static const struct {
        /* Slots without an initializer are NULL, and the loop below counts up to the first of them
           to get argc. A case with more than six arguments needs a larger array here and a larger
           bound there. */
        const char* args[6];
        const char* golden;
        /* A check that reports mistakes ends with 1; the listings and the macros end with 0. */
        int status;
    } cases[] = {
        {{"tamsel", "../../examples/dl8_modem.tsl"}, "dl8_modem.txt", 0},
        {{"tamsel", "--json", "../../examples/dl8_modem.tsl"}, "dl8_modem.json", 0},
        {{"tamsel", "check", "mistakes.tsl"}, "mistakes.check.txt", 1},
        {{"tamsel", "check", "--json", "mistakes.tsl"}, "mistakes.check.json", 1},
        {{"tamsel", "macros", "--json", "trace.tsl"}, "trace.macros.json", 0},
    };
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        Io io;
        int argc = 0, status;
        Buffer want;
        memset(&io, 0, sizeof io);
        while (argc < 6 && cases[i].args[argc] != NULL) ++argc;
        status = run(&io, argc, cases[i].args);
        want = read_file(cases[i].golden);
        EXPECT(status == cases[i].status, "%s: status %d", cases[i].golden, status);
        /* Compared byte for byte, so a change of line ends in a golden file fails here too. */
        EXPECT(same(&io.out, &want), "%s: output differs:\n%s", cases[i].golden, io.out.data);
        EXPECT(io.err.size == 0, "%s: wrote to standard error: %s", cases[i].golden, io.err.data);
        free(want.data);
        release(&io);
    }
}

static void test_standard_input_through_the_callback(void) {
    /* The script on standard input, handed over a few bytes at a time, makes
     * the listing of the file. */
    Buffer script = read_file("../../examples/dl8_modem.tsl"), want = read_file("dl8_modem.txt");
    const char* argv[] = {"tamsel", "-"};
    Io io;
    memset(&io, 0, sizeof io);
    io.input = script.data;
    io.input_left = script.size;
    /* Small pieces cut the script in the middle of words and lines, so the listing comes out right
       only if the command joins the reads. */
    io.input_piece = 7;
    EXPECT(run(&io, 2, argv) == 0, "listing of standard input: %s", io.err.data);
    EXPECT(same(&io.out, &want), "listing of standard input differs:\n%s", io.out.data);
    release(&io);
    free(script.data);
    free(want.data);

    {
        /* A read that fails is the command's input/output failure. */
        const char* expand[] = {"tamsel", "expand"};
        memset(&io, 0, sizeof io);
        io.input = "x";
        io.input_left = 1;
        io.read_failure = -5;
        /* With no script named, expand takes its text from standard input and so reaches the
           failing read. */
        EXPECT(run(&io, 2, expand) == 2, "failing read: not status 2");
        EXPECT(strcmp(io.err.data, "<stdin>: error: cannot read standard input [io]\n") == 0, "failing read: %s",
               io.err.data);
        /* One byte did arrive before the failure; it must not lead to partial output. */
        EXPECT(io.out.size == 0, "failing read: wrote %s", io.out.data);
        release(&io);
    }
}

static void test_failures_of_the_run(void) {
    Io io;
    {
        /* A write that fails ends the command with "cannot write". */
        const char* argv[] = {"tamsel", "--help"};
        memset(&io, 0, sizeof io);
        /* Only standard output refuses its writes, so the error message can still be collected in
           err. */
        io.write_failure = -1;
        EXPECT(run(&io, 2, argv) == 2, "failing write: not status 2");
        EXPECT(strcmp(io.err.data, "tamsel: error: cannot write the output: nothing written [cannot-write]\n") == 0,
               "failing write: %s", io.err.data);
        /* Shows that the status came from a refused write and not from a run that stopped earlier. */
        EXPECT(io.writes >= 1, "failing write: never written");
        release(&io);
    }
    {
        /* A usage error: the message, the usage, status 2. */
        const char* argv[] = {"tamsel", "--bogus"};
        memset(&io, 0, sizeof io);
        EXPECT(run(&io, 2, argv) == 2, "usage error: not status 2");
        /* 45 is the length of the literal, so the start of the usage text is held fixed while the
           rest of it may change. */
        EXPECT(strncmp(io.err.data, "tamsel: unknown option --bogus\nusage: tamsel ", 45) == 0, "usage error: %s",
               io.err.data);
        release(&io);
    }
    {
        /* Bad arguments of the call: status 2 and a message, no crash. */
        const char* with_null[] = {"tamsel", NULL, "x"};
        memset(&io, 0, sizeof io);
        /* The count of 3 includes the NULL at index 1, so it is an argument of the call and not
           the end of the list; the message has to name that index. */
        EXPECT(run(&io, 3, with_null) == 2, "NULL argument: not status 2");
        EXPECT(strstr(io.err.data, "argument 1 is NULL") != NULL, "NULL argument: %s", io.err.data);
        release(&io);
        memset(&io, 0, sizeof io);
        /* A count of 2 promises arguments that a NULL argv cannot give. With a count of 0 the same
           NULL is accepted, as the block below shows. */
        EXPECT(run(&io, 2, NULL) == 2, "NULL argv: not status 2");
        EXPECT(io.err.size != 0, "NULL argv: no message");
        release(&io);
    }
    {
        /* No arguments at all run the listing of the bundled example. */
        Buffer want = read_file("dl8_modem.txt");
        memset(&io, 0, sizeof io);
        EXPECT(run(&io, 0, NULL) == 0, "no arguments: %s", io.err.data);
        EXPECT(same(&io.out, &want), "no arguments: not the example's listing");
        free(want.data);
        release(&io);
    }
}

/* ---- tamsel_tool_check ----------------------------------------------------- */

static void test_the_findings_as_records(void) {
    TamselDiagnostics* found = NULL;
    TamselDiagnostic d;
    Buffer want = read_file("mistakes.check.json"), want_text = read_file("mistakes.check.txt");
    size_t length = 0, i, count;
    const char* json;
    /* The return value says only that the check ran. That the script has mistakes is told by the
       outcome, so a faulty script still gives TAMSEL_TOOL_OK. */
    EXPECT(tamsel_tool_check("mistakes.tsl", NULL, &found) == TAMSEL_TOOL_OK && found != NULL, "check failed");
    count = tamsel_tool_diagnostics_count(found);
    /* Tied to the contents of mistakes.tsl: a mistake added there changes this count and both
       golden files. */
    EXPECT(count == 12, "mistakes.tsl: %u findings", (unsigned)count);
    EXPECT(tamsel_tool_diagnostics_outcome(found) == TAMSEL_CHECK_FINDINGS, "outcome");
    /* The forms are the command's, from the same records. */
    json = tamsel_tool_diagnostics_format(found, 1, &length);
    /* The second argument picks the form, 1 for JSON and 0 for text. The length is compared too,
       so a form that is merely a prefix of the golden file fails. */
    EXPECT(json != NULL && length == want.size && memcmp(json, want.data, length) == 0, "JSON differs:\n%s", json);
    json = tamsel_tool_diagnostics_format(found, 0, &length);
    EXPECT(json != NULL && length == want_text.size && memcmp(json, want_text.data, length) == 0,
           "text differs:\n%s", json);
    /* The first record, field by field, as the JSON has it. */
    EXPECT(tamsel_tool_diagnostic(found, 0, &d) == TAMSEL_TOOL_OK, "record 0");
    /* An end_column of 0 means that the finding has no end column. */
    EXPECT(d.line == 1 && d.column == 1 && d.end_column == 0 && d.severity == TAMSEL_SEVERITY_WARNING,
           "record 0: %u:%u", (unsigned)d.line, (unsigned)d.column);
    /* The lengths leave out the closing NUL: "mistakes.tsl" counts 12 and "byte-order-mark" 15. */
    EXPECT(d.file_length == 12 && strcmp(d.file, "mistakes.tsl") == 0, "record 0: file %s", d.file);
    EXPECT(strcmp(d.code, "byte-order-mark") == 0 && d.code_length == 15, "record 0: code %s", d.code);
    /* The source line keeps the three bytes of the UTF-8 byte order mark, and more than the mark
       must follow. */
    EXPECT(d.has_source && d.source_length > 3 && memcmp(d.source, "\xef\xbb\xbf", 3) == 0, "record 0: source");
    EXPECT(!d.has_replacement && d.replacement == NULL, "record 0: a replacement");
    for (i = 0; i < count; ++i) {
        EXPECT(tamsel_tool_diagnostic(found, i, &d) == TAMSEL_TOOL_OK, "record %u", (unsigned)i);
        /* A message with a double quote stands escaped in the JSON, so its plain text would not be
           found there; such messages pass without the comparison. */
        EXPECT(strstr(want.data, d.message) != NULL || strchr(d.message, '"') != NULL, "record %u: message %s",
               (unsigned)i, d.message);
    }
    /* Indexes run from 0 to count - 1, so count itself is the first one refused. */
    EXPECT(tamsel_tool_diagnostic(found, count, &d) == TAMSEL_TOOL_E_INVALID_ARGUMENT, "index past the end");
    EXPECT(tamsel_tool_diagnostic(found, 0, NULL) == TAMSEL_TOOL_E_INVALID_ARGUMENT, "NULL record");
    tamsel_tool_diagnostics_free(found);
    free(want.data);
    free(want_text.data);
}

static void test_memory_options_and_bad_input(void) {
    TamselDiagnostics* found = NULL;
    TamselDiagnostic d;
    TamselToolCheckOptions options;
    const char* names[] = {"<ID>"};
    static const char script[] = "define \"<AB>\" | \"1\"\ndevok \"<ID>x\"\n";
    /* Starts the options from zero, so that only the system names set below differ from that. */
    memset(&options, 0, sizeof options);

    /* "<ID>" has the shape of a name of the script but is none: a finding, unless
     * it is a system name. */
    EXPECT(tamsel_tool_check_memory(script, sizeof script - 1, "job", NULL, &found) == TAMSEL_TOOL_OK, "memory");
    EXPECT(tamsel_tool_diagnostics_count(found) >= 1, "no finding for an undefined name");
    EXPECT(tamsel_tool_diagnostic(found, 0, &d) == TAMSEL_TOOL_OK && strcmp(d.file, "job") == 0, "name: %s", d.file);
    tamsel_tool_diagnostics_free(found);
    /* The same script is checked again with "<ID>" listed as a system name, and the finding has to
       disappear. */
    options.system = names;
    options.system_count = 1;
    EXPECT(tamsel_tool_check_memory(script, sizeof script - 1, NULL, &options, &found) == TAMSEL_TOOL_OK, "memory");
    EXPECT(tamsel_tool_diagnostics_count(found) == 0 && tamsel_tool_diagnostics_outcome(found) == TAMSEL_CHECK_CLEAN,
           "a system name is no finding: %u", (unsigned)tamsel_tool_diagnostics_count(found));
    tamsel_tool_diagnostics_free(found);

    /* A script that cannot be opened: one "cannot-open", the walk stopped. */
    EXPECT(tamsel_tool_check("nosuch.tsl", NULL, &found) == TAMSEL_TOOL_OK, "nosuch");
    EXPECT(tamsel_tool_diagnostics_count(found) == 1 && tamsel_tool_diagnostics_outcome(found) == TAMSEL_CHECK_STOPPED,
           "nosuch: outcome");
    EXPECT(tamsel_tool_diagnostic(found, 0, &d) == TAMSEL_TOOL_OK && strcmp(d.code, "cannot-open") == 0 &&
               d.severity == TAMSEL_SEVERITY_ERROR,
           "nosuch: %s", d.code);
    tamsel_tool_diagnostics_free(found);

    /* Bad arguments are refused, *out NULL. */
    found = (TamselDiagnostics*)&options;
    /* found was given a non-NULL address beforehand, so NULL here proves that the refused call
       cleared it. That address is never read or freed. */
    EXPECT(tamsel_tool_check(NULL, NULL, &found) == TAMSEL_TOOL_E_INVALID_ARGUMENT && found == NULL, "NULL path");
    EXPECT(tamsel_tool_check("mistakes.tsl", NULL, NULL) == TAMSEL_TOOL_E_INVALID_ARGUMENT, "NULL out");
    /* NULL data is refused because the length is 3; with length 0 it is an empty script, as the
       last check shows. */
    EXPECT(tamsel_tool_check_memory(NULL, 3, NULL, NULL, &found) == TAMSEL_TOOL_E_INVALID_ARGUMENT, "NULL data");
    /* system_count is still 1 from above, which makes this a list of one name without an array. */
    options.system = NULL;
    EXPECT(tamsel_tool_check("mistakes.tsl", &options, &found) == TAMSEL_TOOL_E_INVALID_ARGUMENT, "NULL names");
    /* The queries accept NULL findings: no records, and the outcome of a check that was stopped. */
    EXPECT(tamsel_tool_diagnostics_count(NULL) == 0 && tamsel_tool_diagnostics_outcome(NULL) == TAMSEL_CHECK_STOPPED,
           "NULL findings");
    EXPECT(tamsel_tool_diagnostics_format(NULL, 1, NULL) == NULL, "format of NULL");
    tamsel_tool_diagnostics_free(NULL);
    /* An empty script in memory: nothing found. */
    EXPECT(tamsel_tool_check_memory(NULL, 0, NULL, NULL, &found) == TAMSEL_TOOL_OK &&
               tamsel_tool_diagnostics_count(found) == 0,
           "empty script");
    tamsel_tool_diagnostics_free(found);
}

/* Exits with 0 when every check held, 1 when some failed, and 2 when the tests could not be
   started. */
int main(int argc, char** argv) {
    char golden[4096];
    if (argc != 2) {
        fprintf(stderr, "usage: tool_c_test SOURCE_DIR\n");
        return 2;
    }
    snprintf(golden, sizeof golden, "%s/tests/golden", argv[1]);
    /* The tests name their scripts and golden files relative to this directory, and the file names
       show up in the compared output, so the change has to come before the first test. */
    if (chdir(golden) != 0) {
        fprintf(stderr, "cannot enter %s\n", golden);
        return 2;
    }
    test_golden_runs();
    test_standard_input_through_the_callback();
    test_failures_of_the_run();
    test_the_findings_as_records();
    test_memory_options_and_bad_input();
    if (failures != 0) fprintf(stderr, "%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
