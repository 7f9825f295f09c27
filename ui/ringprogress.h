#pragma once

#include <QColor>
#include <QWidget>

// A circular progress indicator: a grey track, an arc that grows clockwise from
// 12 o'clock, and the percentage written in the centre.
class RingProgress : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int lineWidth READ lineWidth WRITE setLineWidth)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor)
    Q_PROPERTY(QColor arcColor READ arcColor WRITE setArcColor)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)

public:
    static constexpr int Minimum = 0;
    static constexpr int Maximum = 100;

    explicit RingProgress(QWidget* parent = nullptr);

    int value() const { return m_value; }
    int lineWidth() const { return m_lineWidth; }
    void setLineWidth(int width);

    QColor trackColor() const { return m_trackColor; }
    void setTrackColor(const QColor& color);
    QColor arcColor() const { return m_arcColor; }
    void setArcColor(const QColor& color);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // Values outside 0..100 are clamped; an unchanged value neither repaints nor signals.
    void setValue(int value);

signals:
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_value = Minimum;
    int m_lineWidth = 3;
    QColor m_trackColor{0xdd, 0xdd, 0xdd};
    QColor m_arcColor{0x2d, 0x74, 0xc4};
    QColor m_textColor{Qt::black};
};
