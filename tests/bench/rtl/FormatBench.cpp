// Format of two everyday messages against building the same text by plain
// concatenation of its pieces: the cost of parsing the format and of the
// typed argument list.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include "rtl/Format.h"
#include "rtl/WideString.h"

using rtl::WideString;

namespace {

constexpr int kCalls = 200000;
constexpr int kRuns = 7;

double ThreadMs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Keeps the result alive so the work is not optimised away.
size_t g_sink = 0;

template <typename Body>
double BestMs(Body body) {
    double start = ThreadMs();
    for (int i = 0; i < kCalls; ++i) g_sink += body(i).size();
    return ThreadMs() - start;
}

template <typename A, typename B>
void Compare(const char* name, A format, B concat) {
    double bestFormat = 1e300, bestConcat = 1e300;
    for (int run = 0; run < kRuns; ++run) {   // in turns, so a busy spell falls on both
        bestFormat = std::min(bestFormat, BestMs(format));
        bestConcat = std::min(bestConcat, BestMs(concat));
    }
    std::printf("%s: ratio %.2f (%.1f ms against concatenation %.1f ms, %d calls)\n", name, bestFormat / bestConcat,
                bestFormat, bestConcat, kCalls);
}

} // namespace

int main() {
    const WideString path = u"C:\\WINDOWS\\system32\\Resources\\1033\\sqldmo.rll";
    Compare(
        "format_create_file", [&](int) { return rtl::Format(u"Cannot create file %s", {path}); },
        [&](int) { return WideString(u"Cannot create file ") + path; });
    Compare(
        "format_version", [](int i) { return rtl::Format(u"%d.%d.%d.%d", {2000, 80, i & 1023, 194}); },
        [](int i) {
            return rtl::IntToStr(2000) + u'.' + rtl::IntToStr(80) + u'.' + rtl::IntToStr(i & 1023) + u'.' + rtl::IntToStr(194);
        });
    return g_sink == 0;   // never true; uses the sink
}
