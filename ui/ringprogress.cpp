#include "ringprogress.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace {

QString percentText(int value)
{
    return QStringLiteral("%1%").arg(value);
}

} // namespace

RingProgress::RingProgress(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void RingProgress::setValue(int value)
{
    value = std::clamp(value, Minimum, Maximum);
    if (value == m_value)
        return;
    m_value = value;
    update();
    emit valueChanged(m_value);
}

void RingProgress::setLineWidth(int width)
{
    width = std::max(width, 1);
    if (width == m_lineWidth)
        return;
    m_lineWidth = width;
    updateGeometry();
    update();
}

void RingProgress::setTrackColor(const QColor& color)
{
    m_trackColor = color;
    update();
}

void RingProgress::setArcColor(const QColor& color)
{
    m_arcColor = color;
    update();
}

void RingProgress::setTextColor(const QColor& color)
{
    m_textColor = color;
    update();
}

QSize RingProgress::minimumSizeHint() const
{
    // Room for the widest text ("100%") inside the ring.
    const QFontMetrics fm(font());
    const int side = fm.horizontalAdvance(percentText(Maximum)) + 2 * m_lineWidth + 12;
    return {side, side};
}

QSize RingProgress::sizeHint() const
{
    const QSize minimum = minimumSizeHint();
    return minimum.expandedTo(QSize(80, 80));
}

void RingProgress::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The pen is centred on the circle, so inset by half its width (plus a pixel of
    // air) to keep the stroke inside the widget.
    const qreal side = std::min(width(), height());
    const qreal diameter = side - m_lineWidth - 2;
    if (diameter <= 0)
        return;
    const QRectF ring((width() - diameter) / 2.0, (height() - diameter) / 2.0, diameter, diameter);

    QPen pen(m_trackColor, m_lineWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);

    if (m_value > 0) {
        pen.setColor(m_arcColor);
        pen.setCapStyle(m_value < Maximum ? Qt::RoundCap : Qt::FlatCap);
        painter.setPen(pen);
        // Qt angles are in 1/16 degree, counter-clockwise from 3 o'clock.
        const int start = 90 * 16;
        const int span = -m_value * 360 * 16 / Maximum;
        painter.drawArc(ring, start, span);
    }

    // Shrink the text only when it would not fit inside the ring.
    const QString text = percentText(m_value);
    QFont textFont = font();
    const qreal room = diameter - m_lineWidth - 4;
    const qreal textWidth = QFontMetricsF(textFont).horizontalAdvance(text);
    if (textWidth > room && room > 0) {
        if (textFont.pixelSize() > 0)
            textFont.setPixelSize(std::max(1, int(textFont.pixelSize() * room / textWidth)));
        else
            textFont.setPointSizeF(std::max(1.0, textFont.pointSizeF() * room / textWidth));
    }
    painter.setFont(textFont);
    painter.setPen(m_textColor);
    painter.drawText(rect(), Qt::AlignCenter, text);
}
