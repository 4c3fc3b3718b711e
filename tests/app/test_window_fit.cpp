// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on a small screen or at a large scale factor (set for each run by its
// environment): it fits the screen, and the status bar and the message line stay in sight.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTest>

#include "app/TForm1.h"
#include "tests/support/FakeComm.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestClock.h"

namespace {

std::string text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

// `widget`'s visible part, on the screen.
QRect onScreen(const QWidget* widget) {
    QRect visible = widget->visibleRegion().boundingRect();
    return QRect(widget->mapToGlobal(visible.topLeft()), visible.size());
}

TEST(WindowFit, StatusBarAndMessageLineStayOnTheScreen) {
    FakeComm comm;
    TestClock clock;
    InstrumentSession session(comm);
    session.link.setClock(clock);
    TForm1 form(session);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    session.link.ComFindTimer();  // a long reason in the status bar
    const QRect screen = form.screen()->availableGeometry();
    SCOPED_TRACE(
        QStringLiteral("screen %1x%2").arg(screen.width()).arg(screen.height()).toStdString());

    EXPECT_TRUE(screen.contains(form.frameGeometry())) << text(form.frameGeometry());
    const QRect status = onScreen(form.statusBar());
    EXPECT_EQ(status.height(), form.statusBar()->height()) << "the whole status bar shows";
    EXPECT_TRUE(screen.contains(status)) << text(status);

    form.findChild<QAbstractButton*>("Button5")->click();  // the records view
    auto* message = form.findChild<QLineEdit*>("Edit7");
    const QRect line = onScreen(message);
    EXPECT_EQ(line.height(), message->height()) << "the message line shows its whole height";
    EXPECT_EQ(line.left(), message->mapToGlobal(QPoint(0, 0)).x()) << "and where its text starts";
    EXPECT_TRUE(screen.contains(line)) << text(line);
    EXPECT_TRUE(screen.contains(form.frameGeometry())) << text(form.frameGeometry());
}

// Each reason the port gives is read whole: its advice is never cut, however narrow the bar;
// a long device path is shortened in the middle instead, and the tooltip holds it all.
TEST(WindowFit, StatusBarShowsEachReasonsAdviceWhole) {
    const QString byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    const struct {
        const char* kind;
        QString openError;  // as the port tells it; empty: the port opens and stays silent
        QString advice;
    } cases[] = {
        {"permission",
         "permission denied on " + byId +
             ": add your user to the dialout group (sudo usermod "
             "-aG dialout $USER) and log in again",
         "add your user to the dialout group (sudo usermod -aG dialout $USER) and log in again"},
        {"busy",
         byId + " is busy: another program is using it or holds its lock; close that program "
                "and try again",
         "another program is using it or holds its lock; close that program and try again"},
        {"silent", "", "check the cable and that the instrument is on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        FakeComm comm;
        comm.openError = c.openError;
        comm.devicePresent = c.openError.isEmpty();
        TestClock clock;
        InstrumentSession session(comm);
        session.link.setClock(clock);
        TForm1 form(session);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.findChild<QAbstractButton*>("RadioButton1")->click();  // no first-start hint
        session.link.ComFindTimer();
        QApplication::processEvents();

        auto* port = form.findChild<QLabel*>("PortStatus");
        EXPECT_TRUE(port->text().endsWith(c.advice)) << port->text().toStdString();
        EXPECT_EQ(port->toolTip(),
                  c.openError.isEmpty() ? "no answer on /dev/fake: " + c.advice : c.openError);
        // All its lines drawn, all of it on the screen.
        const QRect room = port->contentsRect();
        const QRect needed = port->fontMetrics().boundingRect(
            room, port->alignment() | (port->wordWrap() ? Qt::TextWordWrap : 0), port->text());
        EXPECT_LE(needed.width(), room.width());
        EXPECT_LE(needed.height(), room.height());
        EXPECT_EQ(port->visibleRegion().boundingRect(), port->rect());
        EXPECT_TRUE(form.screen()->availableGeometry().contains(onScreen(port)))
            << text(onScreen(port));
        // Labels with nothing to say take no room from it.
        for (const char* empty : {"LogStatus", "ReadStatus"})
            EXPECT_FALSE(form.findChild<QLabel*>(empty)->isVisible()) << empty;
        EXPECT_GE(port->width(), form.statusBar()->width() * 3 / 4);
    }
}

}  // namespace
