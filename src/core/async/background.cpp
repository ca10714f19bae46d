/*
 * Holds the single-thread pool for recurring passes, created on first use.
 */
#include "core/async/background.h"

namespace vemlok {
namespace {

class RecurringPassPool final : public QThreadPool {
public:
    RecurringPassPool() {
        setMaxThreadCount(1);
        // A negative timeout keeps the idle thread from expiring.
        setExpiryTimeout(-1);
    }
};

} // namespace

QThreadPool& recurringPassPool() {
    static RecurringPassPool pool;
    return pool;
}

} // namespace vemlok
