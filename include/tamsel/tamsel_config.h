/*
 * Calling convention and symbol visibility for the Tamsel modules.
 *
 * TAMSEL_CALL is stdcall on 32-bit Windows (arguments pushed last to first,
 * the callee removes them) and the platform's C convention elsewhere.
 */
#ifndef TAMSEL_CONFIG_H
#define TAMSEL_CONFIG_H

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define TAMSEL_CALL __stdcall
#else
#define TAMSEL_CALL
#endif

#if defined(_WIN32)
#define TAMSEL_EXPORT_ __declspec(dllexport)
#define TAMSEL_IMPORT_ __declspec(dllimport)
#else
#define TAMSEL_EXPORT_ __attribute__((visibility("default")))
#define TAMSEL_IMPORT_ __attribute__((visibility("default")))
#endif

/* The library itself. */
#if defined(TAMSEL_BUILDING_LIBRARY)
#define TAMSEL_API TAMSEL_EXPORT_
#else
#define TAMSEL_API TAMSEL_IMPORT_
#endif

/* The shared memory manager module. */
#if defined(TAMSEL_BUILDING_MM)
#define TAMSEL_MM_API TAMSEL_EXPORT_
#else
#define TAMSEL_MM_API TAMSEL_IMPORT_
#endif

/* The companion module with HexToInt. */
#if defined(TAMSEL_BUILDING_KERVPROC)
#define KERVPROC_API TAMSEL_EXPORT_
#else
#define KERVPROC_API TAMSEL_IMPORT_
#endif

#endif /* TAMSEL_CONFIG_H */
