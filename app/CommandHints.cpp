// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandHints.h"

#include <QCoreApplication>

namespace {

// Derives the tooltip texts from the program state alone, leaving a text empty where no hint
// applies. A nonzero OnlineMode takes precedence over a missing connection, so the two Read hints
// exclude each other, while the wiring hint depends on PollStep and can accompany either.
struct CommandHintsText {
    Q_DECLARE_TR_FUNCTIONS(CommandHints)
};

}  // namespace

CommandHints commandHints(const ProgramState& st) {
    CommandHints hints;
    if (st.OnlineMode != 0) {
        hints.read = CommandHintsText::tr(
            "Read downloads the stored records in the records view: "
            "press Data first.");
        hints.clear = CommandHintsText::tr(
            "Clear empties the records grid in the records view: "
            "press Data first.");
    } else if (st.Connected != 1) {
        hints.read = CommandHintsText::tr(
            "Read needs the instrument, which has not been found yet: connect it and wait for "
            "\"Connected\".");
    }
    if (st.PollStep == psIdle)
        hints.wiring =
            CommandHintsText::tr("Live readings start once a wiring is chosen: 3L-1N or 3L.");
    return hints;
}
