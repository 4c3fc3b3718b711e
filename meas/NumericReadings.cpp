// SPDX-License-Identifier: GPL-3.0-or-later
#include "meas/NumericReadings.h"

#include "meas/FieldText_p.h"
#include "meas/Formatter.h"

namespace {

// Reading names index kLiveFields; spot checks along the table.
static_assert(kLiveFields[rdU1].key == MeasFrame::keyU1 &&
              kLiveFields[rdAngleU3I3].key == MeasFrame::keyAngleU3I3 &&
              kLiveFields[rdPT].key == MeasFrame::keyPT &&
              kLiveFields[rdIn].key == MeasFrame::keyIn &&
              kLiveFields[rdPhasorI3].key == MeasFrame::keyPhasorI3 &&
              kLiveFields[rdCurrentSequence].key == MeasFrame::offCurrentSequence);

constexpr std::uint8_t kMilliToUnit = 3;  // mA to A: three more decimals

std::optional<MeasFrame::PhaseSequenceCode> sequence(std::uint8_t code) {
    if (code >= MeasFrame::seqPositive && code <= MeasFrame::seqStatic)
        return static_cast<MeasFrame::PhaseSequenceCode>(code);
    return std::nullopt;
}

}  // namespace

double Decimal::toDouble() const {
    double divisor = 1.0;
    for (int i = 0; i < scale; ++i) divisor *= 10.0;
    return static_cast<double>(units) / divisor;
}

QString Decimal::toString() const {
    const std::uint64_t magnitude =
        units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    QString digits = QString::number(magnitude).rightJustified(scale + 1, u'0');
    if (scale > 0) digits.insert(digits.size() - scale, u'.');
    return units < 0 ? u'-' + digits : digits;
}

namespace {

struct ThreeWireName {
    Reading reading;
    const char* name;  // nullptr: not measured in three-wire
};

// Where the three-wire name differs from the four-wire one. The angle fields follow the
// panel's three-wire page: its "UabIc" stands beside the I2I3 field, its "UcbIa" beside U3U1.
constexpr ThreeWireName kThreeWireNames[] = {
    {rdU1, "Uab"},
    {rdU2, nullptr},
    {rdU3, "Ucb"},
    {rdI1, "Ia"},
    {rdI2, nullptr},
    {rdI3, "Ic"},
    {rdAngleU1U2, "UabUcb"},
    {rdAngleU2U3, nullptr},
    {rdAngleU3U1, "UcbIa"},
    {rdAngleI1I2, "IaIc"},
    {rdAngleI2I3, "UabIc"},
    {rdAngleI3I1, nullptr},
    {rdAngleU1I1, "UabIa"},
    {rdAngleU2I2, nullptr},
    {rdAngleU3I3, "UcbIc"},
    {rdP2, nullptr},
    {rdQ2, nullptr},
    {rdS2, nullptr},
    {rdPF2, nullptr},
    {rdIn, nullptr},
    {rdPhasorU1, "Uab angle"},
    {rdPhasorU2, nullptr},
    {rdPhasorU3, "Ucb angle"},
    {rdPhasorI1, "Ia angle"},
    {rdPhasorI2, nullptr},
    {rdPhasorI3, "Ic angle"},
    {rdVoltageSequence, nullptr},
    {rdCurrentSequence, nullptr},
};

const ThreeWireName* threeWire(Reading r, int wiring) {
    if (wiring != MeasFrame::wiring3L) return nullptr;
    for (const ThreeWireName& n : kThreeWireNames)
        if (n.reading == r) return &n;
    return nullptr;
}

}  // namespace

QString readingName(Reading r, int wiring) {
    if (const ThreeWireName* n = threeWire(r, wiring); n && n->name)
        return QString::fromLatin1(n->name);
    return QString::fromLatin1(kReadingColumns[r].title);
}

QString readingColumn(Reading r, int wiring) {
    const char* unit = kReadingColumns[r].unit;
    const QString name = readingName(r, wiring);
    return *unit ? QStringLiteral("%1 (%2)").arg(name, QLatin1String(unit)) : name;
}

QString columnHeader(Reading r) {
    return readingColumn(r, MeasFrame::wiring3L1N);
}

QStringList readingColumns() {
    QStringList columns;
    for (int r = 0; r < kLiveFieldCount; ++r) columns << columnHeader(static_cast<Reading>(r));
    for (int r = 0; r < kLiveFieldCount; ++r) {
        const auto reading = static_cast<Reading>(r);
        const QString threeWire = readingColumn(reading, MeasFrame::wiring3L);
        if (measuredIn(reading, MeasFrame::wiring3L) && !columns.contains(threeWire))
            columns << threeWire;
    }
    return columns;
}

bool measuredIn(Reading r, int wiring) {
    const ThreeWireName* n = threeWire(r, wiring);
    return !n || n->name;
}

QString NumericReply::wiringText() const {
    return QString::fromLatin1(MeasFrame::wiringName(wiring));
}

QString NumericReply::text(Reading r) const {
    if (isWord(r)) {
        const auto& code = r == rdVoltageSequence ? voltageSequence : currentSequence;
        return code ? PhaseSequence(*code) : QString();
    }
    return value[r] ? value[r]->toString() : QString();
}

NumericReply decodeReply(const RecBuffer& RecData) {
    NumericReply reply;
    for (int i = 0; i < kLiveFieldCount; ++i) {
        const LiveField& field = kLiveFields[i];
        if (field.text == LiveText::Sequence) continue;
        const FieldText::FieldNumber number = field.text == LiveText::Field16
                                                  ? FieldText::readField16(RecData, field.key)
                                                  : FieldText::readField32(RecData, field.key);
        if (!number.hasNumber) continue;
        Decimal d{static_cast<std::int64_t>(number.value), number.decimals};
        if (number.unit == MeasFrame::ucMilliAmp) d.scale += kMilliToUnit;
        // Either mark makes the value negative; the panel shows both as a leading "-".
        const bool negative = number.unit == MeasFrame::ucNegative ||
                              (field.signFlag >= 0 && RecData[field.signFlag] == 1);
        if (negative) d.units = -d.units;
        reply.value[i] = d;
    }
    reply.voltageSequence = sequence(RecData[MeasFrame::offVoltageSequence]);
    reply.currentSequence = sequence(RecData[MeasFrame::offCurrentSequence]);
    reply.wiring = replyWiring(RecData);
    return reply;
}
