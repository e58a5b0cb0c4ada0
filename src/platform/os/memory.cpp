/*
 * Limits and trims the process's heap through glibc's malloc controls.
 */
#include "platform/os/memory.hpp"

#include <malloc.h>

namespace tolvi::os {

void limit_malloc_arenas() { ::mallopt(M_ARENA_MAX, 2); }

void release_free_heap() { ::malloc_trim(0); }

}  // namespace tolvi::os
