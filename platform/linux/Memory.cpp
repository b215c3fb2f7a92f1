#include "platform/Memory.h"

#include <malloc.h>

namespace platform {

void keepLargeBlocksApart()
{
    // Setting the threshold stops glibc raising it after each large free, which
    // would leave the next long history's buffers on the heap for good.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
}

void giveBackMemory()
{
    malloc_trim(0);
}

} // namespace platform
