// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Captions of the 41 value labels of the live readings panel, made from one reply.
// The window and the command line both show these texts.

#include <QString>
#include <array>
#include <cstdint>

#include "protocol/MeasFrame.h"

enum class LiveText : std::uint8_t {
    Field16,   // dispprocessDATA(key)
    Field32,   // dispprocessDATA32(key), "-" in front when the sign flag byte is 1
    Sequence,  // " " and the word for the code byte at offset `key`
};

struct LiveField {
    const char* label;
    LiveText text;
    std::uint8_t key;
    std::int16_t signFlag;  // offset of the sign flag, -1 for none
};

constexpr int kLiveFieldCount = 41;

// In the order the labels are written. The sign flags lie in the frame as
// P1, P2, P3, PT, Q1, Q2, Q3, QT, which is not this order.
inline constexpr std::array<LiveField, kLiveFieldCount> kLiveFields{{
    {"DataU1", LiveText::Field16, MeasFrame::keyU1, -1},
    {"DataU2", LiveText::Field16, MeasFrame::keyU2, -1},
    {"DataU3", LiveText::Field16, MeasFrame::keyU3, -1},
    {"DataI1", LiveText::Field16, MeasFrame::keyI1, -1},
    {"DataI2", LiveText::Field16, MeasFrame::keyI2, -1},
    {"DataI3", LiveText::Field16, MeasFrame::keyI3, -1},
    {"DataPhase1", LiveText::Field16, MeasFrame::keyAngleU1U2, -1},
    {"DataPhase2", LiveText::Field16, MeasFrame::keyAngleU2U3, -1},
    {"DataPhase3", LiveText::Field16, MeasFrame::keyAngleU3U1, -1},
    {"DataPhase4", LiveText::Field16, MeasFrame::keyAngleI1I2, -1},
    {"DataPhase5", LiveText::Field16, MeasFrame::keyAngleI2I3, -1},
    {"DataPhase6", LiveText::Field16, MeasFrame::keyAngleI3I1, -1},
    {"DataPhase7", LiveText::Field16, MeasFrame::keyAngleU1I1, -1},
    {"DataPhase8", LiveText::Field16, MeasFrame::keyAngleU2I2, -1},
    {"DataPhase9", LiveText::Field16, MeasFrame::keyAngleU3I3, -1},
    {"DataPOWERP1", LiveText::Field32, MeasFrame::keyP1, MeasFrame::offSignP1},
    {"DataPOWERP2", LiveText::Field32, MeasFrame::keyP2, MeasFrame::offSignP2},
    {"DataPOWERP3", LiveText::Field32, MeasFrame::keyP3, MeasFrame::offSignP3},
    {"DataPOWERQ1", LiveText::Field32, MeasFrame::keyQ1, MeasFrame::offSignQ1},
    {"DataPOWERQ2", LiveText::Field32, MeasFrame::keyQ2, MeasFrame::offSignQ2},
    {"DataPOWERQ3", LiveText::Field32, MeasFrame::keyQ3, MeasFrame::offSignQ3},
    {"DataPOWERS1", LiveText::Field32, MeasFrame::keyS1, -1},
    {"DataPOWERS2", LiveText::Field32, MeasFrame::keyS2, -1},
    {"DataPOWERS3", LiveText::Field32, MeasFrame::keyS3, -1},
    {"DataPOWERTP", LiveText::Field32, MeasFrame::keyPT, MeasFrame::offSignPT},
    {"DataPOWERTQ", LiveText::Field32, MeasFrame::keyQT, MeasFrame::offSignQT},
    {"DataPOWERTS", LiveText::Field32, MeasFrame::keyST, -1},
    {"DataPOWERPF1", LiveText::Field16, MeasFrame::keyPF1, -1},
    {"DataPOWERPF2", LiveText::Field16, MeasFrame::keyPF2, -1},
    {"DataPOWERPF3", LiveText::Field16, MeasFrame::keyPF3, -1},
    {"DataPOWERTPF", LiveText::Field16, MeasFrame::keyPFT, -1},
    {"DataFreq", LiveText::Field16, MeasFrame::keyFreq, -1},
    {"DataIn", LiveText::Field16, MeasFrame::keyIn, -1},
    {"DataVectorPhase1", LiveText::Field16, MeasFrame::keyPhasorU1, -1},
    {"DataVectorPhase2", LiveText::Field16, MeasFrame::keyPhasorU2, -1},
    {"DataVectorPhase3", LiveText::Field16, MeasFrame::keyPhasorU3, -1},
    {"DataVectorPhase4", LiveText::Field16, MeasFrame::keyPhasorI1, -1},
    {"DataVectorPhase5", LiveText::Field16, MeasFrame::keyPhasorI2, -1},
    {"DataVectorPhase6", LiveText::Field16, MeasFrame::keyPhasorI3, -1},
    {"DatePhasedetect1", LiveText::Sequence, MeasFrame::offVoltageSequence, -1},
    {"DatePhasedetect2", LiveText::Sequence, MeasFrame::offCurrentSequence, -1},
}};

// Captions in the order of kLiveFields.
std::array<QString, kLiveFieldCount> liveCaptions(const RecBuffer& RecData);

// Wiring code the reply was measured in (byte 163); becomes RecordWiring.
std::uint8_t replyWiring(const RecBuffer& RecData);
