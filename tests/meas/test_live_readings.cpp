// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "MeasTestSupport.h"
#include "meas/LiveReadings.h"

using namespace MeasFrame;

namespace {

// A four-wire reply as the instrument sends it, every reading distinct so that a caption
// taken from the wrong field shows.
RecBuffer realisticReply() {
    // Zero-filled, so bytes not set below read as 0. That includes the sign flags, which leaves
    // the powers positive until a test sets one.
    RecBuffer rec{};
    rec[0] = 1;
    rec[1] = 3;
    rec[2] = 191;
    // Values go in as raw integers with the decimals count beside them: 23012 with 2 decimals is
    // 230.12 V.
    putField16(rec, keyU1, 23012, 2, ucVolt);
    putField16(rec, keyU2, 22987, 2, ucVolt);
    putField16(rec, keyU3, 23105, 2, ucVolt);
    putField16(rec, keyI1, 5012, 3, ucAmp);
    putField16(rec, keyI2, 4987, 3, ucAmp);
    putField16(rec, keyI3, 5101, 3, ucAmp);
    putField16(rec, keyAngleU1U2, 1200, 1, ucDegree);
    putField16(rec, keyAngleU2U3, 1199, 1, ucDegree);
    putField16(rec, keyAngleU3U1, 1201, 1, ucDegree);
    putField16(rec, keyAngleI1I2, 1202, 1, ucDegree);
    putField16(rec, keyAngleI2I3, 1198, 1, ucDegree);
    putField16(rec, keyAngleI3I1, 1203, 1, ucDegree);
    putField16(rec, keyAngleU1I1, 252, 1, ucDegree);
    putField16(rec, keyAngleU2I2, 248, 1, ucDegree);
    putField16(rec, keyAngleU3I3, 305, 1, ucDegree);
    putField32(rec, keyP1, 106000, 4, ucNone);
    putField32(rec, keyP2, 104250, 4, ucNone);
    putField32(rec, keyP3, 112345, 4, ucNone);
    putField32(rec, keyQ1, 49321, 4, ucNone);
    putField32(rec, keyQ2, 51000, 4, ucNone);
    putField32(rec, keyQ3, 50123, 4, ucNone);
    putField32(rec, keyS1, 116953, 4, ucNone);
    putField32(rec, keyS2, 116230, 4, ucNone);
    putField32(rec, keyS3, 123001, 4, ucNone);
    putField16(rec, keyPF1, 906, 3, ucNone);
    putField16(rec, keyPF2, 897, 3, ucNone);
    putField16(rec, keyPF3, 913, 3, ucNone);
    putField16(rec, keyFreq, 5001, 2, ucHertz);
    putField16(rec, keyIn, 123, 3, ucAmp);
    // A raw 0 with one decimal shows as 0.0, unlike a field left all zero, which shows as 0.
    putField16(rec, keyPhasorU1, 0, 1, ucDegree);
    putField16(rec, keyPhasorU2, 2404, 1, ucDegree);
    putField16(rec, keyPhasorU3, 1196, 1, ucDegree);
    putField16(rec, keyPhasorI1, 3348, 1, ucDegree);
    putField16(rec, keyPhasorI2, 2152, 1, ucDegree);
    putField16(rec, keyPhasorI3, 952, 1, ucDegree);
    rec[offVoltageSequence] = seqPositive;
    rec[offCurrentSequence] = seqStatic;
    rec[offWiring] = wiring3L1N;
    // The three power totals are the sums of their phases, for example 106000 + 104250 + 112345 =
    // 322595, and still differ from every other 32-bit reading here.
    putField32(rec, keyPT, 322595, 4, ucNone);
    putField32(rec, keyQT, 150444, 4, ucNone);
    putField32(rec, keyST, 356184, 4, ucNone);
    putField16(rec, keyPFT, 905, 3, ucNone);
    return rec;
}

// A label's position in kLiveFields is also the index of its caption in the result of
// liveCaptions, so tests can look captions up by name.
int indexOf(const char* label) {
    for (int i = 0; i < kLiveFieldCount; ++i)
        if (std::strcmp(kLiveFields[i].label, label) == 0) return i;
    // This failure does not stop the test. The 0 returned after it keeps the caller's array access
    // in range.
    ADD_FAILURE() << "no label " << label;
    return 0;
}

// The eight signed captions, by the frame byte that carries each one's sign.
struct SignedLabel {
    // Used directly as an index into the RecBuffer, without the minus one that the field keys
    // need.
    int flag;
    const char* label;
};
// The bytes are spelled out as numbers instead of taken from the MeasFrame constants, so the table
// stays an independent statement of the frame layout.
constexpr SignedLabel kSignedLabels[] = {
    {186, "DataPOWERP1"}, {187, "DataPOWERP2"}, {188, "DataPOWERP3"}, {189, "DataPOWERTP"},
    {190, "DataPOWERQ1"}, {191, "DataPOWERQ2"}, {192, "DataPOWERQ3"}, {193, "DataPOWERTQ"},
};

// Fixes the order of kLiveFields, on which the expected lists below depend because they are
// matched by index. If a field is added without extending this list, its entry here is a null
// pointer, which EXPECT_STREQ reports as a mismatch.
TEST(LiveReadings, LabelsInWritingOrder) {
    const char* expected[kLiveFieldCount] = {
        "DataU1",           "DataU2",           "DataU3",           "DataI1",
        "DataI2",           "DataI3",           "DataPhase1",       "DataPhase2",
        "DataPhase3",       "DataPhase4",       "DataPhase5",       "DataPhase6",
        "DataPhase7",       "DataPhase8",       "DataPhase9",       "DataPOWERP1",
        "DataPOWERP2",      "DataPOWERP3",      "DataPOWERQ1",      "DataPOWERQ2",
        "DataPOWERQ3",      "DataPOWERS1",      "DataPOWERS2",      "DataPOWERS3",
        "DataPOWERTP",      "DataPOWERTQ",      "DataPOWERTS",      "DataPOWERPF1",
        "DataPOWERPF2",     "DataPOWERPF3",     "DataPOWERTPF",     "DataFreq",
        "DataIn",           "DataVectorPhase1", "DataVectorPhase2", "DataVectorPhase3",
        "DataVectorPhase4", "DataVectorPhase5", "DataVectorPhase6", "DatePhasedetect1",
        "DatePhasedetect2",
    };
    for (int i = 0; i < kLiveFieldCount; ++i) EXPECT_STREQ(kLiveFields[i].label, expected[i]);
}

TEST(LiveReadings, CaptionsOfAReply) {
    // Same order as the labels. 16-bit fields carry two leading spaces, 32-bit fields and sequence
    // words one; the powers have unit code ucNone and so end after the digits.
    const char16_t* expected[kLiveFieldCount] = {
        u"  230.12 V",     u"  229.87 V",     u"  231.05 V",     u"  5.012 A",
        u"  4.987 A",      u"  5.101 A",      u"  120.0 \u00B0", u"  119.9 \u00B0",
        u"  120.1 \u00B0", u"  120.2 \u00B0", u"  119.8 \u00B0", u"  120.3 \u00B0",
        u"  25.2 \u00B0",  u"  24.8 \u00B0",  u"  30.5 \u00B0",  u" 10.6000",
        u" 10.4250",       u" 11.2345",       u" 4.9321",        u" 5.1000",
        u" 5.0123",        u" 11.6953",       u" 11.6230",       u" 12.3001",
        u" 32.2595",       u" 15.0444",       u" 35.6184",       u"  0.906",
        u"  0.897",        u"  0.913",        u"  0.905",        u"  50.01 Hz",
        u"  0.123 A",      u"  0.0 \u00B0",   u"  240.4 \u00B0", u"  119.6 \u00B0",
        u"  334.8 \u00B0", u"  215.2 \u00B0", u"  95.2 \u00B0",  u" Positive",
        u" Static",
    };
    const auto captions = liveCaptions(realisticReply());
    for (int i = 0; i < kLiveFieldCount; ++i) {
        SCOPED_TRACE(kLiveFields[i].label);
        EXPECT_EQ(captions[i], QString::fromUtf16(expected[i]));
    }
}

// The flag is compared with 1, not tested for being nonzero: 2 and 255 leave the power positive.
// The minus goes before the text's own leading space, giving "- 10.6000".
TEST(LiveReadings, NegativeOnlyWhenFlagIsExactlyOne) {
    const struct {
        std::uint8_t flag;
        const char* expected;
    } rows[] = {{0, " 10.6000"}, {1, "- 10.6000"}, {2, " 10.6000"}, {255, " 10.6000"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.flag));
        RecBuffer rec = realisticReply();
        rec[offSignP1] = r.flag;
        EXPECT_EQ(liveCaptions(rec)[indexOf("DataPOWERP1")], r.expected);
    }
}

