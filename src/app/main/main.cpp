// vantor: the desktop program.
#include <QApplication>

#include "app/VantorApp.h"
#include "platform/MessageHook.h"

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    // Set before InitInstance, so messages raised during start-up already go to ShowMessageBox,
    // and cleared only after ExitInstance, so those of shutdown do too.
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
