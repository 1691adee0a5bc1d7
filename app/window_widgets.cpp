/*
 * Small building blocks for the window. ElidedLabel keeps the full text and, on each setFullText
 * and resize, shows a middle-elided copy that fits its width. Its size hint asks for the full
 * width, but its horizontal policy lets the layout give it less. The free functions convert dialog
 * units to pixels, keep a window on its screen, centre an icon, and give a widget tooltip colours.
 */
#include "window_widgets.h"

#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace kavro::gui {

ElidedLabel::ElidedLabel(const QString& objectName) {
    setObjectName(objectName);
    // The layout may give the label any width but only one line's height.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text, const QString& toolTip) {
    full_ = text;
    // An empty toolTip argument means the tooltip is the full text.
    setToolTip(toolTip.isEmpty() ? text : toolTip);
    elide();
    // The size hint depends on the full text, so the layout is told to ask for it again.
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(full_) + margins.left() + margins.right(),
            QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    // The label can shrink down to four 'M' widths.
    return {fontMetrics().horizontalAdvance(QStringLiteral("MMMM")),
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    // Text is fitted to the contents rectangle, so the label's margins reduce the room it has.
    setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, contentsRect().width()));
}

QPushButton* plainButton(const QString& text, const QString& objectName) {
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    // Without auto-default, a QDialog does not press this button when Enter is hit.
    button->setAutoDefault(false);
    return button;
}

QFont dialogFont() { return QFont(QStringLiteral("MS Shell Dlg 2"), 8); }

// A horizontal unit is a quarter of the font's average character width, measured over the
// Latin letters as Windows measures it, a vertical unit an eighth of its character height.
QSize fromDialogUnits(QSize units, const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // letters / 26 is twice the average width of one letter; adding 1 and halving rounds it. For
    // example, 312 pixels gives 12, then 6; a margin of 7 units becomes lround(7 × 6 / 4) = 11
    // pixels.
    const int baseX = (letters / 26 + 1) / 2;
    return {static_cast<int>(std::lround(units.width() * baseX / 4.0)),
            static_cast<int>(std::lround(units.height() * metrics.height() / 8.0))};
}

void fitOnScreen(QWidget& window) {
    const QRect room = window.screen()->availableGeometry();
    // The frame's extra size is subtracted, so the whole frame, not just the client area, fits the
    // room.
    const QSize frame = window.frameGeometry().size() - window.size();
    const QSize fitting = window.size().boundedTo(room.size() - frame);
    if (fitting != window.size()) window.resize(fitting);
    QRect place = window.frameGeometry();
    // For example, in a room 1920 pixels wide starting at 0, a frame 800 wide at left 1500 is
    // moved back to 1120.
    place.moveLeft(std::clamp(place.left(), room.left(), room.right() - place.width() + 1));
    place.moveTop(std::clamp(place.top(), room.top(), room.bottom() - place.height() + 1));
    if (place.topLeft() != window.frameGeometry().topLeft()) window.move(place.topLeft());
}

void paintIconCentred(QWidget& widget, const QRect& area, const QIcon& icon) {
    const int size = widget.style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, &widget);
    // The leftover space is halved with rounding up: an area 49 pixels wide with a 32-pixel icon
    // starts 9 pixels in.
    const QPoint origin(area.left() + (area.width() - size + 1) / 2,
                        area.top() + (area.height() - size + 1) / 2);
    QPainter painter(&widget);
    painter.drawPixmap(QRect(origin, QSize(size, size)), icon.pixmap(size));
}

void useHintColours(QWidget& band) {
    // The band's own palette holds the colours set before, and the widgets between it and its
    // window take a changed palette only after the window: the window's has the present ones.
    QPalette palette = band.window()->palette();
    // The tooltip base and text colours become the band's background and text colours. With
    // auto-fill, that background is actually painted.
    palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
    band.setAutoFillBackground(true);
    band.setPalette(palette);
}

}  // namespace kavro::gui
