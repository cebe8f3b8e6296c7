/*
 * Edits a copy of a compressor state. The constructor fills the controls from it, OnEncoder shows
 * or enables those the chosen encoder uses, and GetState writes the controls back over a copy.
 * InstallHook registers a callback that runs the dialog and changes its caller's state only on OK.
 */
#include "views/record/ComprDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>

#include "platform/StringTable.h"

CComprDlg::CComprDlg(const CVideoComprState& state, QWidget* parent)
    : QDialog(parent), m_State(state), m_Encoders(ClipforgeGetEncoders())
{
    setWindowTitle(LoadStr(IDS_COMPR_TITLE));
    auto* form = new QFormLayout(this);
    m_Encoder = new QComboBox(this);
    m_Encoder->setObjectName("Encoder");
    // Items follow the order of m_Encoders, so OnEncoder can use the combo's index on the array;
    // GetState reads the name kept as item data.
    for (const tagCLIPFORGE_ENCODER& e : m_Encoders) m_Encoder->addItem(e.Title, QString(e.Name));
    m_Lossless = new QLabel(LoadStr(IDS_COMPR_LOSSLESS), this);
    m_Quality = new QSpinBox(this);
    m_Quality->setObjectName("Quality");
    m_Quality->setRange(0, 100);
    m_BitRate = new QSpinBox(this);
    m_BitRate->setObjectName("BitRate");
    m_BitRate->setRange(0, 1000000);
    m_KeyFrames = new QSpinBox(this);
    m_KeyFrames->setObjectName("KeyFrames");
    m_KeyFrames->setRange(0, 100000);
    form->addRow(LoadStr(IDS_COMPR_ENCODER), m_Encoder);
    form->addRow(QString(), m_Lossless);
    form->addRow(LoadStr(IDS_COMPR_QUALITY), m_Quality);
    form->addRow(LoadStr(IDS_COMPR_BIT_RATE), m_BitRate);
    form->addRow(LoadStr(IDS_COMPR_KEY_FRAMES), m_KeyFrames);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);

    const int current = m_Encoder->findData(QString::fromStdString(state.m_Name));
    // findData gives -1 for a name the list does not have, which becomes 0, the first encoder.
    m_Encoder->setCurrentIndex(std::max(current, 0));
    // The spin box clamps to its range: a stored quality of 120 is shown, and later returned, as
    // 100.
    m_Quality->setValue(state.m_Parms.Quality);
    m_BitRate->setValue(state.m_Parms.BitRate);
    m_KeyFrames->setValue(state.m_Parms.KeyFrameInterval);
    // Connected after the controls are filled, so OnEncoder runs once, by the direct call below.
    connect(m_Encoder, &QComboBox::currentIndexChanged, this, &CComprDlg::OnEncoder);
    OnEncoder();
}

void CComprDlg::OnEncoder()
{
    const int i = m_Encoder->currentIndex();
    const bool valid = i >= 0 && i < m_Encoders.GetSize();
    // Null when the list is empty (index -1); the label is then hidden and the three fields are
    // disabled.
    const tagCLIPFORGE_ENCODER* e = valid ? &m_Encoders[static_cast<size_t>(i)] : nullptr;
    m_Lossless->setVisible(e && e->Lossless);
    m_Quality->setEnabled(e && e->HasQuality);
    m_BitRate->setEnabled(e && e->HasQuality);
    m_KeyFrames->setEnabled(e && e->HasKeyFrames);
}

CVideoComprState CComprDlg::GetState() const
{
    CVideoComprState s = m_State;
    const QString name = m_Encoder->currentData().toString();
    if (name != QString::fromStdString(s.m_Name)) s.m_Data.RemoveAll();  // the old encoder's own options
    s.m_Name = name.toStdString();
    s.m_Parms.Version = CVideoComprState::PARMS_VERSION;
    // Disabled fields are read too, so a value the chosen encoder does not use is kept.
    s.m_Parms.Quality = m_Quality->value();
    s.m_Parms.BitRate = m_BitRate->value();
    s.m_Parms.KeyFrameInterval = m_KeyFrames->value();
    return s;
}

void CComprDlg::InstallHook(QWidget* parent)
{
    // The hook can outlive the parent; the pointer then turns null and the dialog opens without an
    // owner.
    QPointer<QWidget> owner(parent);
    ClipforgeSetDialogHook([owner](const tagCLIPFORGE_PARMS&, CVideoComprState& state) {
        CComprDlg dlg(state, owner);
        if (dlg.exec() != QDialog::Accepted) return false;
        state = dlg.GetState();
        return true;
    });
}
