// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The site report as JSON and its 10-minute values as CSV, for other programs.

#include <QByteArray>

#include "report/SiteReport.h"

namespace Report {

QByteArray toJson(const SiteReport& report);
// One row per 10-minute interval of the period, valid or not; an invalid interval's values
// stay empty, never filled in.
QByteArray intervalsCsv(const SiteReport& report);

}  // namespace Report
