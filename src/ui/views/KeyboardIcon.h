#pragma once

#include <QWidget>

namespace quorvalen {

/// The small keyboard picture at the right end of a chat input while the peer is typing. It paints the
/// picture at its top-left corner and nothing else; its owner sizes, places, shows and hides it.
///
/// Thread: UI thread. Ownership: the Qt parent owns it; the picture is the image table's.
class KeyboardIcon : public QWidget {
public:
    static constexpr unsigned kImage = 5156;

    explicit KeyboardIcon(QWidget* parent);
    /// The picture's size; 0 x 0 when the image table has none.
    QSize imageSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvalen
