#pragma once
// A pair of arrows that step the numeric edit just before it in the tab
// order: the upper arrow adds the delta, the lower one subtracts it. Held
// down, an arrow repeats; the wheel steps too. The spin keeps no position.
#include <QTimer>
#include <QWidget>

class CNumEdit;

class CNumSpin : public QWidget {
    Q_OBJECT
public:
    explicit CNumSpin(QWidget* parent = nullptr);

    void SetDelta(double delta) { m_Delta = delta; }
    CNumEdit* GetEdit() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    // steps: +1 for the upper arrow, -1 for the lower one.
    void Spin(int steps);
    QRect ArrowRect(int dir) const;

    double m_Delta = 1.0;
    int m_Pressed = 0;  // the arrow held down
    QTimer m_Repeat;
};
