// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on a small screen or at a large scale factor (set for each run by its
// environment): it fits the screen, and the status bar and the message line stay in sight.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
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

}  // namespace
