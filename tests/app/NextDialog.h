#pragma once
// Answers the modal dialogs that a command opens, from the event loop they run.
#include <functional>

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

// Runs act on the next modal dialog of type T once it is up.
template <class T>
void OnNextDialog(std::function<void(T*)> act)
{
    QTimer::singleShot(0, [act] {
        T* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        act(dlg);
    });
}
