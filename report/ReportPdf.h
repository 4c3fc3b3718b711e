// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The site report as an A4 PDF, vector throughout: a cover, the EN 50160 table, a chart per
// quantity over the period, the voltages' histogram, the statistics with the energy, and the
// wiring findings. Every footer carries the page number and the disclaimer. Its charts are
// Qt Charts items, which need a QApplication.

#include <QIODevice>
#include <QString>

#include "export/NewFile.h"
#include "report/SiteReport.h"

namespace Report {

// A new file, never over an existing one (NewFile.h); `path` empty on failure.
SavedFile writePdf(const SiteReport& report, const QString& path);
// The same PDF into `out` (standard output, a buffer); false when it could not be made.
bool renderPdf(const SiteReport& report, QIODevice& out);

}  // namespace Report
