#pragma once
// What a thread that reads the dictionary file beside the window's thread (the first volume read
// ahead, the offers' index) does before it starts.

#include <malloc.h>

namespace lookup {

// The reading allocates and frees some megabytes per volume. In an arena of its own a thread would
// leave that arena's top resident once it ends (malloc_trim gives back only the main arena's top):
// over a megabyte at 420,000 headwords. So no new arena is made for it (nor for a later thread): it
// takes the main arena, or one that a thread made before. Process-wide; called before the thread
// is started.
inline void ShareMainArena() {
    ::mallopt(M_ARENA_MAX, 1);
}

} // namespace lookup
