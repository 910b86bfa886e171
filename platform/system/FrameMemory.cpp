/*
 * Tunes glibc malloc: big blocks stay in the heap, trimmed rarely, across two arenas.
 */
#include "platform/system/FrameMemory.h"

#include <malloc.h>

namespace ombrix {

void KeepFrameMemory()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_ARENA_MAX, 2);
}

} // namespace ombrix
