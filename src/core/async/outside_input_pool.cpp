/*
 * Holds a separate thread pool, created on first use.
 */
#include "core/async/outside_input_pool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace vemlok {
namespace {

class OutsideInputPool final : public QThreadPool {
public:
    // Half the ideal thread count, at least two: 8 gives 4, 2 gives 2.
    OutsideInputPool() { setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2)); }
};

} // namespace

QThreadPool& outsideInputPool() {
    static OutsideInputPool pool;
    return pool;
}

} // namespace vemlok
