/*
 * KervProc: the companion module of the library, with HexToInt.
 *
 * The library imports HexToInt by name and calls it once for every character
 * code ("#" and two hexadecimal digits) that GetStrValue reads.
 */
#ifndef TAMSEL_KERVPROC_H
#define TAMSEL_KERVPROC_H

#include <stdint.h>

#include "tamsel/tamsel_config.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Converts the hexadecimal digits of a short text to their number.
 *
 * `short_text` is the address of a short text: one length byte followed by
 * that many characters (at most 255).  The routine only reads it; NULL is
 * taken as the empty short text.  Calling form: TAMSEL_CALL (stdcall on
 * 32-bit Windows, the callee removes its one argument).
 *
 * Digits are 0-9, a-f and A-F.  The digits from the first character up to the
 * first character that is not one are converted, most significant first; the
 * rest of the text is ignored.  So:
 *   "41" gives 65, "fF" gives 255;
 *   one character: its digit alone ("A" gives 10);
 *   no character, or a first character that is no digit ("", "G1", " 1",
 *   a NUL byte) gives 0;
 *   "1G" gives 1 (the digits in front of the first other character).
 * More than eight digits keep the low 32 bits of the number (the result is
 * the number modulo 2^32, as a signed 32-bit integer).  Never fails. */
KERVPROC_API int32_t TAMSEL_CALL HexToInt(const unsigned char* short_text);

#ifdef __cplusplus
}
#endif

#endif /* TAMSEL_KERVPROC_H */
