/*
 * Tamsel shared memory manager.
 *
 * Host and library allocate every text and table through this one module, so
 * that a block allocated on one side may be grown or freed on the other.  The
 * library binds the three block operations by name when it is loaded and
 * cannot be loaded without this module.
 *
 * The manager keeps a registry of the blocks it handed out.  It refuses to free
 * or resize a block that is not in the registry (never handed out, or already
 * freed) instead of corrupting its heap.  All operations are thread-safe.
 */
#ifndef TAMSEL_MM_H
#define TAMSEL_MM_H

#include <stddef.h>
#include <stdint.h>

#include "tamsel/tamsel_config.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Returns a new block of `size` bytes (at least one byte is reserved when size
 * is 0), aligned for any object, or NULL when the block cannot be supplied or
 * size is negative. */
TAMSEL_MM_API void* TAMSEL_CALL TamselGetMem(intptr_t size);

/* Frees a block handed out by TamselGetMem or TamselReallocMem.  Returns 0 on
 * success; returns a non-zero value and changes nothing when `block` is NULL,
 * was not handed out by this module or was already freed. */
TAMSEL_MM_API int32_t TAMSEL_CALL TamselFreeMem(void* block);

/* Resizes a block to `size` bytes, keeping its first min(old, new) bytes, and
 * returns its (possibly moved) address.  Returns NULL and leaves the block as
 * it was when it cannot be enlarged, when size is not positive, or when
 * `block` is not a live block of this module. */
TAMSEL_MM_API void* TAMSEL_CALL TamselReallocMem(void* block, intptr_t size);

/* Returns 1 when `block` is a live block of this module (handed out by
 * TamselGetMem or TamselReallocMem and not freed since), else 0; NULL gives 0.
 * Reads nothing of the block itself, so any address may be asked about: it
 * lets a module check a text or table handed to it before reading it.  For a
 * small block (up to 8 KiB) it takes no lock. */
TAMSEL_MM_API int32_t TAMSEL_CALL TamselMMHandedOut(const void* block);

/* Asks TamselMMHandedOut about `count` blocks at once: returns the index of
 * the first that is not a live block of this module, or `count` when every
 * one is (0 when `blocks` is NULL or `count` <= 0).  One call for the several
 * texts and tables of one routine.  Neither query remembers an answer: a
 * block freed on another thread is not handed out from the moment its free
 * returned. */
TAMSEL_MM_API int32_t TAMSEL_CALL TamselMMHandedOutAll(const void* const* blocks, int32_t count);

/* Returns how many bytes the live block `block` can hold: at least the size
 * it was last asked for, and for a small block the whole slot it stands in
 * (under AddressSanitizer only the bytes the sanitizer lets it touch); 0 for
 * an address that is no live block (NULL included).  Like TamselMMHandedOut
 * it reads nothing of the block, takes no lock for a small block, asks for no
 * memory and is no request.  A module that holds the only reference to a
 * block may write into all of its room: a text that grows within it then
 * needs no new block. */
TAMSEL_MM_API intptr_t TAMSEL_CALL TamselMMBlockRoom(const void* block);

/* ---- Block kinds ------------------------------------------------------ */

/* Every block carries a kind: TAMSEL_MM_KIND_PLAIN when it is handed out,
 * TAMSEL_MM_KIND_TABLE once its maker marks it so.  The table primitives of
 * host kit and library (tamsel/detail/counted.hpp) mark every block of a
 * table, so that a module handed a text or a table can tell one from the
 * other before it reads either.  The kind moves with the block when
 * TamselReallocMem moves it and goes with its free.
 *
 * TamselMMSetKind: sets the kind of a live block; returns 0, or non-zero
 *   (changing nothing) for an address that is no live block or a kind that
 *   is neither of the two.
 * TamselMMKindOf: the kind of a live block, or -1 for an address that is no
 *   live block (NULL included); reads nothing of the block itself.
 * TamselMMCheckKinds: asks TamselMMKindOf about `count` blocks at once and
 *   returns the index of the first whose answer is not kinds[i], or `count`
 *   when every one is as expected (0 when either array is NULL or count <= 0).
 * None of them asks for memory or counts as a request. */
enum { TAMSEL_MM_KIND_PLAIN = 0, TAMSEL_MM_KIND_TABLE = 1 };
TAMSEL_MM_API int32_t TAMSEL_CALL TamselMMSetKind(void* block, int32_t kind);
TAMSEL_MM_API int32_t TAMSEL_CALL TamselMMKindOf(const void* block);
TAMSEL_MM_API int32_t TAMSEL_CALL TamselMMCheckKinds(const void* const* blocks, const int32_t* kinds, int32_t count);

/* ---- The host's word for its tables ------------------------------------ */