// The flags lie in frame order P1, P2, P3, PT, Q1, ..., not in the order the labels are written.
TEST(LiveReadings, EachFlagSignsOnlyItsOwnPower) {
    // Baseline with every sign flag at 0, against which each single change is measured.
    const auto plain = liveCaptions(realisticReply());
    for (const SignedLabel& s : kSignedLabels) {
        SCOPED_TRACE(s.label);
        // A fresh reply for each flag; reusing one would leave the earlier flags set and sign
        // several captions at once.
        RecBuffer rec = realisticReply();
        rec[s.flag] = 1;
        const auto captions = liveCaptions(rec);
        const int target = indexOf(s.label);
        // Goes through all captions, not just the target, so a flag that also signs a neighbour,
        // or signs the wrong power, is caught.
        for (int i = 0; i < kLiveFieldCount; ++i) {
            SCOPED_TRACE(kLiveFields[i].label);
            EXPECT_EQ(captions[i], i == target ? QLatin1Char('-') + plain[i] : plain[i]);
        }
    }
}

// Complements the one-flag test: with all eight flags set together, each signed power gains
// exactly one minus, and the apparent powers and power factors keep their plain text.
TEST(LiveReadings, AllFlagsSetLeaveApparentPowersAndFactorsAlone) {
    const auto plain = liveCaptions(realisticReply());
    RecBuffer rec = realisticReply();
    for (const SignedLabel& s : kSignedLabels) rec[s.flag] = 1;
    const auto captions = liveCaptions(rec);
    for (const SignedLabel& s : kSignedLabels) {
        const int i = indexOf(s.label);
        EXPECT_EQ(captions[i], QLatin1Char('-') + plain[i]) << s.label;
    }
    for (const char* label : {"DataPOWERS1", "DataPOWERS2", "DataPOWERS3", "DataPOWERTS",
                              "DataPOWERPF1", "DataPOWERPF2", "DataPOWERPF3", "DataPOWERTPF"}) {
        const int i = indexOf(label);
        EXPECT_EQ(captions[i], plain[i]) << label;
    }
}

