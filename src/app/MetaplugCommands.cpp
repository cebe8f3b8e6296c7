/*
 * Runs the metaplugin commands on the main window's document and engine. The export and properties
 * commands share one dialog step, which edits the engine's own metaplugin properties in place and
 * marks the document as modified when something changed. An export runs as a chain that a
 * cancelled prompt or a failed engine stop ends early: pick a path, edit the properties, collect
 * the project, work out the plugin capabilities, write the file.
 */
#include "app/MetaplugCommands.h"

#include <QFileInfo>
#include <QProgressDialog>

#include "app/MainFrame.h"
#include "app/MetaplugPropsDlg.h"
#include "app/VantorApp.h"
#include "freeframe/FFPluginEx.h"
#include "metaplugin/MetaplugExport.h"
#include "metaplugin/MetaplugFile.h"
#include "metaplugin/MetaplugLayout.h"
#include "platform/StringTable.h"
#include "settings/Persist.h"

namespace {

// The libraries of the engine's stages; ask them only with the engine stopped.
CArrayEx<tagPLUGIN_LIB> StageLibraries(CMainEngine& engine)
{
    // The entries point into the stages' own libraries, so the list is used up inside the stop
    // scope it was built in. Slots without a stage are skipped, so positions here need not match
    // slot numbers.
    CArrayEx<tagPLUGIN_LIB> libs;
    for (int slot = 0; slot < engine.GetSlotCount(); slot++)
        if (const CFFPluginEx* stage = engine.GetStage(slot))
            libs.Add({Metaplug::FileNameOf(stage->GetPath()), &stage->GetLibrary()});
    return libs;
}

// The properties dialog on the window's metaplugin properties; true on OK.
bool EditProperties(CMainFrame& frame, const QString& fileName)
{
    CMainEngine& engine = frame.GetEngine();
    // The dialog calls this when OK is pressed, so the engine is stopped just for the check and
    // not while the dialog is open. A failed stop also gives false, with nonFree left as it was.
    auto isFree = [&engine](std::string& nonFree) {
        CEngine::CStopScope stop(engine, false);
        return stop.Succeeded() && IsFreePluginSet(StageLibraries(engine), nonFree);
    };
    CMetaplugPropsDlg dlg(engine.GetMetaplugInfo(), fileName, isFree, &frame);
    if (dlg.exec() != QDialog::Accepted) return false;
    if (dlg.IsChanged()) frame.GetDoc().SetModifiedFlag();
    return true;
}

}  // namespace

namespace MetaplugCommands {

void Export(CMainFrame& frame)
{
    // The base name keeps inner dots: "show.v2.abc" suggests "show.v2" plus the extension. A
    // document without a file name suggests nothing.
    const QFileInfo doc(frame.GetDoc().GetPathName());
    const QString defaultName = doc.fileName().isEmpty() ? QString() : doc.completeBaseName() + Metaplug::PLUGIN_EXT;
    QString path;
    if (!frame.PromptFile(CVantorApp::FDT_PLUGIN, false, defaultName, IDS_MP_TITLE_EXPORT, path)) return;
    if (!EditProperties(frame, QFileInfo(path).fileName())) return;
    CFFProject project;
    frame.GetProject(project);
    {
        CEngine::CStopScope stop(frame.GetEngine(), false);
        if (!stop.Succeeded()) return;
        // The capabilities go into the local project alone. The scope closes right after, so the
        // long export runs outside it.
        project.m_MetaplugInfo.m_Caps = GetPluginSetCaps(StageLibraries(frame.GetEngine()));
    }
    const std::string base = FindBaseMetaplugin(CPersist::GetString(CPersist::SETTINGS, "MetaBaseFolder").toStdString());
    // Embedding big plugins takes a while: the dialog shows how far it got.
    QProgressDialog progress(LoadStr(IDS_MP_EXPORTING), QString(), 0, 100, &frame);
    progress.setWindowTitle(LoadStr(IDS_APP_TITLE));
    // In a modal progress dialog setValue() also processes events; the modality keeps user input
    // from reaching the main window in the middle of the export.
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    // Progress is scaled to whole percents: 3 of 8 gives 37. A total of zero counts as finished,
    // which also avoids dividing by it.
    ExportMetaplugin(project, path.toStdString(), base, [&](int done, int total) {
        progress.setValue(total ? done * 100 / total : 100);
    });  // a failure has been shown
}

void Import(CMainFrame& frame)
{
    QString path;
    if (!frame.PromptFile(CVantorApp::FDT_PLUGIN, true, {}, IDS_MP_TITLE_IMPORT, path)) return;
    // The file is picked first, so cancelling that prompt never raises the question about saving.
    // A false answer from SaveModified() keeps the current project.
    if (frame.GetDoc().SaveModified()) frame.GetDoc().OnImportMetaplugin(path);
}

void Properties(CMainFrame& frame)
{
    EditProperties(frame, QFileInfo(frame.GetDoc().GetPathName()).fileName());
}

}  // namespace MetaplugCommands
