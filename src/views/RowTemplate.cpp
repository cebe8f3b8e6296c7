/*
 * Looks up controls by id and makes the plain Qt widget for each kind.
 */
#include "views/RowTemplate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>

int CRowTemplate::Find(int id) const
{
    // With duplicate ids the first one wins.
    for (size_t i = 0; i < Ctrls.size(); i++)
        if (Ctrls[i].Id == id) return static_cast<int>(i);
    return -1;
}

QWidget* CRowTemplate::CreateStdCtrl(const tagCTRL& ctrl, QWidget* row)
{
    switch (ctrl.Kind) {
    case STATIC:
        return new QLabel(row);
    case CHECK:
        return new QCheckBox(row);
    case LIST:
        return new QComboBox(row);
    case SLIDER:
        return new QSlider(Qt::Horizontal, row);
    case EDIT:
        return new QLineEdit(row);
    case SPIN:
        // The arrows of a vertical scroll bar step like a spin button.
        return new QScrollBar(Qt::Vertical, row);
    }
    // Reached only for a value outside the enumeration; an empty widget keeps the result non-null
    // for the row, which sets its geometry at once.
    return new QWidget(row);
}
