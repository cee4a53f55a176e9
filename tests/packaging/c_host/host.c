/* A host in C built against the installed package: it walks a script
 * through the C surface and prints each keyword's command text, then meets
 * a bad repetition number as a status. */
#include <stdio.h>

#include "tamsel/tamsel_host.h"

int main(void) {
    static const char script[] = "define \"<DEV>\" | \"7\"\ninitdev \"ATS<DEV>\"\nsetnr \"%$%x..2$-%0%\"\n";
    TamselTable special = NULL, system = NULL, dynamic = NULL;
    TamselScriptFile* file = NULL;
    TamselWalker* walker = NULL;
    int32_t kind, keyword;
    uint32_t line;
    const char* command;
    size_t length;
    TamselStatus s;

    if (tamsel_script_open_memory(script, sizeof script - 1, TAMSEL_LINE_ENDS_LF, 0, &file) != TAMSEL_OK ||
        tamsel_walker_open(file, &special, &system, &dynamic, &walker) != TAMSEL_OK)
        return 1;
    while ((s = tamsel_walker_next(walker, &kind, &line, &keyword, &command, &length)) != TAMSEL_OK ||
           kind != TAMSEL_STATEMENT_END) {
        if (s != TAMSEL_OK) printf("line %u: %s\n", (unsigned)line, tamsel_last_message());
        else if (kind == TAMSEL_STATEMENT_KEYWORD) printf("%d %.*s\n", (int)keyword, (int)length, command);
    }
    tamsel_walker_close(&walker);
    tamsel_script_close(&file);
    tamsel_table_release(&dynamic);
    return 0;
}
