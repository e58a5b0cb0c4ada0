#pragma once
// How the program's own heap behaves over a long, mostly idle run (glibc's malloc).
#include <chrono>

namespace tolvi::os {

// At most two malloc arenas: each thread that allocates would otherwise get an arena of its own,
// and memory freed into one is not reused by the others. Call first thing, before threads start.
void limit_malloc_arenas();

// Hands the heap's free pages back to the system: start-up frees much of what it built (the
// context, the pages' first requests), and malloc keeps freed pages otherwise. Any thread.
void release_free_heap();

// When the program calls `release_free_heap` once after start-up: late enough that the four
// pages have loaded.
inline constexpr std::chrono::seconds release_free_heap_after{5};

}  // namespace tolvi::os
