// SPDX-License-Identifier: GPL-3.0-or-later
#include "meas/BlockLayout.h"

namespace BlockLayout {
namespace {

constexpr Cell L(const char* text, const char* snapshotText = nullptr) {
    return {Cell::Label, text, snapshotText};
}
constexpr Cell V(Reading reading) {
    return {Cell::Value, nullptr, nullptr, reading};
}
constexpr Cell xx{};

// " In;:" is what the workbook's live snapshot has always said beside the neutral current.
constexpr Rows kFourWire{{
    {},
    {L("U1:"), V(rdU1), L("I1:"), V(rdI1), L("U1U2:"), V(rdAngleU1U2), L("I1I2:"), V(rdAngleI1I2),
     L("U1I1:"), V(rdAngleU1I1)},
    {L("U2:"), V(rdU2), L("I2:"), V(rdI2), L("U2U3:"), V(rdAngleU2U3), L("I2I3:"), V(rdAngleI2I3),
     L("U2I2:"), V(rdAngleU2I2)},
    {L("U3:"), V(rdU3), L("I3:"), V(rdI3), L("U3U1:"), V(rdAngleU3U1), L("I3I1:"), V(rdAngleI3I1),
     L("U3I3:"), V(rdAngleU3I3)},
    {},
    {L(" P1/KW:"), V(rdP1), L(" Q1/Kvar:"), V(rdQ1), L(" S1/KVA:"), V(rdS1), L(" PF1:"), V(rdPF1),
     L(" FREQ:"), V(rdFreq)},
    {L(" P2/KW:"), V(rdP2), L(" Q2/Kvar:"), V(rdQ2), L(" S2/KVA:"), V(rdS2), L(" PF2:"), V(rdPF2),
     L(" In:", " In;:"), V(rdIn)},
    {L(" P3/KW:"), V(rdP3), L(" Q3/Kvar:"), V(rdQ3), L(" S3/KVA:"), V(rdS3), L(" PF3:"), V(rdPF3),
     xx, xx},
    {L(" PT/KW:"), V(rdPT), L(" QT/Kvar:"), V(rdQT), L(" ST/KVA:"), V(rdST), L(" PFT:"), V(rdPFT),
     xx, xx},
    {L("U1:"), V(rdPhasorU1), L("I1:"), V(rdPhasorI1), L("U1U2U3:"), V(rdVoltageSequence), xx, xx,
     xx, xx},
    {L("U2:"), V(rdPhasorU2), L("I2:"), V(rdPhasorI2), L("I1I2I3:"), V(rdCurrentSequence), xx, xx,
     xx, xx},
    {L("U3:"), V(rdPhasorU3), L("I3:"), V(rdPhasorI3), xx, xx, xx, xx, xx, xx},
}};

// Three-wire: no second phase, no neutral current, no total apparent power, no phase
// sequences; the angles are named after the line voltages.
constexpr Rows kThreeWire{{
    {},
    {L("U1:"), V(rdU1), L("I1:"), V(rdI1), L("UabUcb:"), V(rdAngleU1U2), L("IaIc:"), V(rdAngleI1I2),
     L("UabIa:"), V(rdAngleU1I1)},
    {},
    {L("U3:"), V(rdU3), L("I3:"), V(rdI3), L("UcbIa:"), V(rdAngleU3U1), L("UabIc:"), V(rdAngleI2I3),
     L("UcbIC:"), V(rdAngleU3I3)},
    {},
    {L(" P1/KW:"), V(rdP1), L(" Q1/Kvar:"), V(rdQ1), L(" S1/KVA:"), V(rdS1), L(" PF1:"), V(rdPF1),
     L(" FREQ:"), V(rdFreq)},
    {},
    {L(" P3/KW:"), V(rdP3), L(" Q3/Kvar:"), V(rdQ3), L(" S3/KVA:"), V(rdS3), L(" PF3:"), V(rdPF3),
     xx, xx},
    {L(" PT/KW:"), V(rdPT), L(" QT/Kvar:"), V(rdQT), xx, xx, L(" PFT:"), V(rdPFT), xx, xx},
    {L("U1:"), V(rdPhasorU1), L("I1:"), V(rdPhasorI1), xx, xx, xx, xx, xx, xx},
    {},
    {L("U3:"), V(rdPhasorU3), L("I3:"), V(rdPhasorI3), xx, xx, xx, xx, xx, xx},
}};

// The workbook's live snapshot writes the four-wire block and with it every live reading once.
constexpr bool eachReadingOnce(const Rows& rows) {
    std::array<int, kLiveFieldCount> seen{};
    for (const auto& row : rows)
        for (const Cell& cell : row)
            if (cell.kind == Cell::Value) ++seen[cell.reading];
    for (const int n : seen)
        if (n != 1) return false;
    return true;
}
static_assert(eachReadingOnce(kFourWire));

}  // namespace

QString titleText(int column, int recordNo, int wiring) {
    if (column == kTitleColumns[0]) return QStringLiteral("NO:%1").arg(recordNo);
    if (column == kTitleColumns[1]) return QStringLiteral("MODE:");
    return QString::fromLatin1(MeasFrame::wiringName(wiring));
}

const Rows* rowsFor(int wiring) {
    if (wiring == MeasFrame::wiring3L1N) return &kFourWire;
    if (wiring == MeasFrame::wiring3L) return &kThreeWire;
    return nullptr;
}

}  // namespace BlockLayout
