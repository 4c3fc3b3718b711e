// SPDX-License-Identifier: GPL-3.0-or-later
#include "SiteReportItem.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QThread>
#include <QVBoxLayout>
#include <memory>

#include "FolderBox.h"
#include "export/DesktopOpen.h"
#include "export/WorkbookExport.h"
#include "report/ReportPdf.h"
#include "report/ReportTexts.h"

// Asks for live logs and report options, builds the report on a worker thread and saves it as a
// PDF beside the first log. SiteReportDialog collects the options and stays open while the nominal
// voltage is unusable. SiteReportItem owns the menu action; start() runs the questions, then the
// worker, and the rest follows in the handler of the worker's finished signal, back on the
// window's thread. lastOptions_ carries the accepted entries over to the next dialog, and worker_
// is set only while a report is under way.
SiteReportDialog::SiteReportDialog(const Report::ReportOptions& last, const QString& defaultTitle,
                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("SiteReportDialog"));
    setWindowTitle(tr("Site report"));
    auto field = [this](const char* name, const QString& text, const QString& placeholder) {
        auto* edit = new QLineEdit(text, this);
        edit->setObjectName(QLatin1String(name));
        edit->setPlaceholderText(placeholder);
        // Room for a title or an address without scrolling.
        edit->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
        return edit;
    };
    // The default title is only a placeholder, so a field left untouched yields an empty title in
    // options().
    title_ = field("ReportTitle", last.title, defaultTitle);
    nominal_ = field("ReportNominal",
                     last.nominalVoltage ? QString::number(*last.nominalVoltage) : QString(),
                     tr("230 in 3L-1N, 400 in 3L"));
    nominal_->setToolTip(
        tr("Phase to neutral in 3L-1N, line to line in 3L; empty for the "
           "wiring's usual voltage."));
    frequency_ = new QComboBox(this);
    frequency_->setObjectName(QStringLiteral("ReportFrequency"));
    // The number is stored as text because options() parses it with nominalFrequencyOption(), and
    // findData() below must compare like with like: 50.0 is rounded to 50 and looked up as "50".
    for (const int hz : Report::kNominalFrequencies)
        frequency_->addItem(tr("%1 Hz").arg(hz), QString::number(hz));
    frequency_->setCurrentIndex(
        frequency_->findData(QString::number(qRound(last.nominalFrequency))));
    site_ = field("ReportSite", last.site, tr("name or address, for the cover"));
    instrument_ = field("ReportInstrument", last.instrument, tr("model and serial number"));
    operator_ = field("ReportOperator", last.operatorName, tr("who measured"));
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("ReportProblem"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #b00000"));
    problem_->hide();

    auto* form = new QFormLayout;
    form->addRow(tr("&Title:"), title_);
    form->addRow(tr("&Nominal voltage (V):"), nominal_);
    form->addRow(tr("Nominal &frequency:"), frequency_);
    form->addRow(tr("&Site:"), site_);
    form->addRow(tr("&Instrument:"), instrument_);
    form->addRow(tr("&Measured by:"), operator_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes through the overridden accept(), which can refuse to close the dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &SiteReportDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SiteReportDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(problem_);
    layout->addWidget(buttons);
}

// Returns nothing only when a nominal voltage was typed and rejected; accept() relies on this to
// tell bad input from an empty field.
std::optional<Report::ReportOptions> SiteReportDialog::options() const {
    Report::ReportOptions options;
    // A field of blanks counts as empty and leaves the voltage unset, which stands for the
    // wiring's usual one.
    if (!nominal_->text().trimmed().isEmpty()) {
        options.nominalVoltage = Report::nominalVoltageOption(nominal_->text());
        if (!options.nominalVoltage) return std::nullopt;
    }
    // With no entry selected the data is empty, and 50 is used if that does not parse.
    options.nominalFrequency =
        Report::nominalFrequencyOption(frequency_->currentData().toString()).value_or(50);
    options.title = title_->text().trimmed();
    options.site = site_->text().trimmed();
    options.instrument = instrument_->text().trimmed();
    options.operatorName = operator_->text().trimmed();
    return options;
}

// Closes the dialog only if options() succeeds. Otherwise the message appears and the voltage is
// selected, so that typing replaces it.
void SiteReportDialog::accept() {
    if (options()) {
        QDialog::accept();
        return;
    }
    problem_->setText(tr("The nominal voltage is a number from %1 to %2 V, or empty for the "
                         "wiring's usual voltage.")
                          .arg(Report::kNominalVoltageMin)
                          .arg(Report::kNominalVoltageMax));
    problem_->show();
    nominal_->setFocus();
    nominal_->selectAll();
}

// Adds the action and fills in the function members that start() and its handler call for
// everything involving the user or the desktop: choosing logs, asking for options, opening the PDF
// and showing a message. Replacing one changes that step without touching the flow.
SiteReportItem::SiteReportItem(QMenu* menu, QAction* before, QWidget* window)
    : QObject(window), window_(window) {
    action_ = new QAction(QCoreApplication::translate("ReportText", ReportText::kMenuItem), this);
    action_->setObjectName(QStringLiteral("SiteReport"));
    action_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    action_->setToolTip(
        tr("An indicative EN 50160 assessment of live logs, with loads, energy and the wiring "
           "check, as a PDF."));
    menu->insertAction(before, action_);
    connect(action_, &QAction::triggered, this, &SiteReportItem::start);

    chooseLogs = [this] {
        return QFileDialog::getOpenFileNames(window_, tr("Site report: the live logs to read"),
                                             defaultExportFolder(), tr("Live logs (*.csv)"));
    };
    askOptions = [this](const QString& firstLog) -> std::optional<Report::ReportOptions> {
        SiteReportDialog dialog(lastOptions_, Report::titleFromLog(firstLog), window_);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        // Holds a value here, since accept() lets the dialog close as accepted only when options()
        // does.
        return dialog.options();
    };
    open = [](const QString& pdf) { return openWithDesktop(pdf, "application/pdf"); };
    tell = [this](const QString& text, const QString& folder) {
        showWithFolder(window_, text, folder, QStringLiteral("SiteReportBox"));
    };
}

SiteReportItem::~SiteReportItem() {
    // A report still being read is waited for: its thread must not outlive the window.
    if (worker_) {
        // worker_ is still set only if the finished handler has not run, so the thread object has
        // not been handed to deleteLater() and is deleted here.
        worker_->wait();
        delete worker_;
    }
}

// Only the last suffix is dropped: "plant.a.csv" gives "plant.a-report.pdf" in the same folder. If
// that name is taken, nextFreeName() supplies another, so an earlier report is kept.
QString SiteReportItem::pdfPathFor(const QString& log) {
    const QFileInfo info(log);
    const QString path =
        info.dir().filePath(info.completeBaseName() + QStringLiteral("-report.pdf"));
    return nameTaken(path) ? nextFreeName(path) : path;
}

void SiteReportItem::start() {
    const QStringList logs = chooseLogs();
    // An empty list means the file dialog was cancelled. Neither this return nor the next one
    // emits finished().
    if (logs.isEmpty()) return;
    const std::optional<Report::ReportOptions> options = askOptions(logs.front());
    if (!options) return;
    lastOptions_ = *options;
    // Disabled until the handler runs, so a second report cannot start and overwrite worker_.
    action_->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Shared by the thread and the handler, so it lives until both are done with it. No lock is
    // needed: the handler reads it only after the thread has finished writing.
    auto result = std::make_shared<Report::ReportResult>();
    worker_ = QThread::create(
        [logs, result, options = *options] { *result = Report::makeReport(logs, options); });
    // The PDF is drawn here, on the window's thread: its charts are items of a scene.
    connect(worker_, &QThread::finished, this, [this, logs, result] {
        // The thread object is deleted later, from the event loop, and not inside the handler of
        // its own signal. Clearing worker_ tells the destructor that there is nothing left to wait
        // for.
        worker_->deleteLater();
        worker_ = nullptr;
        QApplication::restoreOverrideCursor();
        action_->setEnabled(true);
        const QString folder = QFileInfo(logs.front()).absolutePath();
        // Without a report the error text is shown and finished() carries an empty path.
        if (!result->report) {
            tell(tr("No site report: %1.").arg(result->error), folder);
            emit finished({});
            return;
        }
        const SavedFile saved = Report::writePdf(*result->report, pdfPathFor(logs.front()));
        if (saved.path.isEmpty()) {
            tell(saved.error, folder);
        } else if (const bool opened = open(saved.path); !opened || !result->notes.isEmpty()) {
            // Reached when the PDF did not open or the report has notes; a PDF that opened without
            // notes brings up no box. Opened with two notes gives three lines; not opened and
            // without notes gives two.
            QStringList lines{
                tr("The site report is saved as %1.").arg(QDir::toNativeSeparators(saved.path))};
            if (!opened) lines << tr("No program to show PDF files could be started.");
            for (const QString& note : result->notes)
                lines << note[0].toUpper() + note.mid(1) + u'.';
            tell(lines.join(u'\n'), folder);
        }
        // The path is empty here if the PDF could not be written.
        emit finished(saved.path);
    });
    // Started only after the handler is connected, so even a very short run cannot finish
    // unnoticed.
    worker_->start();
}
