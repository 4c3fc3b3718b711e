// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An information box that tells where a file went, with a button that opens its folder.

#include <QString>

class QWidget;

void showWithFolder(QWidget* parent, const QString& text, const QString& folder,
                    const QString& objectName = {});
