// SPDX-License-Identifier: GPL-3.0-or-later
#include "meas/Formatter.h"

#include <QtGlobal>
#include <string_view>

#include "meas/FieldText_p.h"

using namespace MeasFrame;

namespace {

constexpr std::uint32_t kVoltLimit = 600;
constexpr std::uint32_t kAmpLimit = 1050;
constexpr std::int32_t kPowerLimit = 20'000'000;
constexpr int kPowerLimitMaxDecimals = 4;

struct Decoration {
    std::u16string_view prefix;
    std::u16string_view suffix;
};

// Indexed by unit code; codes past ucHertz get no decoration at all.
constexpr Decoration kDecoration16[] = {
    {u"  ", u""},         // ucNone
    {u"  ", u" V"},       // ucVolt
    {u"  ", u" mA"},      // ucMilliAmp
    {u"  ", u" A"},       // ucAmp
    {u"  ", u" \u00B0"},  // ucDegree
    {u" -", u""},         // ucNegative
    {u"  ", u" Hz"},      // ucHertz
};
constexpr Decoration kDecoration32[] = {
    {u" ", u""},         // ucNone
    {u" ", u" V"},       // ucVolt
    {u" ", u" mA"},      // ucMilliAmp
    {u" ", u" A"},       // ucAmp
    {u" ", u" \u00B0"},  // ucDegree
    {u"-", u""},         // ucNegative
    {u" ", u" Hz"},      // ucHertz
};
constexpr std::u16string_view kOverRange = u"OL";

char16_t* put(char16_t* out, std::u16string_view text) {
    for (char16_t c : text) *out++ = c;
    return out;
}

// v with d decimals (d within the field's range), digits made from the right so that the
// fraction always has exactly d digits and the integer part at least one.
char16_t* putFixed(char16_t* out, std::uint32_t v, unsigned d) {
    char16_t digits[16];
    char16_t* end = digits + std::size(digits);
    char16_t* p = end;
    for (unsigned i = 0; i < d; ++i) {
        *--p = static_cast<char16_t>(u'0' + v % 10);
        v /= 10;
    }
    if (d > 0) *--p = u'.';
    do {
        *--p = static_cast<char16_t>(u'0' + v % 10);
        v /= 10;
    } while (v != 0);
    return put(out, std::u16string_view(p, end - p));
}

bool overRange16(std::uint8_t num, std::uint32_t v, std::uint8_t decimals, std::uint8_t unit) {
    if (num >= keyU1 && num <= keyU3) return v > kVoltLimit && decimals == 0 && unit == ucVolt;
    if (num >= keyI1 && num <= keyI3) return v > kAmpLimit && decimals == 0 && unit == ucAmp;
    // No bound for the neutral current (key 134): a test such as "over 3,000,000 A at three
    // decimals" could never trip on a 16-bit value, so none is made.
    return false;
}

bool overRange32(std::uint8_t num, std::uint32_t v, std::uint8_t decimals) {
    if (num < keyP1 || num > keyS3) return false;
    // The limit is tested on the bytes read as signed: from 0x80000000 up a value counts as
    // negative and never trips, although it is shown unsigned.
    return static_cast<std::int32_t>(v) > kPowerLimit && decimals <= kPowerLimitMaxDecimals;
}

}  // namespace

namespace FieldText {

namespace {

// Number, or "OL" in its place, inside the decoration of the unit code.
int writeDecorated(char16_t* out, const Decoration (&table)[7], const FieldNumber& field) {
    const Decoration deco = field.unit < std::size(table) ? table[field.unit] : Decoration{};
    char16_t* p = put(out, deco.prefix);
    if (field.overRange)
        p = put(p, kOverRange);
    else if (field.hasNumber)
        p = putFixed(p, field.value, field.decimals);
    p = put(p, deco.suffix);
    return static_cast<int>(p - out);
}

}  // namespace

FieldNumber readField16(const RecBuffer& RecData, std::uint8_t num) {
    Q_ASSERT(num >= 1 && num + 2 < static_cast<int>(RecData.size()));
    FieldNumber f;
    f.value = RecData[num - 1] * 256u + RecData[num];
    f.decimals = RecData[num + 1];
    f.unit = RecData[num + 2];
    f.overRange = overRange16(num, f.value, f.decimals, f.unit);
    f.hasNumber = !f.overRange && f.decimals <= kMaxDecimals16;
    return f;
}

FieldNumber readField32(const RecBuffer& RecData, std::uint8_t num) {
    Q_ASSERT(num >= 1 && num + 4 < static_cast<int>(RecData.size()));
    FieldNumber f;
    f.value = std::uint32_t{RecData[num - 1]} << 24 | std::uint32_t{RecData[num]} << 16 |
              std::uint32_t{RecData[num + 1]} << 8 | RecData[num + 2];
    f.decimals = RecData[num + 3];
    f.unit = RecData[num + 4];
    f.overRange = overRange32(num, f.value, f.decimals);
    f.hasNumber = !f.overRange && f.decimals <= kMaxDecimals32;
    return f;
}

int writeField16(char16_t* out, const RecBuffer& RecData, std::uint8_t num) {
    return writeDecorated(out, kDecoration16, readField16(RecData, num));
}

int writeField32(char16_t* out, const RecBuffer& RecData, std::uint8_t num) {
    return writeDecorated(out, kDecoration32, readField32(RecData, num));
}

int writeSignedField32(char16_t* out, const RecBuffer& RecData, std::uint8_t num, int signFlag) {
    int length = 0;
    if (RecData[signFlag] == 1) out[length++] = u'-';
    return length + writeField32(out + length, RecData, num);
}

}  // namespace FieldText

QString dispprocessDATA(const RecBuffer& RecData, std::uint8_t num) {
    char16_t text[FieldText::kMaxLength];
    return FieldText::toQString(text, FieldText::writeField16(text, RecData, num));
}

QString dispprocessDATA32(const RecBuffer& RecData, std::uint8_t num) {
    char16_t text[FieldText::kMaxLength];
    return FieldText::toQString(text, FieldText::writeField32(text, RecData, num));
}

QString signedPower(const RecBuffer& RecData, std::uint8_t num, int signFlag) {
    char16_t text[FieldText::kMaxLength];
    return FieldText::toQString(text, FieldText::writeSignedField32(text, RecData, num, signFlag));
}

QString PhaseSequence(std::int32_t DATA) {
    switch (DATA) {
        case seqPositive:
            return QStringLiteral("Positive");
        case seqInverse:
            return QStringLiteral("Inverse");
        case seqStatic:
            return QStringLiteral("Static");
        default:
            return QString();
    }
}
