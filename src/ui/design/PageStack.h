#pragma once

#include <QList>
#include <QWidget>

class QVBoxLayout;

// Shows exactly one of its pages and hides the rest, so it takes the height of the page shown
// (a QStackedWidget would take the height of its tallest page). Heights follow the width.
class PageStack : public QWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget* parent = nullptr);

    void addPage(QWidget* page);
    void setCurrent(QWidget* page);
    QWidget* current() const { return current_; }
    const QList<QWidget*>& pages() const { return pages_; }

private:
    QVBoxLayout* layout_;
    QList<QWidget*> pages_;
    QWidget* current_ = nullptr;
};
