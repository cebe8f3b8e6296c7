// vantor: the desktop program.
#include <QApplication>

#include <cstdio>
#include <new>

#include "app/VantorApp.h"
#include "platform/MessageHook.h"
#include "platform/StringTable.h"
#include "platform/WorkerThread.h"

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
// message box might need the memory that is missing. A thread left stuck in
// a plugin ends with the process, before any exit handler could pull
// something from under it.
int main(int argc, char** argv)
{
    int status;
    try {
        status = AppMain(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vantor: %s\n", LoadStr(IDS_OUT_OF_MEMORY));
        status = 1;
    }
    CWorkerThread::ExitIfAbandoned(status);
    return status;
}
