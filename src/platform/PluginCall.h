#pragma once
// Marks the calls into plugin code on the calling thread, so that what
// happens inside one can be laid at the plugin's door. A plugin that calls
// exit() would otherwise end the program quietly with a status of its own
// choosing, which scripts would take for the program's: while a call is
// marked, the exit is reported on standard error naming the library, and the
// program ends at once with PLUGIN_EXIT_STATUS instead.
//
// A scope costs two thread-local writes, so it may be taken for every frame.

// sysexits' EX_SOFTWARE: documented in the manual as "a plugin ended the
// program".
inline constexpr int PLUGIN_EXIT_STATUS = 70;

class CPluginCallScope {
public:
    // library names the plugin (its path); it must outlive the scope.
    explicit CPluginCallScope(const char* library);
    ~CPluginCallScope();
    CPluginCallScope(const CPluginCallScope&) = delete;
    CPluginCallScope& operator=(const CPluginCallScope&) = delete;

    // The library whose code the calling thread is in, or null.
    static const char* Current();

    // Registers the exit watch. Call it after each library is loaded: exit
    // handlers run last-registered first, so the watch then runs before the
    // library's own destructors could.
    static void WatchExit();

private:
    const char* m_Outer;
};
