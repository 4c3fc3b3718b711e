// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The simulated instrument's behaviour, free of I/O: which requests it answers,
// and the count and measurement frames it answers them with. Tests and fuzzers
// link this to build frames that look like the real instrument's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/FrameEncoder.h"
#include "protocol/MeasFrame.h"

namespace Sim {

using ::Frame;

// A three-phase state in physical units; encodeMeasFrame derives every field
// of a measurement frame (angles, powers, power factors, neutral current) from it.
struct Readings {
    std::array<double, 3> volts{};       // rms, V
    std::array<double, 3> amps{};        // rms, A
    std::array<double, 3> voltPhasor{};  // degrees
    std::array<double, 3> ampPhasor{};   // degrees; current lagging its voltage sits below it
    double hertz = 50.0;
    std::uint8_t voltageSequence = MeasFrame::seqPositive;
    std::uint8_t currentSequence = MeasFrame::seqPositive;
    MeasFrame::WiringCode wiring = MeasFrame::wiring3L1N;
    // Three-wire, measured line to line: phasor 1 is Uab and Ia, phasor 3 is Ucb and Ic.
    bool lineToLine = false;
    // How the instrument chose to show the values.
    std::uint8_t voltDecimals = 1;         // 0..2
    bool smallCurrentsInMilliAmps = true;  // below 1 A: whole mA, unit ucMilliAmp
};

// The 196-byte measurement frame of `r`, head and CRC included.
Frame encodeMeasFrame(const Readings& r, std::uint8_t address = 1);

// A site wired wrongly, as the live readings show it.
enum class Miswire : std::uint8_t {
    none,
    reversedI2,      // clamp I2 faces the wrong way
    swappedU2U3,     // voltage leads U2 and U3 swapped
    missingU3,       // voltage lead U3 not connected
    i1OnL2,          // clamp I1 on the conductor of phase 2
    u3OnL2,          // voltage lead U3 on the conductor of phase 2
    swappedU1N,      // voltage leads U1 and N swapped
    openU2,          // voltage lead U2 open: in three-wire the common lead
    clampsRotated,   // clamp I1 on phase 2, I2 on phase 3, I3 on phase 1
    clampsReversed,  // every clamp faces the wrong way
};

// The load of the simulated site.
enum class Load : std::uint8_t {
    mixed,       // phases 1 and 3 lag, phase 2 carries a capacitor bank
    balanced,    // one load angle, equal currents
    unbalanced,  // one load angle, phase currents 100, 60 and 80 %
    lineToLine,  // a balanced load and beside it one between phases 1 and 2
};

// "reversed-I2", "swapped-U2-U3", "missing-U3", "I1-on-L2", "U3-on-L2", "swapped-U1-N",
// "open-U2", "clamps-rotated", "clamps-reversed"; nullopt for any other name.
std::optional<Miswire> miswireNamed(const std::string& name);
extern const char* const kMiswireNames;  // the names above, for messages
// "mixed", "balanced", "unbalanced", "line-to-line"; nullopt for any other name.
std::optional<Load> loadNamed(const std::string& name);
extern const char* const kLoadNames;

struct ModelOptions {
    std::uint16_t recordCount = 20;
    std::uint64_t seed = 1;
    std::uint8_t replyAddress = 1;    // requests are still only taken for address 1
    Miswire miswire = Miswire::none;  // bends the live readings only
    Load load = Load::mixed;
    // The live currents' lag behind their voltages, -90..90 degrees; none: drawn per site.
    std::optional<double> loadAngleDeg{};
    std::uint16_t ffRecord = 0;  // this stored record carries 0xFF bytes; 0: none
    // Stored records equalFrom..equalTo hold the readings of record equalFrom; 0: none.
    std::uint16_t equalFrom = 0;
    std::uint16_t equalTo = 0;
};

class InstrumentModel {
  public:
    explicit InstrumentModel(ModelOptions options = {});

    const ModelOptions& options() const { return options_; }

    // The reply to one request, or nullopt when the instrument stays silent:
    // anything but an 8-byte frame for address 1, function 3 with a good CRC, an
    // unknown register, a wrong handshake word, a record outside 1..recordCount.
    // `nowSeconds` picks the live readings; they change once per whole second.
    std::optional<Frame> answer(const std::uint8_t* request, std::size_t length,
                                double nowSeconds = 0.0) const;

    // Stored record n. Depends only on the seed and n; built for any n, though
    // answer() serves only 1..recordCount.
    Readings recordReadings(std::uint16_t recordNo) const;
    Frame recordFrame(std::uint16_t recordNo) const;

    // Live readings at `nowSeconds`, shown for the wiring the request asked for.
    Readings liveReadings(MeasFrame::WiringCode wiring, double nowSeconds) const;
    Frame liveFrame(MeasFrame::WiringCode wiring, double nowSeconds) const;

    Frame countFrame(std::uint16_t word) const;

  private:
    ModelOptions options_;
};

}  // namespace Sim
