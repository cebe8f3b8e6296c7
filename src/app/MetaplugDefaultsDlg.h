#pragma once
// "Metaplugin Defaults": the unique ID, description and author/licence text a
// new metaplugin starts with, kept in the settings ("MetaDefUniqueID",
// "MetaDefDescrip", "MetaDefAbout") and written back when OK closes it.
#include <QDialog>
#include <QString>

class QLineEdit;

class CMetaplugDefaultsDlg : public QDialog {
    Q_OBJECT
public:
    struct CDefaults {
        QString UniqueID;
        QString Description;
        QString About;
    };

    explicit CMetaplugDefaultsDlg(QWidget* parent);

    // The stored defaults, or the program's own where none are stored.
    static CDefaults Read();
    CDefaults Get() const;
    void accept() override;

private:
    QLineEdit* m_UniqueID;
    QLineEdit* m_Description;
    QLineEdit* m_About;
};
