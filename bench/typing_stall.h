#pragma once

#include "stall_probe.h"

#include <QElapsedTimer>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace vemlok::bench {

// Types the text into the field once per iteration, one character at a time as key presses do,
// each keystroke's work (the filter, the layout and the paint it sets off) done before the next,
// and clears the field between iterations. Counts the longest UI-thread stall and the slowest
// keystroke.
inline void measureTypingStall(benchmark::State& state, QLineEdit* field, const QString& text) {
    qint64 longest = 0;
    qint64 slowestKeystroke = 0;
    for (auto _ : state) {
        StallProbe probe;
        for (const QChar character : text) {
            QElapsedTimer keystroke;
            keystroke.start();
            field->insert(QString(character));
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            slowestKeystroke = std::max(slowestKeystroke, keystroke.elapsed());
            runEvents(20);
        }
        longest = std::max(longest, probe.longestMs());
        state.PauseTiming();
        field->clear();
        runEvents(50);
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = double(longest);
    state.counters["slowest_keystroke_ms"] = double(slowestKeystroke);
}

} // namespace vemlok::bench
