#pragma once
// A check box that frames its whole area when it has the keyboard focus, for
// boxes that show an icon instead of text, where the style would draw the
// focus around a label that is not there.
#include <QCheckBox>

class CFocusCheckbox : public QCheckBox {
    Q_OBJECT
public:
    explicit CFocusCheckbox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
};
