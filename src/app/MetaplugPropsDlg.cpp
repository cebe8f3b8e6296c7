/*
 * Edits a caller's CMetaplugInfo through a reference, yet leaves it untouched until OK has passed
 * its checks. The constructor builds the form, shows a copy of the properties, filled in if they
 * have no name yet, and connects the change tracking only after that. Edits merely set a flag;
 * accept() does the checks and copies every field back in one go.
 */
#include "app/MetaplugPropsDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/MetaplugDefaultsDlg.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"

namespace {

// The name and ID limits apply both to typing and to the values filled in for an unnamed
// metaplugin.
constexpr int kMaxName = 16, kMaxUniqueID = 4, kMaxVersion = 1000;

QSpinBox* VersionBox()
{
    auto* box = new QSpinBox;
    box->setRange(0, kMaxVersion);
    return box;
}

}  // namespace

CMetaplugPropsDlg::CMetaplugPropsDlg(CMetaplugInfo& info, const QString& fileName, FreeCheck isFree, QWidget* parent)
    : QDialog(parent), m_Info(info), m_IsFree(std::move(isFree)), m_Name(new QLineEdit), m_UniqueID(new QLineEdit),
      m_Description(new QLineEdit), m_About(new QLineEdit), m_Major(VersionBox()), m_Minor(VersionBox()),
      m_Effect(new QRadioButton(LoadStr(IDS_MP_LABEL_EFFECT))), m_Source(new QRadioButton(LoadStr(IDS_MP_LABEL_SOURCE))),
      m_Embed(new QCheckBox(LoadStr(IDS_MP_LABEL_EMBED)))
{
    setWindowTitle(LoadStr(IDS_MP_PROPS_TITLE));
    m_Name->setMaxLength(kMaxName);
    m_UniqueID->setMaxLength(kMaxUniqueID);

    auto* form = new QFormLayout;
    form->addRow(LoadStr(IDS_MP_LABEL_NAME), m_Name);
    form->addRow(LoadStr(IDS_MP_LABEL_UNIQUE_ID), m_UniqueID);
    form->addRow(LoadStr(IDS_MP_LABEL_DESCRIPTION), m_Description);
    form->addRow(LoadStr(IDS_MP_LABEL_ABOUT), m_About);
    auto* version = new QGroupBox(LoadStr(IDS_MP_LABEL_VERSION));
    auto* versionForm = new QFormLayout(version);
    versionForm->addRow(LoadStr(IDS_MP_LABEL_MAJOR), m_Major);
    versionForm->addRow(LoadStr(IDS_MP_LABEL_MINOR), m_Minor);
    // Radio buttons with the same parent exclude each other, and the type group's layout gives
    // both this group box as parent. Moving one elsewhere would let both be checked.
    auto* type = new QGroupBox(LoadStr(IDS_MP_LABEL_TYPE));
    auto* typeRow = new QVBoxLayout(type);
    typeRow->addWidget(m_Effect);
    typeRow->addWidget(m_Source);
    auto* groups = new QHBoxLayout;
    groups->addWidget(version);
    groups->addWidget(type);
    auto* inputs = new QPushButton(LoadStr(IDS_MP_LABEL_EDIT_INPUTS));
    auto* defaults = new QPushButton(LoadStr(IDS_MP_LABEL_DEFAULTS));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->addButton(inputs, QDialogButtonBox::ActionRole);
    buttons->addButton(defaults, QDialogButtonBox::ActionRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(groups);
    layout->addWidget(m_Embed);
    layout->addWidget(buttons);

    // Filling in happens on a copy, so cancelling leaves the project's properties as they were,
    // still without a name.
    CMetaplugInfo shown = info;
    if (shown.m_Name.empty()) {
        // The file name "AbstractWaterfallShow.abc" gives the name "AbstractWaterfal", its first
        // 16 characters. With an empty file name the field stays empty, and OK then asks for a
        // name.
        shown.m_Name = QFileInfo(fileName).completeBaseName().left(kMaxName).toStdString();
        const CMetaplugDefaultsDlg::CDefaults d = CMetaplugDefaultsDlg::Read();
        shown.m_UniqueID = d.UniqueID.left(kMaxUniqueID).toStdString();
        shown.m_Description = d.Description.toStdString();
        shown.m_About = d.About.toStdString();
        m_Changed = true;
    }
    // Must run before the connections below: setValue() on a spin box emits valueChanged, so
    // filling the form would otherwise count as a user's change.
    Show(shown);

    // textEdited fires for typing but not for setText(), so code that sets these fields must set
    // m_Changed itself, as OnDefaults() does.
    for (QLineEdit* e : {m_Name, m_UniqueID, m_Description, m_About})
        connect(e, &QLineEdit::textEdited, this, &CMetaplugPropsDlg::Changed);
    for (QSpinBox* b : {m_Major, m_Minor})
        connect(b, &QSpinBox::valueChanged, this, &CMetaplugPropsDlg::Changed);
    // clicked reports the user's action and not setChecked(). A click on the radio button already
    // chosen counts as a change too.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(m_Effect), static_cast<QAbstractButton*>(m_Source),
                               static_cast<QAbstractButton*>(m_Embed)})
        connect(b, &QAbstractButton::clicked, this, &CMetaplugPropsDlg::Changed);
    connect(inputs, &QPushButton::clicked, this, [] { ShowMessage(IDS_MP_MULTI_INPUT); });
    connect(defaults, &QPushButton::clicked, this, &CMetaplugPropsDlg::OnDefaults);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CMetaplugPropsDlg::Show(const CMetaplugInfo& info)
{
    m_Name->setText(QString::fromStdString(info.m_Name));
    m_UniqueID->setText(QString::fromStdString(info.m_UniqueID));
    m_Description->setText(QString::fromStdString(info.m_Description));
    m_About->setText(QString::fromStdString(info.m_About));
    // The spin boxes clamp what they are given: a version of 1500 shows as 1000 and is stored as
    // 1000 on OK.
    m_Major->setValue(info.m_MajorVersion);
    m_Minor->setValue(info.m_MinorVersion);
    (info.m_PluginType == 1 ? m_Source : m_Effect)->setChecked(true);
    m_Embed->setChecked(info.m_EmbedPlugins);
}

