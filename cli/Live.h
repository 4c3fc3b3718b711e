#pragma once

// korvane-cli live: finds the instrument, chooses the wiring through the form
// logic and prints the 41 live readings of every reply.

#include <QStringList>

class QCommandLineParser;
class QCoreApplication;

int live(QCoreApplication& app, const QCommandLineParser& parser, int timeoutSeconds);

// True when the form logic changed these controls for a live reply.
bool isLiveReply(const QStringList& changedControls);
