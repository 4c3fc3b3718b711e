#pragma once

// What every command of korvane-cli runs: the link, the window's logic without
// the window, the records grid and the download, driven by the event loop.

#include <QCoreApplication>
#include <QStringList>
#include <functional>
#include <optional>

#include "app/FormLogic.h"
#include "link/SerialComm.h"
#include "records/RecordDownload.h"

class Session {
  public:
    Session(QCoreApplication& app, const QStringList& ports);

    // Runs `ready` once, just after the instrument has been found.
    void whenConnected(std::function<void()> ready) { ready_ = std::move(ready); }
    // Called after the link's texts changed (after the connection check).
    std::function<void()> textsChanged;
    // Called when the link's health changed, with what it was before.
    std::function<void(LinkHealth was)> healthChanged;

    // Runs the event loop until a command calls finish() or nothing moved for
    // `timeoutSeconds`; restart the clock with keepAlive(). `stalled` says why.
    int run(int timeoutSeconds, std::function<QString()> stalled);
    void keepAlive();
    void finish(int exitCode) { app_.exit(exitCode); }

    QCoreApplication& app_;
    SerialComm comm;
    Link link{comm};
    FormLogic form{link};
    RecordGridModel grid{link.st};
    RecordDownload download{link, grid};

  private:
    QTimer* silence_ = nullptr;
    std::function<void()> ready_;
    LinkHealth health_ = LinkHealth::Searching;
};

// Tells on stderr when the instrument is lost, silent, or answers again.
void reportHealth(const Link& link, LinkHealth was);

// The wiring named "3L-1N" or "3L", as the radio buttons say it.
std::optional<MeasFrame::WiringCode> wiringNamed(const QString& name);
// Chooses it as a click on its radio button does.
void chooseWiring(FormLogic& form, MeasFrame::WiringCode wiring);
