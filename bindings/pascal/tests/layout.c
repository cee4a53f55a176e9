/* The sizes and offsets of the boundary's records as the C compiler lays
 * them out, one "record.field offset" or "record size" per line; layout.pas
 * prints the same lines for the Pascal unit, and the test compares them. */
#include <stdio.h>

#include "tamsel/tamsel_host.h"

/* The # operator takes the argument as it is spelled here, so the label is the C name itself even
   if that name is a macro, and the other side must print that exact spelling. */
#define SIZE(type) printf("%s size %zu\n", #type, sizeof(type))
/* The field may be a dotted path, which is kept whole in the label. offsetof belongs to stddef.h,
   which stdio.h need not bring in, so it has to arrive through tamsel_host.h. */
#define AT(type, field) printf("%s.%s %zu\n", #type, #field, offsetof(type, field))

/* A field without an AT line is covered only by its record's size, which stays the same when the
   field fits into padding. */
int main(void) {
    SIZE(TamselText);
    SIZE(TamselTable);
    SIZE(TamselMacro);
    AT(TamselMacro, Name);
    AT(TamselMacro, Value);
    SIZE(TamselBlockHeader);
    AT(TamselBlockHeader, refcount);
    AT(TamselBlockHeader, length);
    SIZE(TamselScriptFile);
    AT(TamselScriptFile, mode);
    AT(TamselScriptFile, crlf);
    AT(TamselScriptFile, buffer);
    AT(TamselScriptFile, pos);
    AT(TamselScriptFile, end);
    AT(TamselScriptFile, at_end);
    AT(TamselScriptFile, last_error);
    AT(TamselScriptFile, lines_read);
    AT(TamselScriptFile, refill);
    AT(TamselScriptFile, source);
    AT(TamselScriptFile, source_data);
    SIZE(TamselVariant);
    AT(TamselVariant, tag);
    AT(TamselVariant, reserved1);
    AT(TamselVariant, reserved2);
    AT(TamselVariant, reserved3);
    AT(TamselVariant, payload);
    /* Offsets count from the start of TamselVariant, not of payload: with payload at 8, a member
       at its front also prints 8. */
    AT(TamselVariant, payload.i8);
    AT(TamselVariant, payload.r8);
    AT(TamselVariant, payload.text);
    SIZE(TamselStatement);
    AT(TamselStatement, status);
    AT(TamselStatement, kind);
    AT(TamselStatement, line);
    AT(TamselStatement, keyword);
    AT(TamselStatement, column);
    AT(TamselStatement, last_line);
    AT(TamselStatement, text);
    AT(TamselStatement, text_length);
    AT(TamselStatement, rest);
    AT(TamselStatement, rest_length);
    AT(TamselStatement, defined);
    AT(TamselStatement, name);
    AT(TamselStatement, name_length);
    SIZE(TamselStatus);
    SIZE(size_t);
    SIZE(intptr_t);
    printf("TAMSEL_MAX_TABLE %d\n", TAMSEL_MAX_TABLE);
    /* The cast gives %u the unsigned int it requires; under %d a value of 0x80000000 or more would
       typically print as negative. */
    printf("TAMSEL_EXCEPTION_CODE %u\n", (unsigned)TAMSEL_EXCEPTION_CODE);
    printf("TAMSEL_VT_TEXT %d\n", TAMSEL_VT_TEXT);
    printf("TAMSEL_E_UNKNOWN %d\n", TAMSEL_E_UNKNOWN);
    printf("TAMSEL_STATEMENT_OTHER %d\n", TAMSEL_STATEMENT_OTHER);
    printf("TAMSEL_HELD_WALKER %d\n", TAMSEL_HELD_WALKER);
    printf("TAMSEL_KEYWORD_SETNR %d\n", TAMSEL_KEYWORD_SETNR);
    printf("TAMSEL_MM_KIND_TABLE %d\n", TAMSEL_MM_KIND_TABLE);
    return 0;
}
