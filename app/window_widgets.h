// Small widgets and measures that the main window is built from.
#pragma once

#include <QFont>
#include <QLabel>
#include <QSize>
#include <QString>

class QIcon;
class QPushButton;
class QRect;
class QWidget;

namespace kavro::gui {

// A one-line label that never widens its window: a text longer than its room is shortened in
// the middle with an ellipsis, and the whole text is in the tooltip.
class ElidedLabel : public QLabel {
  public:
    explicit ElidedLabel(const QString& objectName);

    // `toolTip` empty: the whole text.
    void setFullText(const QString& text, const QString& toolTip = {});
    const QString& fullText() const { return full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void elide();

    QString full_;
};

// A button that Enter never presses: Enter belongs to the control with the focus.
QPushButton* plainButton(const QString& text, const QString& objectName);

// The window's 8-point dialog font; where "MS Shell Dlg 2" is unknown, the font system puts its
// default sans-serif face in its place.
QFont dialogFont();
// A size in dialog units, which follow the font as the window's template was laid out in them,
// in pixels.
QSize fromDialogUnits(QSize units, const QFont& font);

// Shrinks and moves a shown window into its screen's room: a size remembered on a larger
// screen, or the first size on a small one, is made to fit.
void fitOnScreen(QWidget& window);
// The icon at the style's large size, centred in `area` of `widget`.
void paintIconCentred(QWidget& widget, const QRect& area, const QIcon& icon);

// The hint band's colours: a tooltip's, which the palette keeps readable in a dark theme too.
void useHintColours(QWidget& band);

}  // namespace kavro::gui
