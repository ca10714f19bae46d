#pragma once

class QThreadPool;

namespace vemlok {

// The pool that reads what comes from outside (web pages and their style sheets). Such reading may
// take long whatever bounds it has, and must never hold up the user's own work on the global pool.
QThreadPool& outsideInputPool();

} // namespace vemlok
