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
/* Each module's .def file is its export list (names undecorated, ordinals),
 * so nothing is marked for export in the sources. */
#define TAMSEL_EXPORT_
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

/* The failure classes of tamsel/errors.hpp: on Linux their type information
 * is exported by the library; on Windows no C++ exception leaves a module, so
 * every module that uses them carries its own copy. */
#if defined(_WIN32)
#define TAMSEL_ERROR_API
#else
#define TAMSEL_ERROR_API TAMSEL_API
#endif

/* On Windows a failure leaves every routine of the library as a structured
 * exception with this code (the "customer" bit set) and five parameters:
 *   ExceptionInformation[TAMSEL_EXCEPTION_KIND]     the kind, 1 to 7, of
 *                                                   tamsel::ErrorKind
 *   ExceptionInformation[TAMSEL_EXCEPTION_IO_CODE]  the input/output failure
 *                                                   code, 0 for other kinds
 *   ExceptionInformation[TAMSEL_EXCEPTION_MESSAGE]  address of the message,
 *                                                   NUL-terminated
 *   ExceptionInformation[TAMSEL_EXCEPTION_OFFSET]   for a number that does not
 *                                                   convert, 1 + the offset of
 *                                                   its text in the input (0:
 *                                                   not known); 0 otherwise
 *   ExceptionInformation[TAMSEL_EXCEPTION_LENGTH]   the length of that text
 * See tamsel/errors.hpp and docs/windows.md for how a host catches it. */
#define TAMSEL_EXCEPTION_CODE 0xE0544D53u
#define TAMSEL_EXCEPTION_KIND 0
#define TAMSEL_EXCEPTION_IO_CODE 1
#define TAMSEL_EXCEPTION_MESSAGE 2
#define TAMSEL_EXCEPTION_OFFSET 3
#define TAMSEL_EXCEPTION_LENGTH 4
#define TAMSEL_EXCEPTION_PARAMETERS 5

#endif /* TAMSEL_CONFIG_H */
