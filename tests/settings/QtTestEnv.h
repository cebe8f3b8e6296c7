#pragma once
// One QApplication per test program, with the settings pointed at a fresh
// temporary folder before anything reads them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

class CQtTestEnv : public testing::Environment {
public:
    // Widget-only tests run on the offscreen platform unless told otherwise.
    explicit CQtTestEnv(bool needsDisplay) : m_NeedsDisplay(needsDisplay) {}

    void SetUp() override
    {
        m_ConfigDir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", m_ConfigDir->path().toUtf8());
        qputenv("XDG_DATA_HOME", m_ConfigDir->path().toUtf8());
        if (!m_NeedsDisplay || qEnvironmentVariableIsEmpty("DISPLAY"))
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        m_App = std::make_unique<QApplication>(m_Argc, m_Argv);
    }
    void TearDown() override { m_App.reset(); }

    static QString ConfigDir() { return qEnvironmentVariable("XDG_CONFIG_HOME"); }

private:
    bool m_NeedsDisplay;
    int m_Argc = 1;
    char m_Arg0[8] = "test";
    char* m_Argv[2] = {m_Arg0, nullptr};
    std::unique_ptr<QTemporaryDir> m_ConfigDir;
    std::unique_ptr<QApplication> m_App;
};

// Empties the settings file between tests of one process.
inline void ClearSettings()
{
    QSettings s("Zentrovia", "Vantor2");
    s.clear();
    s.sync();
}