// The sign goes in front of whatever the field's own text is.
TEST(LiveReadings, SignPrefixesTheWholeText) {
    // The flag's minus is added without looking at the text. With ucNegative the field already
    // reads "-1.2345", so flag and unit code together give two minus signs, and an over-range
    // field becomes "- OL".
    const struct {
        std::uint32_t value;
        std::uint8_t unit;
        const char* expected;
    } rows[] = {
        {12345, ucNegative, "--1.2345"},
        {20'000'001, ucNone, "- OL"},
        {20'000'001, ucVolt, "- OL V"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.expected);
        RecBuffer rec = realisticReply();
        putField32(rec, keyP1, r.value, 4, r.unit);
        rec[offSignP1] = 1;
        EXPECT_EQ(liveCaptions(rec)[indexOf("DataPOWERP1")], r.expected);
    }
}

// Codes other than 1, 2 and 3 have no word, which leaves just the leading space as the caption.
TEST(LiveReadings, PhaseSequenceCaptions) {
    const struct {
        std::uint8_t code;
        const char* expected;
    } rows[] = {{1, " Positive"}, {2, " Inverse"}, {3, " Static"}, {0, " "}, {4, " "}, {255, " "}};
    const int voltage = indexOf("DatePhasedetect1");
    const int current = indexOf("DatePhasedetect2");
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.code));
        RecBuffer rec = realisticReply();
        rec[offVoltageSequence] = r.code;
        // The other sequence is held at Inverse while this one varies, and the roles are then
        // exchanged below. Captions taken from each other's byte would show in every row but the
        // one with code 2.
        rec[offCurrentSequence] = 2;
        auto captions = liveCaptions(rec);
        EXPECT_EQ(captions[voltage], r.expected);
        EXPECT_EQ(captions[current], " Inverse");
        rec[offVoltageSequence] = 2;
        rec[offCurrentSequence] = r.code;
        captions = liveCaptions(rec);
        EXPECT_EQ(captions[voltage], " Inverse");
        EXPECT_EQ(captions[current], r.expected);
    }
}

// A reply cut short after the phase angles: the rest of the buffer reads as zeros.
TEST(LiveReadings, ShortReplyShowsZeros) {
    const RecBuffer full = realisticReply();
    RecBuffer rec{};
    // Keys count from 1, so keyP1 - 1 is the index of the first byte of P1 and the copy stops just
    // before it. With a key of 64, rec[0] to rec[62] would be copied.
    std::copy(full.begin(), full.begin() + keyP1 - 1, rec.begin());
    const auto whole = liveCaptions(full);
    const auto captions = liveCaptions(rec);
    // Works as a dividing line because the voltages, currents and phase angles come before
    // DataPOWERP1 in kLiveFields and their bytes were copied, while the entries from there on read
    // zeros.
    const int firstMissing = indexOf("DataPOWERP1");
    for (int i = 0; i < kLiveFieldCount; ++i) {
        SCOPED_TRACE(kLiveFields[i].label);
        if (i < firstMissing) {
            EXPECT_EQ(captions[i], whole[i]);
            continue;
        }
        // Zero value, decimals and unit code give a bare 0 behind the leading spaces of the
        // field's width, and sequence code 0 has no word. A new LiveText kind needs its own case
        // here, or its captions go unchecked.
        switch (kLiveFields[i].text) {
            case LiveText::Field16:
                EXPECT_EQ(captions[i], "  0");
                break;
            case LiveText::Field32:
                EXPECT_EQ(captions[i], " 0");
                break;
            case LiveText::Sequence:
                EXPECT_EQ(captions[i], " ");
                break;
        }
    }
}

TEST(LiveReadings, WiringIsByte163) {
    // The code comes back as sent, even one without a meaning such as 42. The explicit
    // std::uint8_t gives the braced list the single element type that the range-for needs.
    for (std::uint8_t code : {std::uint8_t{wiring3L1N}, std::uint8_t{wiring3L}, std::uint8_t{42}}) {
        RecBuffer rec = realisticReply();
        rec[offWiring] = code;
        EXPECT_EQ(replyWiring(rec), code);
    }
}

}  // namespace
