// SPDX-License-Identifier: GPL-3.0-or-later
// Time of the live readings panel's texts: all 41 captions of one reply, and one field text
// of each width, as the records grid asks for it per cell.

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "meas/Formatter.h"
#include "meas/LiveReadings.h"
#include "sim/InstrumentModel.h"

using namespace MeasFrame;

namespace {

// A four-wire live reply with typical readings, negative powers among them.
RecBuffer typicalReply() {
    RecBuffer rec{};
    const Sim::Frame frame = Sim::InstrumentModel().liveFrame(wiring3L1N, 0);
    std::copy(frame.begin(), frame.end(), rec.begin());
    return rec;
}

// Runs `f` `iterations` times and returns nanoseconds per run; the summed text lengths keep
// the work from being optimised away.
template <typename F>
double nsPerRun(long iterations, F f) {
    volatile qsizetype sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < iterations; ++i) sink = sink + f();
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(stop - start).count() / iterations;
}

}  // namespace

int main() {
    const RecBuffer rec = typicalReply();
    constexpr long kReplies = 200'000;
    constexpr long kFields = 5'000'000;

    nsPerRun(kReplies / 10, [&] { return liveCaptions(rec)[0].size(); });  // warm up

    const double captions = nsPerRun(kReplies, [&] {
        const auto texts = liveCaptions(rec);
        qsizetype n = 0;
        for (const QString& t : texts) n += t.size();
        return n;
    });
    const double field16 = nsPerRun(kFields, [&] { return dispprocessDATA(rec, keyU1).size(); });
    const double field32 = nsPerRun(kFields, [&] { return dispprocessDATA32(rec, keyP1).size(); });

    std::printf("liveCaptions (41 captions, one reply): %.0f ns per reply\n", captions);
    std::printf("dispprocessDATA (U1):                  %.1f ns per call\n", field16);
    std::printf("dispprocessDATA32 (P1):                %.1f ns per call\n", field32);
    return 0;
}
