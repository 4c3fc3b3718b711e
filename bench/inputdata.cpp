// Time of the live readings panel's texts: all 41 captions of one reply, and one field text
// of each width, as the records grid asks for it per cell.

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "meas/Formatter.h"
#include "meas/LiveReadings.h"

using namespace MeasFrame;

namespace {

void put16(RecBuffer& rec, int key, std::uint16_t v, std::uint8_t decimals, std::uint8_t unit) {
    rec[key - 1] = static_cast<std::uint8_t>(v >> 8);
    rec[key] = static_cast<std::uint8_t>(v);
    rec[key + 1] = decimals;
    rec[key + 2] = unit;
}

void put32(RecBuffer& rec, int key, std::uint32_t v, std::uint8_t decimals, std::uint8_t unit) {
    for (int i = 0; i < 4; ++i) rec[key - 1 + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    rec[key + 3] = decimals;
    rec[key + 4] = unit;
}

// A four-wire reply with typical readings and two negative powers.
RecBuffer typicalReply() {
    RecBuffer rec{};
    rec[0] = 1;
    rec[1] = 3;
    rec[2] = 191;
    const int volts[] = {keyU1, keyU2, keyU3};
    const int amps[] = {keyI1, keyI2, keyI3};
    for (int i = 0; i < 3; ++i) {
        put16(rec, volts[i], 23012 + 17 * i, 2, ucVolt);
        put16(rec, amps[i], 5012 - 31 * i, 3, ucAmp);
    }
    for (int key = keyAngleU1U2; key <= keyAngleU3I3; key += kField16Size)
        put16(rec, key, 1200 - key, 1, ucDegree);
    for (int key = keyP1; key <= keyS3; key += kField32Size)
        put32(rec, key, 106000 + 113 * key, 4, ucNone);
    for (int key : {keyPF1, keyPF2, keyPF3, keyPFT}) put16(rec, key, 900 + key % 17, 3, ucNone);
    put16(rec, keyFreq, 5001, 2, ucHertz);
    put16(rec, keyIn, 123, 3, ucAmp);
    for (int key = keyPhasorU1; key <= keyPhasorI3; key += kField16Size)
        put16(rec, key, 2 * key, 1, ucDegree);
    rec[offVoltageSequence] = seqPositive;
    rec[offCurrentSequence] = seqPositive;
    rec[offWiring] = wiring3L1N;
    put32(rec, keyPT, 322595, 4, ucNone);
    put32(rec, keyQT, 150444, 4, ucNone);
    put32(rec, keyST, 356184, 4, ucNone);
    rec[offSignP2] = 1;
    rec[offSignQT] = 1;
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
