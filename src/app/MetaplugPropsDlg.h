#pragma once
// "Metaplugin Properties": the name, unique ID, texts, version, type and the
// embed flag a project's metaplugin is exported with. A project without a
// metaplugin name yet gets one from the file name and the defaults, and then
// counts as changed. OK refuses an empty name, and embedding while a plugin
// of the project is not free to embed, saying which.
#include <QDialog>
#include <QString>
#include <functional>
#include <string>

#include "document/FFProject.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class CMetaplugPropsDlg : public QDialog {
    Q_OBJECT
public:
    // The embedding rule over the project's plugins: false with the names
    // of the others, each after a line feed.
    using FreeCheck = std::function<bool(std::string& nonFree)>;

    CMetaplugPropsDlg(CMetaplugInfo& info, const QString& fileName, FreeCheck isFree, QWidget* parent);

    // Whether OK stored anything the user (or the first naming) changed.
    bool IsChanged() const { return m_Changed; }
    void accept() override;

private:
    void Show(const CMetaplugInfo& info);
    void OnDefaults();
    void Changed() { m_Changed = true; }

    CMetaplugInfo& m_Info;
    FreeCheck m_IsFree;
    bool m_Changed = false;
    QLineEdit* m_Name;
    QLineEdit* m_UniqueID;
    QLineEdit* m_Description;
    QLineEdit* m_About;
    QSpinBox* m_Major;
    QSpinBox* m_Minor;
    QRadioButton* m_Effect;
    QRadioButton* m_Source;
    QCheckBox* m_Embed;
};
