#pragma once

namespace vemlok {

// Hands the memory that the C library keeps after frees back to the system, on a worker (after a
// large page it takes tens of milliseconds). The library keeps freed blocks for reuse, and those a
// worker thread allocated stay with that thread, so without this the process stays as large as at
// its peak long after the data is gone. Does nothing where the library has no such call.
void returnFreedMemoryInBackground();

} // namespace vemlok
