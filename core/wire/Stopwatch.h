#pragma once

#include <QtGlobal>

namespace zx {

// The real time and the calling thread's processor time between two points:
// what one stage of a large answer costs, told apart from what it waited.
// Reading it costs a system call for the processor time, so it is read per
// buffer or per chunk, never per value.
class TStopwatch {
public:
    struct TSpan {
        qint64 wallNs = 0;
        qint64 cpuNs = 0;
        TSpan& operator+=(const TSpan& other)
        {
            wallNs += other.wallNs;
            cpuNs += other.cpuNs;
            return *this;
        }
    };

    TStopwatch() { restart(); }
    void restart();
    TSpan elapsed() const;

    // Monotonic nanoseconds from an arbitrary origin.
    static qint64 wallNs();
    // What one reading of wallNs() adds to a span it ends, measured once per
    // process: spans of a few hundred nanoseconds are taken net of it.
    static qint64 wallReadNs();
    // Processor time of the calling thread; 0 where the system has no such clock.
    static qint64 threadCpuNs();

private:
    qint64 m_wall = 0;
    qint64 m_cpu = 0;
};

} // namespace zx