/* This is the one description of the word; the library's sources and the
 * host kit point here.
 *
 * By default the library keeps nothing of a host's tables between calls: no
 * reference is taken on any of its texts, and each call against large tables
 * reads them afresh.  A host that knows every change of its tables (a walk
 * that changes them through the library's routines alone) may instead give
 * its word that its three tables stand, record for record, as the library's
 * last call on them left them.  Only then does the library keep a view of
 * them (tables of 8 entries or more), so that a call costs time for its text
 * and not for the tables.  A view holds a reference on each name it has
 * seen, so those names outlive the tables until the view is given up: when
 * the host gives it back (TamselMMGiveBack), when a later call finds that
 * one of its tables is no longer a block of this module, when a fifth host's
 * tables need its place (the view used longest ago goes), and at unload.
 * This module carries the word from the host to the library, being the one
 * module both of them load; the library's export table stays its twelve
 * routines.
 *
 * TamselMMVouch: the host's word, for its next call on this thread that
 * takes tables (ProcessMacros, AddDynamicMacros, DeleteDynamicMacros,
 * SortDynamicMacroses, FindMacroInStack, or the C surface's routines that
 * take them), for the tables at these `count` addresses (the values of its
 * special, system and dynamic table variables, in this order; NULL for an
 * empty table).  That call uses the word up, whether it was for its tables
 * or not and whether it succeeds, fails or is refused before it reaches the
 * library; calls that take no tables leave it in place.  A later word
 * replaces it; more than 4 addresses, or `count` <= 0, withdraws it.
 *
 * A word given falsely (the tables were changed in place, grown, cut short,
 * reordered, or released and made anew, since the library's last call on
 * them) is never unsafe: the library reads no text of the host's through a
 * pointer it kept unless it holds a reference on that text, and reads every
 * value from the table as it stands.  Such a call may expand as if the names
 * stood where the library last saw them, with the values found in the
 * table's entries at those places now; a table whose address or number of
 * entries changed is read afresh.  It does not fail because of the word.
 *
 * TamselMMTakeVouch: for the library: uses up this thread's word and returns
 * 1 when it was given for exactly these addresses in this order, else 0
 * (`count` <= 0 only withdraws it).  Neither fails or asks for memory. */
TAMSEL_MM_API void TAMSEL_CALL TamselMMVouch(const void* const* addresses, int32_t count);
TAMSEL_MM_API int32_t TAMSEL_CALL TamselMMTakeVouch(const void* const* addresses, int32_t count);

/* TamselMMGiveBack: ends what the library keeps on a host's word for the
 * tables at these `count` addresses (any view of which one table stands at
 * one of them; every view, for every host, when `addresses` is NULL or
 * `count` <= 0).  When it returns, the library holds no reference on any
 * text of those tables, unless a call on another thread is using that view
 * at that moment: the view then goes when that call ends.  The host kit's
 * walker gives back when it is closed or destroyed.
 * TamselMMAddKeeper / TamselMMRemoveKeeper: for the library: the routine
 * TamselMMGiveBack calls (with its arguments), while registered; up to 8.
 * Add returns 1 when registered (or already), 0 when there is no room. */
typedef void(TAMSEL_CALL* TamselMMKeeper)(const void* const* addresses, int32_t count);
TAMSEL_MM_API void TAMSEL_CALL TamselMMGiveBack(const void* const* addresses, int32_t count);
TAMSEL_MM_API int32_t TAMSEL_CALL TamselMMAddKeeper(TamselMMKeeper keeper);
TAMSEL_MM_API void TAMSEL_CALL TamselMMRemoveKeeper(TamselMMKeeper keeper);

/* ---- The budget ---------------------------------------------------------- */

/* TamselMMSetLimit: bounds the bytes of the blocks this module has handed
 * out and holds to `bytes`; 0 or less lifts the bound, which is the default.
 * Counted are every small block by its slot (at most a quarter more than
 * asked for), the free slots a thread keeps at hand for its next gets, and
 * every large block with 16 bytes of its own; not the slabs the slots are
 * cut from, so the pages taken from the system may pass the bound by up to
 * a slab of 256 KiB per size class in use, and by slots freed in scattered
 * slabs.  A get or resize that would pass it fails as one the system refuses
 * does (NULL), so the library's routines fail with "Out of memory"; on one
 * thread the free slots at hand are given back first, so that what is
 * handed out alone decides, and a larger bound never fails a request that a
 * smaller one served.  Setting a bound gives the calling thread's cached
 * free slots back.  Blocks already handed out stay.  Returns the bound it
 * replaces.  TamselMMHeldBytes: the bytes counted against the bound now. */
TAMSEL_MM_API int64_t TAMSEL_CALL TamselMMSetLimit(int64_t bytes);
TAMSEL_MM_API int64_t TAMSEL_CALL TamselMMHeldBytes(void);

/* ---- Rehearsal aids for hosts and tests -------------------------------- */

/* Makes the n-th get or resize request from now on fail (return NULL) once;
 * n <= 0 cancels a pending failure.  Lets a host rehearse its handling of
 * "Out of memory" deterministically. */
TAMSEL_MM_API void TAMSEL_CALL TamselMMFailRequest(int32_t n);

/* Number of blocks currently handed out and not yet freed. */
TAMSEL_MM_API int64_t TAMSEL_CALL TamselMMLiveBlocks(void);

/* Number of get and resize requests served or refused since the module was
 * loaded.  With TamselMMFailRequest it lets a test walk every request of a job. */
TAMSEL_MM_API int64_t TAMSEL_CALL TamselMMRequests(void);

#ifdef __cplusplus
}
#endif

#endif /* TAMSEL_MM_H */
