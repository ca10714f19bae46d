/*
 * Runs glibc's malloc_trim on the global thread pool, so the caller does not wait.
 */
#include "core/platform/freed_memory.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vemlok {

void returnFreedMemoryInBackground() {
#if defined(__GLIBC__)
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}

} // namespace vemlok
