#pragma once
// A most-recently-used list of files kept in the settings under its own
// section ("File1", "File2", ... or another entry format), newest first.
#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;

class CRecentFileList {
public:
    // format holds "%1" for the 1-based entry number.
    CRecentFileList(const char* section, const char* format, int size);

    void ReadList();
    void WriteList() const;
    // Moves path to the front, dropping the oldest when the list is full.
    void Add(const QString& path);
    void Remove(int index);
    const QStringList& GetList() const { return m_List; }
    // Puts one item per entry ("&1 name", the path as its tip) before the
    // placeholder, which shows only while the list is empty; items are the
    // ones made last time, replaced.
    void FillMenu(QMenu& menu, QAction& placeholder, QList<QAction*>& items,
                  const std::function<void(int index)>& open) const;

private:
    QString m_Section;
    QString m_Format;
    int m_Size;
    QStringList m_List;
};
