// vantor: the desktop program.
#include <QApplication>

#include <cstdio>
#include <new>

#include "app/VantorApp.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"

namespace {

int AppMain(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    SetMessageHook(&CVantorApp::ShowMessageBox);
    CVantorApp app;
    QStringList params = QApplication::arguments();
    params.removeFirst();
    if (!app.InitInstance(params)) return 1;
    const int status = QApplication::exec();
    app.ExitInstance();
    SetMessageHook({});
    return status;
}

}  // namespace

// Out of memory ends the program with one line instead of an abort; a
// message box might need the memory that is missing.
int main(int argc, char** argv)
{
    try {
        return AppMain(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vantor: %s\n", LoadStr(IDS_OUT_OF_MEMORY));
        return 1;
    }
}
