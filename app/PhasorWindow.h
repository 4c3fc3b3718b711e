// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The phasor diagram of the latest live reply with the wiring check beside it.

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "link/Link.h"
#include "meas/PhasorDiagram.h"
#include "meas/WiringCheck.h"

class QComboBox;
class QLabel;

// The arrows alone, drawn on a dark background in the panel's phase colours.
class PhasorDiagramView : public QWidget {
  public:
    explicit PhasorDiagramView(QWidget* parent = nullptr);
    void setArrows(std::vector<PhasorArrow> arrows);
    const std::vector<PhasorArrow>& arrows() const { return arrows_; }
    // Stale readings are drawn in grey.
    void setStale(bool stale);
    // Where each label is drawn, by arrow; none for a missing voltage.
    std::vector<QRectF> labelRects() const;
    // A finding's arrows stand out, and where each belongs is drawn beside it.
    void setMarks(FindingMarks marks);
    const FindingMarks& marks() const { return marks_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    std::vector<PhasorArrow> arrows_;
    FindingMarks marks_;
    bool stale_ = false;
};

class PhasorWindow : public QWidget {
    Q_OBJECT
  public:
    // `health` tells whether the instrument can be reached.
    explicit PhasorWindow(std::function<LinkHealth()> health, QWidget* parent = nullptr);

    // A reply the live panel shows, received at `at`.
    void liveReply(const NumericReply& reply, const QDateTime& at = QDateTime::currentDateTime());
    // Says the readings are stale when the link is down or silent, or no reply came for a
    // few seconds before `now` (the live poll stopped).
    void checkStale(const QDateTime& now = QDateTime::currentDateTime());

    QString findingsText() const;
    QString staleText() const;
    QString readingsText() const;
    PhasorDiagramView* diagram() const { return diagram_; }
    // The expected power factor the clamps are judged against; nothing: the currents' angle.
    void expectPowerFactor(const WiringExpectation& expect);
    QString unbalanceText() const;

    // The finding shown in the diagram: the one pointed at, else the one selected (clicked or
    // reached with Tab). A selection outlives the replies that say the same finding.
    void selectFinding(std::optional<int> index);
    void pointAtFinding(std::optional<int> index);
    std::optional<int> selectedFinding() const { return selected_; }
    const std::vector<QLabel*>& findingLabels() const { return findingLabels_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showCheck();
    void showFindings(const QString& head);
    void showMarks();

    PhasorDiagramView* diagram_;
    QComboBox* expectedPf_;
    QLabel* readings_;
    QLabel* findings_;  // what stands above the findings: none found, or as of when
    QWidget* findingList_;
    std::vector<QLabel*> findingLabels_;
    QLabel* findingHint_;
    WiringCheck check_;
    std::optional<int> selected_, pointed_;
    QLabel* unbalance_;
    QLabel* stale_;
    QLabel* assumption_;
    std::function<LinkHealth()> health_;
    QDateTime lastReply_;
    NumericReply reply_;
    WiringExpectation expect_;
};
