// SPDX-License-Identifier: GPL-3.0-or-later
#include "meas/LiveReadings.h"

#include "meas/FieldText_p.h"
#include "meas/Formatter.h"

namespace {

// Made once; each caption then shares the text instead of building it.
const QString& sequenceCaption(std::uint8_t code) {
    static const std::array<QString, 4> captions = [] {
        std::array<QString, 4> made;
        for (int c = 0; c < 4; ++c) made[c] = QLatin1Char(' ') + PhaseSequence(c);
        return made;
    }();
    return captions[code < captions.size() ? code : 0];
}

}  // namespace

std::array<QString, kLiveFieldCount> liveCaptions(const RecBuffer& RecData) {
    std::array<QString, kLiveFieldCount> captions;
    char16_t text[FieldText::kMaxLength];
    for (std::size_t i = 0; i < kLiveFields.size(); ++i) {
        const LiveField& field = kLiveFields[i];
        int length = 0;
        switch (field.text) {
            case LiveText::Sequence:
                captions[i] = sequenceCaption(RecData[field.key]);
                continue;
            case LiveText::Field16:
                length = FieldText::writeField16(text, RecData, field.key);
                break;
            case LiveText::Field32:
                length = field.signFlag >= 0 ? FieldText::writeSignedField32(
                                                   text, RecData, field.key, field.signFlag)
                                             : FieldText::writeField32(text, RecData, field.key);
                break;
        }
        captions[i] = FieldText::toQString(text, length);
    }
    return captions;
}

std::uint8_t replyWiring(const RecBuffer& RecData) {
    return RecData[MeasFrame::offWiring];
}
