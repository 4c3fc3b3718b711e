// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A text of the status bar that is read whole: where the width runs short the paths and file
// names in it are shortened in the middle, and where that is not enough the text takes a
// second line, so a reason's advice is never cut. The tooltip holds the text as given.

#include <QLabel>

class StatusLabel : public QLabel {
    Q_OBJECT
  public:
    explicit StatusLabel(QWidget* parent = nullptr);

    // Shows `text`, hidden while it is empty so that it takes no room.
    void say(const QString& text);
    const QString& said() const { return said_; }

    // `text` with each path in it shortened in the middle until it fits `width` with `metrics`,
    // or as far as a path keeps a few characters at each end.
    static QString shortened(const QString& text, const QFontMetrics& metrics, int width);

    // As tall as the lines the text takes at the width the bar gives; the status bar grows to
    // the tallest of its labels. Not height-for-width: the bar would then ask at any width.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void fit();

    QString said_;
    int height_ = 0;
};
