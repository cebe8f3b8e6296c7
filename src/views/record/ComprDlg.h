#pragma once
// The compressor dialog that the video writer shows before a recording: the
// encoders of this FFmpeg build that the writer supports, with the quality,
// bit rate and key-frame interval where they apply to the chosen one.
#include <QDialog>

#include "platform/ArrayEx.h"
#include "record/Clipforge.h"

class QComboBox;
class QLabel;
class QSpinBox;

class CComprDlg : public QDialog {
    Q_OBJECT
public:
    CComprDlg(const CVideoComprState& state, QWidget* parent = nullptr);

    // The choice, with whatever the state held that the dialog does not show.
    CVideoComprState GetState() const;

    // Makes the writer ask through this dialog, over parent, from now on.
    static void InstallHook(QWidget* parent);

private:
    void OnEncoder();

    CVideoComprState m_State;
    CArrayEx<tagCLIPFORGE_ENCODER> m_Encoders;
    QComboBox* m_Encoder;
    QLabel* m_Lossless;
    QSpinBox* m_Quality;
    QSpinBox* m_BitRate;
    QSpinBox* m_KeyFrames;
};
