// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A frame drawn around the control that has the keyboard focus inside `area`: the styles' own
// focus marks are faint on the design's coloured controls.

#include <QPointer>
#include <QWidget>

class FocusRing : public QWidget {
    Q_OBJECT
  public:
    explicit FocusRing(QWidget* area);

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void focusMoved(QWidget* now);
    void follow();

    QWidget* area_;
    QPointer<QWidget> framed_;
};
