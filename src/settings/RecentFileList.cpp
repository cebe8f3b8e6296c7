/*
 * Keeps the list in memory and touches the settings only in ReadList and WriteList, so what Add or
 * Remove changes is stored by the next WriteList and appears in a menu after the next FillMenu.
 */
#include "settings/RecentFileList.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

#include "settings/Persist.h"

CRecentFileList::CRecentFileList(const char* section, const char* format, int size)
    : m_Section(section), m_Format(format), m_Size(size)
{
}

void CRecentFileList::ReadList()
{
    m_List.clear();
    for (int i = 0; i < m_Size; i++) {
        // Empty entries are skipped and the rest close up: with only entries 1 and 3 filled, they
        // become indices 0 and 1.
        const QString path = CPersist::GetString(m_Section.toUtf8().constData(), m_Format.arg(i + 1).toUtf8().constData());
        if (!path.isEmpty()) m_List.append(path);
    }
}

void CRecentFileList::WriteList() const
{
    // Covers all m_Size entries, so those beyond a list that has shrunk are overwritten with empty
    // text.
    for (int i = 0; i < m_Size; i++)
        CPersist::WriteString(m_Section.toUtf8().constData(), m_Format.arg(i + 1).toUtf8().constData(),
                              i < m_List.size() ? m_List[i] : QString());
}

void CRecentFileList::Add(const QString& path)
{
    const QString full = QFileInfo(path).absoluteFilePath();
    m_List.removeAll(full);
    m_List.prepend(full);
    while (m_List.size() > m_Size) m_List.removeLast();
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < m_List.size()) m_List.removeAt(index);
}

void CRecentFileList::FillMenu(QMenu& menu, QAction& placeholder, QList<QAction*>& items,
                               const std::function<void(int index)>& open) const
{
    qDeleteAll(items);
    items.clear();
    placeholder.setVisible(m_List.isEmpty());
    for (int i = 0; i < m_List.size(); i++) {
        QAction* a = new QAction(QString("&%1 %2").arg(i + 1).arg(QFileInfo(m_List[i]).fileName()), &menu);
        a->setStatusTip(m_List[i]);
        // The index is captured by value and fits the list only until it next changes.
        QObject::connect(a, &QAction::triggered, &menu, [open, i] { open(i); });
        menu.insertAction(&placeholder, a);
        items.append(a);
    }
}
