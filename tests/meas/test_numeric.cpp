// SPDX-License-Identifier: GPL-3.0-or-later
// The numeric decoder: each reading as the number the panel shows, exactly.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <limits>
#include <string>
#include <vector>

#include "MeasTestSupport.h"
#include "meas/Formatter.h"
#include "meas/NumericReadings.h"

using namespace MeasFrame;

namespace {

// Checks that a reply decodes into exact decimal numbers, and that a reading is absent just where
// its caption shows no number. Each DecodeCase is written into a zeroed RecBuffer at its reading's
// key, decoded with decodeReply, and compared with both the expected cell text and the caption
// from liveCaptions. The Reading value ties these together, as it indexes kLiveFields, the
// captions and the reply alike. Further tests cover the sequences, the wiring text and Decimal
// itself.
struct DecodeCase {
    const char* what;
    Reading reading;
    std::vector<std::uint8_t> bytes;  // frame order: value, decimals, unit code
    int signFlag;                     // byte value put at the reading's sign flag, -1 none
    const char* expected;             // file cell: "" for absent
};

TEST(NumericDecoder, FieldsAsThePanelReadsThem) {
    // Milliamps become amps by adding three decimals, with the digits kept: 1051 mA turns into
    // 1.051, and 7 with 2 decimals, 0.07 mA, into 0.00007. Negative readings differ from the
    // captions: unit code 5 and the sign flag together still give one minus, where the caption has
    // two.
    const DecodeCase cases[] = {
        {"volts, two decimals", rdU1, {0x09, 0x0C, 2, ucVolt}, -1, "23.16"},
        {"trailing zeros kept", rdU1, {0x59, 0xD8, 2, ucVolt}, -1, "230.00"},
        {"no decimals", rdU2, {0x02, 0x58, 0, ucVolt}, -1, "600"},
        {"over range is absent", rdU3, {0x02, 0x59, 0, ucVolt}, -1, ""},
        {"601 with a decimal is a number", rdU1, {0x17, 0x7A, 1, ucVolt}, -1, "601.0"},
        {"amps over range", rdI1, {0x04, 0x1B, 0, ucAmp}, -1, ""},
        {"mA made A", rdI2, {0x04, 0x1B, 0, ucMilliAmp}, -1, "1.051"},
        {"small mA", rdI3, {0x00, 0x32, 0, ucMilliAmp}, -1, "0.050"},
        {"mA with decimals", rdI1, {0x00, 0x07, 2, ucMilliAmp}, -1, "0.00007"},
        {"decimals past the range: no number", rdU1, {0x09, 0x0C, 4, ucVolt}, -1, ""},
        {"zero", rdU1, {0, 0, 0, 0}, -1, "0"},
        {"unit code past the table: bare number", rdU1, {0x09, 0x0C, 2, 255}, -1, "23.16"},
        {"negative power factor", rdPF1, {0x03, 0xB6, 3, ucNegative}, -1, "-0.950"},
        {"degrees", rdAngleU1U2, {0x04, 0xB0, 1, ucDegree}, -1, "120.0"},
        {"hertz", rdFreq, {0x13, 0x88, 2, ucHertz}, -1, "50.00"},
        {"power", rdP1, {0x00, 0x00, 0x30, 0x39, 4, 0}, 0, "1.2345"},
        {"sign flag 1", rdP1, {0x00, 0x00, 0x30, 0x39, 4, 0}, 1, "-1.2345"},
        {"sign flag 2 is positive", rdQ2, {0x00, 0x00, 0x30, 0x39, 4, 0}, 2, "1.2345"},
        {"sign flag of a total", rdQT, {0x00, 0x00, 0x30, 0x39, 4, 0}, 1, "-1.2345"},
        {"unit code 5", rdP3, {0x00, 0x00, 0x00, 0x7B, 2, ucNegative}, 0, "-1.23"},
        {"unit code 5 and flag: still one minus", rdP2, {0, 0, 0, 0x7B, 2, ucNegative}, 1, "-1.23"},
        {"power over range", rdP1, {0x01, 0x31, 0x2D, 0x01, 4, 0}, 1, ""},
        {"total never over range", rdPT, {0x01, 0x31, 0x2D, 0x01, 4, 0}, 0, "2000.0001"},
        {"high bit: unsigned", rdS1, {0x80, 0x00, 0x00, 0x00, 4, 0}, -1, "214748.3648"},
        {"largest value", rdST, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, -1, "4294967295"},
        {"32-bit decimals past the range", rdS2, {0x12, 0x34, 0x56, 0x78, 6, 0}, -1, ""},
        {"five decimals", rdP1, {0x01, 0x31, 0x2D, 0x01, 5, 0}, 0, "200.00001"},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const LiveField& field = kLiveFields[c.reading];
        RecBuffer rec;
        rec.fill(0);
        for (std::size_t i = 0; i < c.bytes.size(); ++i) rec[field.key - 1 + i] = c.bytes[i];
        // Rows with -1 must skip this write, since readings such as rdU1 and rdS1 have no sign
        // byte of their own.
        if (c.signFlag >= 0) rec[field.signFlag] = static_cast<std::uint8_t>(c.signFlag);

        const NumericReply reply = decodeReply(rec);
        EXPECT_EQ(reply.text(c.reading).toStdString(), c.expected);
        // Absent exactly where the panel shows no number.
        const QString caption = liveCaptions(rec)[c.reading];
        // Looking for a digit is enough, because neither OL nor the unit texts contain one. A
        // caption with unusable decimals, such as a lone V after spaces, counts as no number too.
        const bool panelShowsNumber = caption.contains(QRegularExpression("[0-9]"));
        EXPECT_EQ(reply[c.reading].has_value(), panelShowsNumber) << caption.toStdString();
    }
}

TEST(NumericDecoder, SequencesWiringAndDoubles) {
    RecBuffer rec{};
    rec[offVoltageSequence] = seqInverse;
    // 4 is not a sequence code, so the optional stays empty and its text is an empty string,
    // without the leading space that the caption has.
    rec[offCurrentSequence] = 4;
    rec[offWiring] = wiring3L;
    putField16(rec, keyU1, 23015, 2, ucVolt);
    NumericReply reply = decodeReply(rec);
    EXPECT_EQ(reply.text(rdVoltageSequence), "Inverse");
    EXPECT_EQ(reply.text(rdCurrentSequence), "");
    EXPECT_FALSE(reply.currentSequence.has_value());
    EXPECT_EQ(reply.wiringText(), "3L");
    EXPECT_EQ(reply.text(rdU1), "230.15");
    EXPECT_DOUBLE_EQ(reply[rdU1]->toDouble(), 230.15);

    rec[offWiring] = 3;  // an unknown code reads as four-wire, as the export's title does
    rec[offVoltageSequence] = 0;
    reply = decodeReply(rec);
    EXPECT_EQ(reply.wiringText(), "3L-1N");
    EXPECT_EQ(reply.text(rdVoltageSequence), "");
}

}  // namespace

// Covers both ways of writing a Decimal, which must agree; the "x=" already in the payload shows
// that appendTo adds to the array and does not replace it. The sign comes before the padding
// zeros, so -5 with 2 decimals is -0.05. The smallest 64-bit value is included because its
// negation does not fit in the same type, so its digits cannot be had by simply flipping the sign.
TEST(Decimal, TextKeepsEveryDigitSent) {
    const struct {
        Decimal value;
        const char* text;
    } cases[] = {
        {{0, 0}, "0"},
        {{7, 0}, "7"},
        {{23015, 2}, "230.15"},
        {{50, 3}, "0.050"},
        {{5, 2}, "0.05"},
        {{-5, 2}, "-0.05"},
        {{-12300, 4}, "-1.2300"},
        {{0, 3}, "0.000"},
        {{std::numeric_limits<std::int64_t>::min(), 0}, "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.toString(), QLatin1String(c.text));
        QByteArray payload("x=");
        c.value.appendTo(payload);
        EXPECT_EQ(payload, QByteArray("x=") + c.text);
    }
}