// OK in the defaults dialog has already written the settings, so cancelling the properties
// afterwards doesn't take that back. The texts are copied into this form too and reach the project
// only through accept().
void CMetaplugPropsDlg::OnDefaults()
{
    CMetaplugDefaultsDlg dlg(this);
    if (dlg.exec() != QDialog::Accepted) return;
    const CMetaplugDefaultsDlg::CDefaults d = dlg.Get();
    m_UniqueID->setText(d.UniqueID);
    m_Description->setText(d.Description);
    m_About->setText(d.About);
    m_Changed = true;
}

void CMetaplugPropsDlg::accept()
{
    // Both checks come before the first write to m_Info, so a refused OK leaves it whole and the
    // dialog open for another try.
    if (m_Name->text().isEmpty()) {
        ShowMessage(IDS_MP_ENTER_NAME);
        m_Name->setFocus();
        return;
    }
    std::string nonFree;
    // The check runs only when embedding is wanted, and an empty function means there is no
    // restriction. It is asked last because it may be costly: the caller stops the engine for it.
    if (m_Embed->isChecked() && m_IsFree && !m_IsFree(nonFree)) {
        // The names arrive as "\nA\nB"; dropping the first line feed leaves "A\nB" behind the
        // message. The list can also be empty, when nothing may be cut off.
        ShowMessage(LoadStr(IDS_MP_NON_FREE) + nonFree.substr(nonFree.empty() ? 0 : 1));
        m_Embed->setFocus();
        return;
    }
    m_Info.m_Name = m_Name->text().toStdString();
    m_Info.m_UniqueID = m_UniqueID->text().toStdString();
    m_Info.m_Description = m_Description->text().toStdString();
    m_Info.m_About = m_About->text().toStdString();
    // Source is stored as 1 and effect as 0. Show() treats any value other than 1 as effect, so
    // such a value becomes 0 here.
    m_Info.m_PluginType = m_Source->isChecked() ? 1 : 0;
    m_Info.m_MajorVersion = m_Major->value();
    m_Info.m_MinorVersion = m_Minor->value();
    m_Info.m_EmbedPlugins = m_Embed->isChecked();
    QDialog::accept();
}
