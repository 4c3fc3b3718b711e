// SPDX-License-Identifier: GPL-3.0-or-later
#include "SiteReportItem.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QThread>
#include <memory>

#include "FolderBox.h"
#include "export/DesktopOpen.h"
#include "export/WorkbookExport.h"
#include "report/ReportPdf.h"
#include "report/ReportTexts.h"

SiteReportItem::SiteReportItem(QMenu* menu, QAction* before, QWidget* window)
    : QObject(window), window_(window) {
    action_ = new QAction(QString::fromUtf8(ReportText::kMenuItem), this);
    action_->setObjectName(QStringLiteral("SiteReport"));
    action_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    action_->setToolTip(
        QStringLiteral("An indicative EN 50160 assessment of live logs, with loads, energy and "
                       "the wiring check, as a PDF."));
    menu->insertAction(before, action_);
    connect(action_, &QAction::triggered, this, &SiteReportItem::start);

    chooseLogs = [this] {
        return QFileDialog::getOpenFileNames(window_, action_->text(), defaultExportFolder(),
                                             QStringLiteral("Live logs (*.csv)"));
    };
    open = [](const QString& pdf) { return openWithDesktop(pdf, "application/pdf"); };
    tell = [this](const QString& text, const QString& folder) {
        showWithFolder(window_, text, folder, QStringLiteral("SiteReportBox"));
    };
}

SiteReportItem::~SiteReportItem() {
    // A report still being read is waited for: its thread must not outlive the window.
    if (worker_) {
        worker_->wait();
        delete worker_;
    }
}

QString SiteReportItem::pdfPathFor(const QString& log) {
    const QFileInfo info(log);
    const QString path =
        info.dir().filePath(info.completeBaseName() + QStringLiteral("-report.pdf"));
    return nameTaken(path) ? nextFreeName(path) : path;
}

void SiteReportItem::start() {
    const QStringList logs = chooseLogs();
    if (logs.isEmpty()) return;
    action_->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    auto result = std::make_shared<Report::ReportResult>();
    worker_ = QThread::create([logs, result] { *result = Report::makeReport(logs, {}); });
    // The PDF is drawn here, on the window's thread: its charts are items of a scene.
    connect(worker_, &QThread::finished, this, [this, logs, result] {
        worker_->deleteLater();
        worker_ = nullptr;
        QApplication::restoreOverrideCursor();
        action_->setEnabled(true);
        const QString folder = QFileInfo(logs.front()).absolutePath();
        if (!result->report) {
            tell(QStringLiteral("No site report: %1.").arg(result->error), folder);
            emit finished({});
            return;
        }
        const SavedFile saved = Report::writePdf(*result->report, pdfPathFor(logs.front()));
        if (saved.path.isEmpty()) {
            tell(saved.error, folder);
        } else if (const bool opened = open(saved.path); !opened || !result->notes.isEmpty()) {
            QStringList lines{QStringLiteral("The site report is saved as %1.")
                                  .arg(QDir::toNativeSeparators(saved.path))};
            if (!opened) lines << QStringLiteral("No program to show PDF files could be started.");
            for (const QString& note : result->notes)
                lines << note[0].toUpper() + note.mid(1) + u'.';
            tell(lines.join(u'\n'), folder);
        }
        emit finished(saved.path);
    });
    worker_->start();
}
