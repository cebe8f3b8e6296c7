/*
 * Keeps the links of a metaparameter list valid while it is grouped and edited. A group is stored
 * twice, as the master's slave list and as each slave's master index, so AddSlave and Ungroup
 * write both sides. Insert, delete and move change the array and then pass every stored index
 * through RemapIndices with a function from old to new positions. Editing calls ignore positions
 * that do not fit the list.
 */
#include "control/Metaparm.h"

#include <algorithm>

namespace {

bool IsIndex(const CMetaparmArray& list, int i)
{
    return i >= 0 && i < list.GetSize();
}

CMetaparm& At(CMetaparmArray& list, int i)
{
    return list[static_cast<size_t>(i)];
}
const CMetaparm& At(const CMetaparmArray& list, int i)
{
    return list[static_cast<size_t>(i)];
}

// Applies map to every index the list stores. A mapped index below 0 means
// the element is gone: such a slave is dropped, such a master forgotten, and
// a metaparameter that drove it loses its target.
template <class F>
void RemapIndices(CMetaparmArray& list, F map)
{
    for (CMetaparm& mp : list) {
        if (mp.m_Master >= 0) mp.m_Master = std::max(map(mp.m_Master), -1);
        for (int32_t& s : mp.m_Slave) s = map(s);
        std::erase_if(mp.m_Slave, [](int32_t s) { return s < 0; });
        // Only here is Parm a list position; for other targets it is a parameter, slot or setting
        // number and must not be shifted.
        if (mp.Slot == TARGET_METAPARM) {
            const int t = map(mp.Parm);
            if (t >= 0) {
                mp.Parm = t;
            } else {
                mp.Slot = tagMETAPARM_BASE_INFO_V1::NO_TARGET;
                mp.Parm = 0;
            }
        }
    }
}

}  // namespace

int GetStageSlot(const CMetaparm& mp)
{
    if (mp.Slot >= 0) return mp.Slot;
    if (mp.Slot == TARGET_BYPASS) return mp.Parm;
    return -1;
}

bool HasStageTarget(const CMetaparm& mp)
{
    return !mp.m_Name.empty() && (mp.Slot >= 0 || mp.Slot == TARGET_BYPASS);
}

int GetMaster(const CMetaparmArray& list, int i)
{
    if (!IsIndex(list, i)) return -1;
    const CMetaparm& mp = At(list, i);
    if (mp.m_Master >= 0) return mp.m_Master;
    return mp.m_Slave.IsEmpty() ? -1 : i;
}

std::string GetMasterName(const CMetaparmArray& list, int i)
{
    const int master = GetMaster(list, i);
    return IsIndex(list, master) ? At(list, master).m_Name : std::string();
}

void GetGroup(const CMetaparmArray& list, int i, CMetaparmGroup& group)
{
    group.m_Master = GetMaster(list, i);
    if (IsIndex(list, group.m_Master))
        group.m_Member = At(list, group.m_Master).m_Slave;
    else
        group.m_Member.RemoveAll();
}

void SetGroup(CMetaparmArray& list, const CMetaparmGroup& group)
{
    if (!IsIndex(list, group.m_Master)) return;
    CMetaparm& master = At(list, group.m_Master);
    master.m_Slave.RemoveAll();
    for (int32_t m : group.m_Member)
        if (IsIndex(list, m) && m != group.m_Master) AddSlave(list, group.m_Master, m);
}

void GetGroups(const CMetaparmArray& list, CArrayEx<CMetaparmGroup>& groups)
{
    groups.RemoveAll();
    for (int i = 0; i < list.GetSize(); i++) {
        if (At(list, i).m_Slave.IsEmpty()) continue;
        CMetaparmGroup g;
        GetGroup(list, i, g);
        groups.Add(g);
    }
}

void SetGroups(CMetaparmArray& list, const CArrayEx<CMetaparmGroup>& groups)
{
    // Both sides of every link go first, so that a metaparameter in none of the new groups ends up
    // with no master.
    for (CMetaparm& mp : list) {
        mp.m_Slave.RemoveAll();
        mp.m_Master = -1;
    }
    for (const CMetaparmGroup& g : groups) SetGroup(list, g);
}

void AddSlave(CMetaparmArray& list, int master, int slave)
{
    if (!IsIndex(list, master) || !IsIndex(list, slave)) return;
    At(list, master).m_Slave.Add(slave);
    At(list, slave).m_Master = master;
}

void Ungroup(CMetaparmArray& list, int i)
{
    if (!IsIndex(list, i)) return;
    CMetaparm& mp = At(list, i);
    for (int32_t s : mp.m_Slave)
        if (IsIndex(list, s)) At(list, s).m_Master = -1;
    mp.m_Slave.RemoveAll();
    // std::erase removes by value: the master's list loses the number i, not its i-th entry.
    if (IsIndex(list, mp.m_Master)) std::erase(At(list, mp.m_Master).m_Slave, i);
    mp.m_Master = -1;
}

void UngroupGroup(CMetaparmArray& list, int i)
{
    const int master = GetMaster(list, i);
    if (master >= 0) Ungroup(list, master);
}

void InsertMetaparm(CMetaparmArray& list, int i, const CMetaparm& mp)
{
    if (i < 0 || i > list.GetSize()) return;
    list.InsertAt(i, mp);
    // The new element is already in the list and is remapped too, so mp must carry indices from
    // before the insertion. With i = 2, index 1 stays and 2 becomes 3.
    RemapIndices(list, [i](int c) { return c >= i ? c + 1 : c; });
}

void DeleteMetaparm(CMetaparmArray& list, int i)
{
    if (!IsIndex(list, i)) return;
    // Ungrouping comes first, while i still names this element.
    Ungroup(list, i);
    list.RemoveAt(i);
    RemapIndices(list, [i](int c) { return c == i ? -1 : c > i ? c - 1 : c; });
}

void MoveMetaparm(CMetaparmArray& list, int from, int to)
{
    if (!IsIndex(list, from) || !IsIndex(list, to) || from == to) return;
    CMetaparm mp = std::move(At(list, from));
    list.RemoveAt(from);
    list.InsertAt(to, mp);
    const int lo = std::min(from, to), hi = std::max(from, to);
    // Only positions between the two shift. Moving 1 to 3 turns 1 into 3, 2 into 1 and 3 into 2;
    // index 4 stays.
    RemapIndices(list, [=](int c) {
        if (c < lo || c > hi) return c;
        if (c == from) return to;
        return from < to ? c - 1 : c + 1;
    });
}

void ResetMetaparm(CMetaparmArray& list, int i)
{
    if (!IsIndex(list, i)) return;
    // Must precede the overwrite, which would wipe the slave list and master needed to undo the
    // links on the other side.
    Ungroup(list, i);
    At(list, i) = CMetaparm();
}
