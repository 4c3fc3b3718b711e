// SPDX-License-Identifier: GPL-3.0-or-later
// File names are bytes: each one comes back byte for byte, UTF-8 or not.

#include <gtest/gtest.h>

#include "export/FileNameCodec.h"
#include "tests/support/QtPrinters.h"

namespace {

TEST(FileName, EveryByteComesBack) {
    const QByteArray names[] = {
        "plain.csv",
        "Data1.xlsx",
        "\xc3\xa9t\xc3\xa9 \xe5\xae\x8b.csv",  // valid UTF-8
        "\xff\xfe.csv",                        // not UTF-8 at all
        "half \xc3.csv",                       // a sequence cut short
        "\xed\xa0\x80.csv",                    // an encoded surrogate
        "\xc0\xaf.csv",                        // an overlong slash
        "\xf0\x9f\x93\x88 chart.xlsx",         // beyond the basic plane
    };
    for (const QByteArray& name : names) {
        EXPECT_EQ(FileName::encode(FileName::decode(name)), name) << name.toHex().constData();
        if (QString::fromUtf8(name).toUtf8() == name)
            EXPECT_EQ(FileName::decode(name), QString::fromUtf8(name)) << "UTF-8 reads as such";
    }
}

}  // namespace
