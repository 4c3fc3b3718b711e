// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a test's own process writes on stderr while the capture lives (the agent logs there).

#include <unistd.h>

#include <QFile>
#include <QString>
#include <QTemporaryFile>
#include <cstdio>

class LogCapture {
  public:
    LogCapture() {
        std::fflush(stderr);
        saved_ = ::dup(2);
        file_.open();
        ::dup2(file_.handle(), 2);
    }
    ~LogCapture() {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    QString text() {
        std::fflush(stderr);
        QFile read(file_.fileName());
        read.open(QIODevice::ReadOnly);
        return QString::fromUtf8(read.readAll());
    }

  private:
    int saved_ = -1;
    QTemporaryFile file_;
};
