#pragma once
// A horizontal slider that jumps to the click instead of paging, restores its
// default position on Shift+click, and answers the wheel. Up and Page Up
// always increase the position, whatever the orientation. Every change the
// user makes is reported through Scroll with a scroll code and the new
// position; positions set by code are not reported.
#include <QSlider>

class CClickSliderCtrl : public QSlider {
    Q_OBJECT
public:
    // Scroll codes, in the order the platform's scroll bars number them.
    enum {
        SB_LINE_UP,    // one line up (increase)
        SB_LINE_DOWN,  // one line down (decrease)
        SB_PAGE_UP,
        SB_PAGE_DOWN,
        SB_THUMB_POSITION,
        SB_THUMB_TRACK,  // the thumb was dragged or jumped
        SB_TOP,
        SB_BOTTOM,
    };

    explicit CClickSliderCtrl(QWidget* parent = nullptr);

    void SetDefaultPos(int pos) { m_DefaultPos = pos; }
    // Ticks dividing the range into count - 1 parts; none when count < 2.
    void SetTicks(int count);
    // The position under x, clamped to the range.
    int PosFromPoint(int x) const;
    QRect GetChannelRect() const;
    QRect GetThumbRect() const;

signals:
    void Scroll(int code, int pos);

protected:
    // A user change, before the parent hears of it; derived sliders follow
    // the position here.
    virtual void OnScroll(int code) { (void)code; }
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void OnAction(int action);
    void Notify(int code);

    int m_DefaultPos = 0;
};
