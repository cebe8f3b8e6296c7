#pragma once
// The project document: the file that is open, the project as last loaded
// or saved, and the modified flag. Loading hands the project to the engine
// through the main window; saving takes it from there.
#include <QString>

#include "document/FFProject.h"

class CMainFrame;

class CVantorDoc : public CFFProject {
public:
    explicit CVantorDoc(CMainFrame& mainFrame);

    bool OnNewDocument();
    bool OnOpenDocument(const QString& path);
    bool OnSaveDocument(const QString& path);
    // The project a metaplugin carries becomes the document, its plugins
    // unpacked or found; the document is then named after the metaplugin
    // with the project extension. False, with nothing changed, on failure.
    bool OnImportMetaplugin(const QString& path);
    // Save: to the present path, or through the file dialog when there is
    // none. SaveAs always asks.
    bool DoFileSave();
    bool DoSave(const QString& path);
    // Before the project goes: asks whether to save a modified one. False
    // when the user cancelled or the save failed.
    bool SaveModified();

    // Every file the project names is checked: mode 0 lets the user search,
    // replace or drop the missing ones (false when cancelled); mode 1 only
    // reports them (false when any is missing).
    enum { CMF_INTERACTIVE, CMF_REPORT };
    bool CheckMissingFiles(CFFProject& project, int mode);

    bool IsModified() const { return m_Modified; }
    void SetModifiedFlag(bool modified = true);
    const QString& GetPathName() const { return m_PathName; }
    QString GetTitle() const;

private:
    void SetPathName(const QString& path);
    // Plugins named by a path that is not there are looked for by file name
    // beside the project and in the bundled plugins folder.
    static void FindPlugins(const QString& projectPath, CFFProject& project);

    CMainFrame& m_MainFrame;
    QString m_PathName;
    bool m_Modified = false;
};
