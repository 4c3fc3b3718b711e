// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandHints.h"

CommandHints commandHints(const ProgramState& st) {
    CommandHints hints;
    if (st.OnlineMode != 0) {
        hints.read = QStringLiteral(
            "Read downloads the stored records in the records view: "
            "press Data first.");
        hints.clear = QStringLiteral(
            "Clear empties the records grid in the records view: "
            "press Data first.");
    } else if (st.Connected != 1) {
        hints.read = QStringLiteral(
            "Read needs the instrument, which has not been found yet: connect it and wait for "
            "\"Connected\".");
    }
    if (st.PollStep == psIdle)
        hints.wiring = QStringLiteral("Live readings start once a wiring is chosen: 3L-1N or 3L.");
    return hints;
}
