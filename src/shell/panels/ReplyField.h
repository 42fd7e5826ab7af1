#pragma once

#include <QLineEdit>

// The chat pill's one-line reply field: white text on a faint light face (radius 9) in the dark card,
// with no frame of the desktop's style.
class ReplyField : public QLineEdit {
    Q_OBJECT
public:
    explicit ReplyField(const QString& placeholder, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
