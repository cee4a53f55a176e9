/*
 * The words of the script language, as public constants for every host.
 *
 * ApplCommand returns a directive number (TamselDirective), Identifer a
 * device keyword number (TamselKeyword); 0 means the line starts with no such
 * word.  FindSysMacro takes a placeholder kind (TamselPlaceholderKind).  The
 * *_NAMES macros are initialisers of arrays indexed by those numbers, entry 0
 * being the empty word, so that a host needs no table of its own:
 *
 *     static const char* const names[] = TAMSEL_KEYWORD_NAMES;
 *
 * Plain C, usable from C11 and C++.
 */
#ifndef TAMSEL_KEYWORDS_H
#define TAMSEL_KEYWORDS_H

/* ---- Directives (ApplCommand) -------------------------------------------- */

typedef enum TamselDirective {
    TAMSEL_DIRECTIVE_NONE = 0,
    TAMSEL_DIRECTIVE_DEFINE = 1,   /* "define"   */
    TAMSEL_DIRECTIVE_UNDEFINE = 2  /* "undefine" */
} TamselDirective;

#define TAMSEL_DIRECTIVE_COUNT 2
#define TAMSEL_DIRECTIVE_NAMES {"", "define", "undefine"}

/* ---- Device keywords (Identifer) ------------------------------------------ */

typedef enum TamselKeyword {
    TAMSEL_KEYWORD_NONE = 0,
    TAMSEL_KEYWORD_FIRSTINIT = 1,
    TAMSEL_KEYWORD_DEVOK = 2,
    TAMSEL_KEYWORD_DEVERROR = 3,
    TAMSEL_KEYWORD_INITDEV = 4,
    TAMSEL_KEYWORD_INITANSW = 5,
    TAMSEL_KEYWORD_PROFINFO = 6,
    TAMSEL_KEYWORD_PROFINFOANSW = 7,
    TAMSEL_KEYWORD_PROFW = 8,
    TAMSEL_KEYWORD_PROFR = 9,
    TAMSEL_KEYWORD_SETTIMEOUT = 10,
    TAMSEL_KEYWORD_SETINCHAN = 11,
    TAMSEL_KEYWORD_SETINPRIOR = 12,
    TAMSEL_KEYWORD_MESSIGON = 13,
    TAMSEL_KEYWORD_MESSIGOFF = 14,
    TAMSEL_KEYWORD_SETNR = 15
} TamselKeyword;

#define TAMSEL_KEYWORD_COUNT 15
#define TAMSEL_KEYWORD_NAMES                                                            \
    {"",           "firstinit", "devok",      "deverror", "initdev",   "initansw",    \
     "profinfo",   "profinfoansw", "profw",   "profr",    "settimeout", "setinchan",  \
     "setinprior", "messigon",  "messigoff",  "setnr"}

/* ---- Run-time placeholders (FindSysMacro) --------------------------------- */

typedef enum TamselPlaceholderKind {
    TAMSEL_PLACEHOLDER_NUMBER = 0,  /* "%nn%": a number                 */
    TAMSEL_PLACEHOLDER_LIST_B = 1,  /* "%@b1,...,b8%": a list of values */
    TAMSEL_PLACEHOLDER_LIST_P = 2   /* "%@p1,...,p8%": a list of values */
} TamselPlaceholderKind;

#define TAMSEL_PLACEHOLDER_COUNT 3
#define TAMSEL_PLACEHOLDER_NAMES \
    {"%nn%", "%@b1,b2,b3,b4,b5,b6,b7,b8%", "%@p1,p2,p3,p4,p5,p6,p7,p8%"}

#endif /* TAMSEL_KEYWORDS_H */
