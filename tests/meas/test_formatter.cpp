// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MeasTestSupport.h"
#include "meas/Formatter.h"

namespace {

// Checks the text made from raw frame bytes: whole fields with unit and over-range mark, the plain
// decimal conversion, and the phase sequence words. A field is a big-endian value of two or four
// bytes, then a decimals byte and a unit code byte. Each FieldCase row is written into a
// noise-filled RecBuffer and read back through the reader that wide picks. Keys count from 1, so
// key 4 has its first byte at rec[3].
struct FieldCase {
    bool wide;  // Field32 through dispprocessDATA32, else Field16 through dispprocessDATA
    int key;
    std::vector<std::uint8_t> bytes;  // frame order: value, decimals, unit code
    const char16_t* expected;
};

// Names the call and its bytes for a failing row, so the first one reads dispprocessDATA(4) 9 12 2
// 1.
std::string describe(const FieldCase& c) {
    std::string s =
        (c.wide ? "dispprocessDATA32(" : "dispprocessDATA(") + std::to_string(c.key) + ")";
    for (std::uint8_t b : c.bytes) s += " " + std::to_string(b);
    return s;
}

TEST(Formatter, FieldTexts) {
    // Over range depends on key, raw value, decimals and unit together. For key 4, 601 with 0
    // decimals in volts is OL, while 600 V, 601.0 V and 601 A stay numbers. For key 64, 20000001
    // is OL with 4 decimals but 200.00001 with 5, and key 165 shows 2000.0001. A 16-bit text
    // starts with two spaces and a 32-bit one with a single space; unit code 5 turns the last of
    // them into a minus, and codes 7 and 255 drop both spaces and unit.
    const FieldCase cases[] = {
        {false, 4, {0x09, 0x0C, 2, 1}, u"  23.16 V"},
        {false, 4, {0x02, 0x59, 0, 1}, u"  OL V"},
        {false, 4, {0x02, 0x58, 0, 1}, u"  600 V"},
        {false, 4, {0x17, 0x7A, 1, 1}, u"  601.0 V"},
        {false, 4, {0x02, 0x59, 0, 0}, u"  601"},
        {false, 4, {0x02, 0x59, 0, 3}, u"  601 A"},
        {false, 12, {0x02, 0x59, 0, 1}, u"  OL V"},
        {false, 16, {0x04, 0x1B, 0, 3}, u"  OL A"},
        {false, 16, {0x04, 0x1B, 0, 2}, u"  1051 mA"},
        {false, 16, {0x04, 0x1A, 0, 3}, u"  1050 A"},
        {false, 24, {0x04, 0x1B, 0, 3}, u"  OL A"},
        {false, 20, {0x04, 0x1B, 0, 1}, u"  1051 V"},
        {false, 28, {0x04, 0xB0, 1, 4}, u"  120.0 \u00B0"},
        {false, 28, {0x02, 0x59, 0, 1}, u"  601 V"},
        {false, 118, {0x03, 0xB6, 3, 5}, u" -0.950"},
        {false, 130, {0x13, 0x88, 2, 6}, u"  50.00 Hz"},
        {false, 134, {0xFF, 0xFF, 0, 3}, u"  65535 A"},
        {false, 138, {0x0E, 0x10, 1, 4}, u"  360.0 \u00B0"},
        {false, 24, {0xFF, 0xFF, 3, 3}, u"  65.535 A"},
        {false, 4, {0x00, 0x07, 2, 1}, u"  0.07 V"},
        {false, 4, {0, 0, 0, 0}, u"  0"},
        {false, 4, {0x09, 0x0C, 4, 1}, u"   V"},
        {false, 4, {0x09, 0x0C, 2, 7}, u"23.16"},
        {false, 4, {0x09, 0x0C, 2, 255}, u"23.16"},
        {true, 64, {0x00, 0x00, 0x30, 0x39, 4, 0}, u" 1.2345"},
        {true, 64, {0, 0, 0, 0, 0, 0}, u" 0"},
        {true, 64, {0x01, 0x31, 0x2D, 0x01, 4, 0}, u" OL"},
        {true, 64, {0x01, 0x31, 0x2D, 0x00, 4, 0}, u" 2000.0000"},
        {true, 64, {0x01, 0x31, 0x2D, 0x01, 5, 0}, u" 200.00001"},
        {true, 64, {0x01, 0x31, 0x2D, 0x01, 4, 5}, u"-OL"},
        {true, 100, {0x01, 0x31, 0x2D, 0x01, 4, 1}, u" OL V"},
        {true, 112, {0x01, 0x31, 0x2D, 0x01, 0, 0}, u" OL"},
        {true, 165, {0x01, 0x31, 0x2D, 0x01, 4, 0}, u" 2000.0001"},
        {true, 177, {0x01, 0x31, 0x2D, 0x01, 0, 0}, u" 20000001"},
        {true, 64, {0x80, 0x00, 0x00, 0x00, 4, 0}, u" 214748.3648"},
        {true, 64, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, u" 4294967295"},
        {true, 64, {0x00, 0x00, 0x00, 0x7B, 2, 5}, u"-1.23"},
        {true, 64, {0x12, 0x34, 0x56, 0x78, 6, 0}, u" "},
        {true, 70, {0x00, 0x00, 0x30, 0x39, 4, 2}, u" 1.2345 mA"},
        {true, 76, {0x00, 0x00, 0x30, 0x39, 4, 3}, u" 1.2345 A"},
        {true, 82, {0x00, 0x00, 0x30, 0x39, 1, 4}, u" 1234.5 \u00B0"},
        {true, 88, {0x00, 0x00, 0x30, 0x39, 2, 6}, u" 123.45 Hz"},
        {true, 94, {0x00, 0x00, 0x30, 0x39, 4, 7}, u"1.2345"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(describe(c));
        // Noise around the field shows up if a reader strays outside its bytes.
        RecBuffer rec;
        rec.fill(0xA5);
        for (std::size_t i = 0; i < c.bytes.size(); ++i) rec[c.key - 1 + i] = c.bytes[i];
        const QString text = c.wide ? dispprocessDATA32(rec, c.key) : dispprocessDATA(rec, c.key);
        EXPECT_EQ(text, QString::fromUtf16(c.expected));
    }
}

// The 32-bit conversion takes up to 5 decimals and the 16-bit one up to 3. Past that the result is
// an empty string, not the digits without a point.
TEST(Formatter, DecimalsOfBothWidths) {
    struct Row {
        std::uint8_t d;
        const char* v0;
        const char* v7;
        const char* v12345;
    };
    const Row rows[] = {
        {0, "0", "7", "12345"},
        {1, "0.0", "0.7", "1234.5"},
        {2, "0.00", "0.07", "123.45"},
        {3, "0.000", "0.007", "12.345"},
        {4, "0.0000", "0.0007", "1.2345"},
        {5, "0.00000", "0.00007", "0.12345"},
        {6, "", "", ""},
        {255, "", "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "d = " << int(r.d));
        EXPECT_EQ(HexNumToStrings32(0, 0, 0, 0, r.d), r.v0);
        EXPECT_EQ(HexNumToStrings32(0, 0, 0, 7, r.d), r.v7);
        EXPECT_EQ(HexNumToStrings32(0, 0, 0x30, 0x39, r.d), r.v12345);
        const bool fits16 = r.d <= 3;
        EXPECT_EQ(HexNumToStrings(0, 0, r.d), fits16 ? r.v0 : "");
        EXPECT_EQ(HexNumToStrings(0, 7, r.d), fits16 ? r.v7 : "");
        EXPECT_EQ(HexNumToStrings(0x30, 0x39, r.d), fits16 ? r.v12345 : "");
    }
}

// Each remainder range has its own count of filler zeros; a wrong one drops or adds digits.
TEST(Formatter, FractionKeepsItsZeros) {
    struct Row {
        std::uint32_t v;
        std::uint8_t d;
        const char* expected;
    };
    const Row rows[] = {
        {100000, 5, "1.00000"}, {100009, 5, "1.00009"}, {100090, 5, "1.00090"},
        {100900, 5, "1.00900"}, {109000, 5, "1.09000"}, {190000, 5, "1.90000"},
        {1000, 3, "1.000"},     {1009, 3, "1.009"},     {1090, 3, "1.090"},
        {1900, 3, "1.900"},     {1050, 2, "10.50"},     {65535, 3, "65.535"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.v << " with " << int(r.d) << " decimals");
        // The shifted values are not masked here: 100000 >> 8 is 390, more than a byte holds. The
        // expected texts therefore depend on the surplus high bits not being counted a second
        // time.
        EXPECT_EQ(HexNumToStrings32(r.v >> 24, r.v >> 16, r.v >> 8, r.v, r.d), r.expected);
        if (r.v <= 0xFFFF && r.d <= 3) {
            EXPECT_EQ(HexNumToStrings(r.v >> 8, r.v, r.d), r.expected);
        }
    }
}

TEST(Formatter, PhaseSequenceWords) {
    EXPECT_EQ(PhaseSequence(1), "Positive");
    EXPECT_EQ(PhaseSequence(2), "Inverse");
    EXPECT_EQ(PhaseSequence(3), "Static");
    // 257 has 1 as its low byte, so it would come out as Positive if the code were narrowed to
    // eight bits on the way.
    for (int code : {0, 4, -1, 257}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(PhaseSequence(code).isEmpty());
    }
}

}  // namespace
