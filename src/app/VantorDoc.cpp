/*
 * Loads, imports and saves the project, keeping a base-class copy of it beside the path and the
 * modified flag. Opening and importing work on a local project: read it, find its plugins, let the
 * user settle missing files, and only then hand it to the main window and copy it into the
 * document, so that an early return leaves both as they were. Saving runs the other way, from the
 * main window through the file into the document.
 */
#include "app/VantorDoc.h"

#include <QFileInfo>
#include <QMessageBox>

#include "app/MainFrame.h"
#include "app/MissingFilesDlg.h"
#include "document/MissingFiles.h"
#include "document/PluginSearch.h"
#include "metaplugin/MetaplugImport.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"

CVantorDoc::CVantorDoc(CMainFrame& mainFrame) : m_MainFrame(mainFrame) {}

bool CVantorDoc::OnNewDocument()
{
    const CFFProject empty;
    m_MainFrame.SetProject(empty);
    // Assigns just the CFFProject part; the path and the flag are set separately below.
    static_cast<CFFProject&>(*this) = empty;
    SetPathName({});
    SetModifiedFlag(false);
    return true;
}

bool CVantorDoc::OnOpenDocument(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        ShowMessage(FormatStr(IDS_FILE_NOT_FOUND, path.toStdString()));
        return false;
    }
    CFFProject project;
    if (!project.Read(path.toStdString())) {  // the reader has said why
        ShowMessage(FormatStr(IDS_DOC_BAD_FORMAT, path.toStdString()));
        return false;
    }
    // Must come before the check, so that plugins found here no longer count as missing.
    FindPlugins(path, project);
    if (!CheckMissingFiles(project, CMF_INTERACTIVE)) return false;
    // A plugin that fails leaves its slot empty and has reported itself.
    m_MainFrame.SetProject(project);
    static_cast<CFFProject&>(*this) = project;
    SetPathName(info.absoluteFilePath());
    SetModifiedFlag(false);
    m_MainFrame.AddToRecentFileList(m_PathName);
    return true;
}

bool CVantorDoc::OnImportMetaplugin(const QString& path)
{
    CFFProject project;
    if (!ImportMetaplugin(project, path.toStdString(), true)) return false;  // it has said why
    ResolvePluginPaths(project);
    if (!CheckMissingFiles(project, CMF_INTERACTIVE)) return false;
    project.m_VideoPath.clear();
    m_MainFrame.SetProject(project);
    static_cast<CFFProject&>(*this) = project;
    const QFileInfo info(path);
    // completeBaseName drops only the last suffix: /x/glow.v2.so becomes /x/glow.v2.vtp.
    SetPathName(info.absolutePath() + "/" + info.completeBaseName() + ".vtp");
    SetModifiedFlag(false);
    m_MainFrame.AddToRecentFileList(m_PathName);
    return true;
}

bool CVantorDoc::OnSaveDocument(const QString& path)
{
    CFFProject project;
    m_MainFrame.GetProject(project);
    project.m_PluginNames = m_PluginNames;  // saved as the project named them
    if (!project.Write(path.toStdString())) return false;  // the writer has said why
    // Reached only after a successful write, so a failed save keeps the old copy, path and
    // modified flag.
    static_cast<CFFProject&>(*this) = project;
    SetPathName(QFileInfo(path).absoluteFilePath());
    SetModifiedFlag(false);
    m_MainFrame.AddToRecentFileList(m_PathName);
    return true;
}

bool CVantorDoc::DoFileSave()
{
    return DoSave(m_PathName);
}

bool CVantorDoc::DoSave(const QString& path)
{
    QString target = path;
    if (target.isEmpty()) {
        // A document that has a path offers its file name, an untitled one its title.
        const QString name = m_PathName.isEmpty() ? GetTitle() : QFileInfo(m_PathName).fileName();
        if (!m_MainFrame.PromptFile(CVantorApp::FDT_PROJECT, false, name, IDS_TITLE_SAVE_AS, target))
            return false;
    }
    return OnSaveDocument(target);
}

// True means the caller may go on. Yes passes on the result of the save, so cancelling its file
// dialog counts as a cancel too; No leaves the flag set.
bool CVantorDoc::SaveModified()
{
    if (!m_Modified) return true;
    m_MainFrame.setFocus();
    const QString text = QString::fromStdString(FormatStr(IDS_SAVE_CHANGES, GetTitle().toStdString()));
    switch (QMessageBox::question(&m_MainFrame, LoadStr(IDS_APP_TITLE), text,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return DoFileSave();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

bool CVantorDoc::CheckMissingFiles(CFFProject& project, int mode)
{
    if (mode == CMF_REPORT) {
        const std::string missing = GetMissingFilesText(GetProjectFiles(project));
        if (missing.empty()) return true;
        ShowMessage(missing);
        return false;
    }
    // Each entry goes back to the field it came from.
    const CArrayEx<std::string*> fields = GetProjectFileFields(project);
    CArrayEx<QString> list;
    for (const std::string* f : fields) list.Add(QString::fromStdString(*f));
    CMissingFilesDlg dlg(list, &m_MainFrame);
    if (dlg.exec() != QDialog::Accepted) return false;
    // The pointers in fields lead into project, and list[i] belongs to fields[i], so the list must
    // keep its order and length. A cancelled dialog returns before this line, leaving project
    // unchanged.
    for (int i = 0; i < fields.GetSize(); i++) *fields[i] = list[i].toStdString();
    return true;
}

void CVantorDoc::SetModifiedFlag(bool modified)
{
    m_Modified = modified;
    m_MainFrame.setWindowModified(modified);
}

QString CVantorDoc::GetTitle() const
{
    return m_PathName.isEmpty() ? QString(LoadStr(IDS_UNTITLED)) : QFileInfo(m_PathName).fileName();
}

void CVantorDoc::SetPathName(const QString& path)
{
    m_PathName = path;
    // "[*]" is Qt's placeholder for the mark that setWindowModified switches on and off.
    m_MainFrame.setWindowTitle(GetTitle() + "[*] - " + LoadStr(IDS_APP_TITLE));
}

void CVantorDoc::FindPlugins(const QString& projectPath, CFFProject& project)
{
    CArrayEx<std::string> folders;
    const std::string bundled = CPluginSearch::GetBundledFolder();
    // With no bundled folder the list stays empty and the search has just the project path to go
    // by.
    if (!bundled.empty()) folders.Add(bundled);
    CPluginSearch(projectPath.toStdString(), folders).Resolve(project);
}
