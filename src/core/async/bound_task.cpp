/*
 * Makes the guard coroutine, whose deciding step comes at its final suspension.
 */
#include "core/async/bound_task.h"

namespace vemlok::detail {

ResumeWhileAlive makeResumeWhileAlive() {
    co_return;
}

} // namespace vemlok::detail
