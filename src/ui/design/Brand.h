#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

// The brand wordmark: "ORVY" in the extra-bold brand face followed by the product word.
class OrvyWordmark : public QWidget {
    Q_OBJECT
public:
    explicit OrvyWordmark(const QString& product, QWidget* parent = nullptr);

    QString product() const { return product_; }
    QFont brandFont() const;
    QFont productFont() const;
    // Distance from the top to the shared baseline of both words.
    qreal baseline() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString product_;
};

// The application's icon at 44 points with rounded corners.
class OrvyMark : public QWidget {
    Q_OBJECT
public:
    explicit OrvyMark(QWidget* parent = nullptr);

    // The icon, made once: the application's window icon, else the themed icon of the
    // application's identifier, else a drawn stand-in.
    static const QIcon& icon();

    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent*) override;
};
