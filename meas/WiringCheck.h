#pragma once

// Whether the voltage leads and current clamps sit where they belong, judged from one reply's
// numbers, and how unbalanced the phases are. Pure: the phasor window only shows the result.

#include <QStringList>
#include <optional>

#include "meas/NumericReadings.h"

struct WiringCheck {
    // Plain-word findings, most basic first; empty when nothing looks wrong.
    QStringList findings;
    // Largest deviation from the mean over the mean, in per cent; absent without the numbers.
    std::optional<double> voltageUnbalance, currentUnbalance;
};

// What the clamp check takes for granted, said beside its findings.
inline constexpr const char* kClampCheckAssumption =
    "The clamp check assumes a load angle within 30\u00B0 (power factor above 0.87).";

WiringCheck checkWiring(const NumericReply& reply);
