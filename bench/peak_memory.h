#pragma once

#include <QFile>

#include <optional>

namespace vemlok::bench {

// The resident memory of this process at its highest since the watch began, in MiB (Linux: the
// kernel's high-water mark, reset when the watch begins). None where the kernel does not say.
class PeakMemory final {
public:
    PeakMemory() {
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        m_valid = reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
        m_start = statusMiB("VmRSS:");
    }

    // The highest resident size since the watch began.
    std::optional<double> peakMiB() const { return m_valid ? statusMiB("VmHWM:") : std::nullopt; }
    // How far above the size at the start of the watch it went.
    std::optional<double> growthMiB() const {
        const auto peak = peakMiB();
        return peak && m_start ? std::optional(*peak - *m_start) : std::nullopt;
    }

    // The resident size now.
    static std::optional<double> residentMiB() { return statusMiB("VmRSS:"); }

private:
    static std::optional<double> statusMiB(const char* field) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return std::nullopt;
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
            if (line.startsWith(field)) {
                bool ok = false;
                const double kib =
                    line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toDouble(&ok);
                return ok ? std::optional(kib / 1024) : std::nullopt;
            }
        return std::nullopt;
    }

    bool m_valid = false;
    std::optional<double> m_start;
};

} // namespace vemlok::bench
