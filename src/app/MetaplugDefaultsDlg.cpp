/*
 * Edits the three texts that new metaplugins start with and keeps them in the settings store. The
 * constructor fills the fields through the static Read(), which other code can call without a
 * dialog, and accept() writes the fields back before closing. Get() reads the widgets, so a caller
 * can fetch the new values once the dialog has closed.
 */
#include "app/MetaplugDefaultsDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include "metaplugin/MetaplugExport.h"
#include "platform/StringTable.h"
#include "settings/Persist.h"

namespace {

const char* const kUniqueID = "MetaDefUniqueID";
const char* const kDescrip = "MetaDefDescrip";
const char* const kAbout = "MetaDefAbout";

}  // namespace

CMetaplugDefaultsDlg::CMetaplugDefaultsDlg(QWidget* parent)
    : QDialog(parent), m_UniqueID(new QLineEdit), m_Description(new QLineEdit), m_About(new QLineEdit)
{
    setWindowTitle(LoadStr(IDS_MP_DEFAULTS_TITLE));
    // The limit is set before the text, so a longer stored ID is cut to four characters here.
    // Read() itself doesn't cut it, so its other callers must.
    m_UniqueID->setMaxLength(4);
    const CDefaults d = Read();
    m_UniqueID->setText(d.UniqueID);
    m_Description->setText(d.Description);
    m_About->setText(d.About);
    // The fields were created without a parent; adding them to this layout makes them children of
    // the dialog, which then deletes them.
    auto* form = new QFormLayout(this);
    form->addRow(LoadStr(IDS_MP_LABEL_UNIQUE_ID), m_UniqueID);
    form->addRow(LoadStr(IDS_MP_LABEL_DESCRIPTION), m_Description);
    form->addRow(LoadStr(IDS_MP_LABEL_ABOUT), m_About);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // accept() is virtual, so this connection ends up in the override below that stores the texts.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

CMetaplugDefaultsDlg::CDefaults CMetaplugDefaultsDlg::Read()
{
    // Each setting falls back by itself: a stored description is used even when the other two come
    // from the built-in texts.
    return {CPersist::GetString(CPersist::SETTINGS, kUniqueID, DEF_UNIQUE_ID),
            CPersist::GetString(CPersist::SETTINGS, kDescrip, DEF_DESCRIPTION),
            CPersist::GetString(CPersist::SETTINGS, kAbout, DEF_ABOUT)};
}

CMetaplugDefaultsDlg::CDefaults CMetaplugDefaultsDlg::Get() const
{
    return {m_UniqueID->text(), m_Description->text(), m_About->text()};
}

void CMetaplugDefaultsDlg::accept()
{
    CPersist::WriteString(CPersist::SETTINGS, kUniqueID, m_UniqueID->text());
    CPersist::WriteString(CPersist::SETTINGS, kDescrip, m_Description->text());
    CPersist::WriteString(CPersist::SETTINGS, kAbout, m_About->text());
    QDialog::accept();
}
