// SPDX-License-Identifier: GPL-3.0-or-later
#include "LiveLogItem.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

#include "FolderBox.h"
#include "export/WorkbookExport.h"

namespace {

// Runs a checkable menu action that writes each live reply to a CSV file as a row. Checking it
// reaches toggled(), which asks for a path and opens the log; liveReply() then adds rows until the
// item is unchecked or a write fails, and both endings go through stop(). Whether a reply is
// written depends on the log being open, not on the check mark.
const char* const kIdleTip =
    QT_TRANSLATE_NOOP("LiveLogItem", "Write every live reply as a row of a new CSV file.");

}  // namespace

LiveLogItem::LiveLogItem(QMenu* menu, QAction* before, QWidget* window)
    : QObject(window), window_(window) {
    action_ = new QAction(tr("Log live readings\u2026"), this);
    action_->setObjectName(QStringLiteral("LogLiveReadings"));
    action_->setCheckable(true);
    action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    action_->setToolTip(tr(kIdleTip));
    menu->setToolTipsVisible(true);
    menu->insertAction(before, action_);
    connect(action_, &QAction::toggled, this, &LiveLogItem::toggled);

    choosePath = [this](const QString& proposed) {
        // The dialog takes the name of an existing file without asking, so what happens to that
        // file is decided by log_.open().
        return QFileDialog::getSaveFileName(window_, tr("Log live readings"), proposed,
                                            tr("CSV files (*.csv)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    tell = [this](const QString& text, const QString& folder) {
        showWithFolder(window_, text, folder);
    };
}

QString LiveLogItem::defaultPath(const QDateTime& now) {
    return stampedExportPath(QStringLiteral("Live"), QStringLiteral(".csv"), now);
}

void LiveLogItem::toggled(bool on) {
    if (!on) {
        if (log_.isOpen()) stop({});
        return;
    }
    const QString proposed = defaultPath(QDateTime::currentDateTime());
    // The folder is made before the dialog opens, so that the proposed path exists to start in; it
    // stays even if the operator cancels.
    QDir().mkpath(QFileInfo(proposed).absolutePath());
    const QString path = choosePath(proposed);
    const QString error = path.isEmpty() ? QString() : log_.open(path);
    if (path.isEmpty() || !error.isEmpty()) {
        // Signals are held so that taking the check mark back does not call toggled() again. A
        // cancelled dialog ends silently; only a failed open is told.
        const QSignalBlocker quiet(action_);
        action_->setChecked(false);
        if (!error.isEmpty()) tell(error, QFileInfo(path).absolutePath());
        return;
    }
    rows_ = 0;
    action_->setToolTip(
        tr("Logging to %1; choose again to stop.").arg(QDir::toNativeSeparators(log_.path())));
    emit changed();
}

void LiveLogItem::liveReply(const NumericReply& reply, const QDateTime& at) {
    if (!log_.isOpen()) return;
    const QString error = log_.write(at, reply);
    if (error.isEmpty()) {
        ++rows_;
        emit changed();
        return;
    }
    // Told after the reply has been handled: a message box here would run the event loop
    // inside the receive event.
    QTimer::singleShot(0, this, [this, error] { stop(error); });
}

void LiveLogItem::stop(const QString& why) {
    // Copied before close(), so the message does not depend on what the log keeps afterwards.
    const QString path = log_.path();
    log_.close();
    {
        const QSignalBlocker quiet(action_);
        action_->setChecked(false);
    }
    action_->setToolTip(tr(kIdleTip));
    emit changed();
    // rows_ picks the plural form and counts only successful writes, so a row that failed is not
    // included.
    const QString done = tr("%1 holds %n rows of live readings.", nullptr, rows_)
                             .arg(QDir::toNativeSeparators(path));
    tell(why.isEmpty() ? done : why + '\n' + done, QFileInfo(path).absolutePath());
}
