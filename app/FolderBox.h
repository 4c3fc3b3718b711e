// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An information box that tells where a file went, with a button that opens its folder.
// Where no file manager can be started, the box says so and shows the folder's path to copy.

#include <QString>
#include <functional>

class QWidget;

void showWithFolder(QWidget* parent, const QString& text, const QString& folder,
                    const QString& objectName = {});

// Opens a folder in the desktop's file manager; false when none could be started.
// Tests replace it.
extern std::function<bool(const QString& folder)> openFolder;
