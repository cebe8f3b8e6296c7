#pragma once
// The layout of one row of a row view, declared as a table in code: the
// row's size and its controls in tab order, each with its kind, its id and
// its rectangle. Column layout reads the table: a column starts at its
// control's left edge, and an edit followed directly by a spin button moves
// with that button. Controls are made by the template's factory, so a view
// chooses the widget for each kind in one place.
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

struct CRowTemplate {
    enum KIND {
        STATIC,  // text
        CHECK,   // check box
        LIST,    // drop-down list
        SLIDER,  // horizontal slider
        EDIT,    // one-line edit
        SPIN,    // spin button that steps the edit before it
    };
    struct tagCTRL {
        KIND Kind;
        int Id;
        QRect Rect;  // in the row
    };
    // Makes the widget of one control as a child of the row; the row gives
    // it its id and rectangle.
    using FACTORY = QWidget* (*)(const tagCTRL& ctrl, QWidget* row);

    QSize Size;
    std::vector<tagCTRL> Ctrls;
    FACTORY Factory = CreateStdCtrl;

    // The index in Ctrls of the control with this id, or -1.
    int Find(int id) const;

    // Plain Qt widgets for each kind.
    static QWidget* CreateStdCtrl(const tagCTRL& ctrl, QWidget* row);
};
