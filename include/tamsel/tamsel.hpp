// Tamsel host kit for C++ hosts: the C boundary plus owning wrappers that
// allocate through the shared memory manager, so that no host builds a block
// header by hand, and the walker, the loop a host runs over a script.
#ifndef TAMSEL_HPP
#define TAMSEL_HPP

#include "tamsel/detail/cxx20.hpp"

#include "tamsel/errors.hpp"
#include "tamsel/host/script_file.hpp"
#include "tamsel/host/table.hpp"
#include "tamsel/host/text.hpp"
#include "tamsel/host/variant.hpp"
#include "tamsel/host/walker.hpp"
#include "tamsel/keywords.h"
#include "tamsel/tamsel.h"

#endif  // TAMSEL_HPP
