// SPDX-License-Identifier: GPL-3.0-or-later
#include "meas/NumericReadings.h"

#include <iterator>
#include <numbers>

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

QString Decimal::toString() const {
    QByteArray text;
    appendTo(text);
    return QString::fromLatin1(text);
}

void Decimal::appendTo(QByteArray& out) const {
    std::uint64_t magnitude =
        units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    // Digits from the last; a leading zero for each place the scale asks beyond them.
    char digits[24 + 256];
    char* first = std::end(digits);
    int count = 0;
    do {
        *--first = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        ++count;
    } while (magnitude != 0);
    for (; count <= scale; ++count) *--first = '0';
    if (units < 0) out += '-';
    const qsizetype whole = count - scale;
    out.append(first, whole);
    if (scale > 0) {
        out += '.';
        out.append(first + whole, scale);
    }
}

namespace {

bool threeWire(int wiring) {
    return wiring == MeasFrame::wiring3L;
}

}  // namespace

Presence presenceIn(Reading r, int wiring) {
    return threeWire(wiring) ? kReadingColumns[r].threeWire.presence : Presence::measured;
}

bool phaseMeasuredIn(int phase, int wiring) {
    constexpr Reading voltage[3] = {rdU1, rdU2, rdU3}, current[3] = {rdI1, rdI2, rdI3};
    return measuredIn(voltage[phase - 1], wiring) && measuredIn(current[phase - 1], wiring);
}

std::vector<Reading> readingsMeasuredIn(int wiring) {
    std::vector<Reading> readings;
    for (int r = 0; r < kLiveFieldCount; ++r)
        if (measuredIn(Reading(r), wiring)) readings.push_back(Reading(r));
    return readings;
}

QString readingName(Reading r, int wiring) {
    const ReadingColumn& row = kReadingColumns[r];
    return QString::fromLatin1(threeWire(wiring) && row.threeWire.name ? row.threeWire.name
                                                                       : row.title);
}

const char* readingKey(Reading r, int wiring) {
    if (presenceIn(r, wiring) == Presence::absent) return nullptr;
    return threeWire(wiring) ? kReadingColumns[r].threeWire.key : kReadingColumns[r].key;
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
    for (const Reading r : readingsMeasuredIn(MeasFrame::wiring3L))
        if (const QString column = readingColumn(r, MeasFrame::wiring3L); !columns.contains(column))
            columns << column;
    return columns;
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

bool fitsItsField(Reading r, const Decimal& value) {
    if (isWord(r)) return false;
    const bool wide = kLiveFields[r].text == LiveText::Field32;
    const std::uint64_t largest = wide ? 0xFFFF'FFFFu : 0xFFFFu;
    const int decimals =
        (wide ? FieldText::kMaxDecimals32 : FieldText::kMaxDecimals16) + kMilliToUnit;
    const std::uint64_t magnitude = value.units < 0 ? 0 - static_cast<std::uint64_t>(value.units)
                                                    : static_cast<std::uint64_t>(value.units);
    return magnitude <= largest && value.scale <= decimals;
}

std::optional<std::complex<double>> phasorOf(const NumericReply& reply, Reading magnitude,
                                             Reading angle) {
    if (!reply[magnitude] || !reply[angle]) return std::nullopt;
    return std::polar(reply[magnitude]->toDouble(),
                      reply[angle]->toDouble() * std::numbers::pi / 180.0);
}
