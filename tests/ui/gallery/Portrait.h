#pragma once

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

// A technician's picture as the backend sends one: square, head and shoulders on a warm backdrop.
inline QImage portrait()
{
    QImage image(96, 96, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient backdrop(0, 0, 96, 96);
    backdrop.setColorAt(0, QColor(238, 196, 150));
    backdrop.setColorAt(1, QColor(176, 112, 78));
    painter.fillRect(image.rect(), backdrop);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(62, 48, 40));
    painter.drawEllipse(QPointF(48, 36), 23, 24);
    painter.setBrush(QColor(246, 214, 186));
    painter.drawEllipse(QPointF(48, 42), 19, 21);
    painter.setBrush(QColor(63, 148, 136));
    painter.drawEllipse(QPointF(48, 104), 38, 34);
    return image;
}
