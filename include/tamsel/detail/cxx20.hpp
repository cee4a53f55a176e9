/*
 * The host kit's headers (the .hpp files of tamsel/, tamsel/host/ and
 * tamsel/detail/) are C++20: each includes this first, so that a compilation
 * in an older standard ends here with one clear message instead of errors
 * deep inside the kit.  The C headers (the .h files) need no more than C11 or C++98.
 */
#ifndef TAMSEL_DETAIL_CXX20_HPP
#define TAMSEL_DETAIL_CXX20_HPP

#if !defined(__cplusplus)
#error "the Tamsel host kit is C++; a host in C includes tamsel/tamsel.h or tamsel/tamsel_host.h"
#include "tamsel/detail/the Tamsel host kit is C++"  /* no such file: ends the compilation here */
#elif __cplusplus < 202002L && !(defined(_MSVC_LANG) && _MSVC_LANG >= 202002L)
#error "the Tamsel host kit needs C++20 or later: compile with -std=c++20 (pkg-config --cflags tamsel gives it; CMake's Tamsel::Tamsel asks for it)"
#include "tamsel/detail/the Tamsel host kit needs C++20"  /* no such file: ends the compilation here */
#endif

#endif /* TAMSEL_DETAIL_CXX20_HPP */
