// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusLabel.h"

#include <QEvent>
#include <QRegularExpression>
#include <climits>
#include <vector>

namespace {

// A device path, a file path or a port URL: from a "/" or "scheme://" that starts a word up to
// a space, a separator, or a colon that ends a clause ("…/ttyUSB0: check the cable").
const QRegularExpression kPath(
    QStringLiteral(R"((?<![\w/.])(?:[A-Za-z][A-Za-z0-9+.-]*://|/)[^\s,;，；：（）()]+?)"
                   R"((?=[:.]?(?:\s|$)|[,;，；：（）()]))"));

// What a shortened path keeps of its start and end, at least.
constexpr int kKeptEachEnd = 6;

}  // namespace

StatusLabel::StatusLabel(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    // The status bar gives the labels the room its buttons leave; the text then wraps.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    hide();
}

QSize StatusLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()), minimumSizeHint().height()};
}

QSize StatusLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {0, std::max(height_, fontMetrics().height()) + margins.top() + margins.bottom()};
}

void StatusLabel::say(const QString& text) {
    if (text == said_) return;
    said_ = text;
    setToolTip(text);
    setVisible(!text.isEmpty());
    fit();
}

QString StatusLabel::shortened(const QString& text, const QFontMetrics& metrics, int width) {
    int over = metrics.horizontalAdvance(text) - width;
    if (over <= 0) return text;
    struct Path {
        qsizetype at, length;
    };
    std::vector<Path> paths;
    for (auto it = kPath.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        paths.push_back({m.capturedStart(), m.capturedLength()});
    }
    if (paths.empty()) return text;
    // Each path gives up its share of the excess, as far as it can.
    QString shown = text;
    qsizetype shift = 0;
    const int share = static_cast<int>((over + paths.size() - 1) / paths.size());
    for (const Path& p : paths) {
        const QString path = text.mid(p.at, p.length);
        const int wide = metrics.horizontalAdvance(path);
        const int least = metrics.horizontalAdvance(path.left(kKeptEachEnd) + QChar(0x2026) +
                                                    path.right(kKeptEachEnd));
        const QString elided =
            metrics.elidedText(path, Qt::ElideMiddle, std::max(least, wide - share));
        shown.replace(p.at + shift, p.length, elided);
        shift += elided.size() - p.length;
    }
    return shown;
}

void StatusLabel::fit() {
    const int room = contentsRect().width();
    setText(room > 0 ? shortened(said_, fontMetrics(), room) : said_);
    // A second line where the text needs it: the status bar grows for it.
    const int lines =
        room > 0
            ? fontMetrics().boundingRect(0, 0, room, INT_MAX, Qt::TextWordWrap, text()).height()
            : fontMetrics().height();
    if (lines != height_) {
        height_ = lines;
        updateGeometry();
    }
}

void StatusLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void StatusLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) fit();
}
