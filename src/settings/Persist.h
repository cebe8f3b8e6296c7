#pragma once
// The settings store: QSettings in INI form (organisation "Zentrovia",
// application "Vantor2"), one group per section. Binary values are byte
// arrays, floats are floats and window placements are geometry bytes stored
// under the window's name followed by "WP". User-interface thread only.
#include <QByteArray>
#include <QString>

class QWidget;
class QWindow;

class CPersist {
public:
    static constexpr const char* SETTINGS = "Settings";

    // RestoreWindowPlacement flags.
    enum {
        RP_NO_MINIMIZE = 1,  // a stored minimised state becomes the normal state
        RP_NO_MAXIMIZE = 2,  // a stored maximised state becomes the normal state
        RP_KEEP_SIZE = 4,    // only the position is restored
    };

    static int GetInt(const char* section, const char* value, int def);
    static void WriteInt(const char* section, const char* value, int n);
    static QString GetString(const char* section, const char* value, const QString& def = {});
    static void WriteString(const char* section, const char* value, const QString& s);

    // False if the value is missing; size is the buffer's size on entry and
    // the number of bytes read on return (at most the buffer's size).
    static bool ReadBinary(const char* section, const char* value, void* buffer, int& size);
    static bool WriteBinary(const char* section, const char* value, const void* bytes, int size);
    static float ReadFloat(const char* section, const char* value, float def);
    static void WriteFloat(const char* section, const char* value, float f);

    static bool ReadPlacement(const char* section, const char* name, QByteArray& placement);
    static void WritePlacement(const char* section, const char* name, const QByteArray& placement);
    static void SaveWindowPlacement(const char* section, const QWidget* window, const char* name);
    static bool RestoreWindowPlacement(const char* section, QWidget* window, const char* name, int flags = 0);
    // The same for a plain window (the output window has no widget): its
    // geometry and minimised state; leave full screen before saving.
    static void SaveWindowPlacement(const char* section, const QWindow* window, const char* name);
    static bool RestoreWindowPlacement(const char* section, QWindow* window, const char* name, int flags = 0);
};
