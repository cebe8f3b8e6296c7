#pragma once
// Operations on a project's list of metaparameters. Indices are positions in
// the list; every index that a metaparameter stores (its group master, its
// slaves, and the target of one that drives another metaparameter) refers to
// it, and these operations keep them consistent when the list changes.
#include <cstdint>
#include <string>

#include "document/MetaparmInfo.h"
#include "platform/ArrayEx.h"

using CMetaparmArray = CArrayEx<CMetaparm>;

// Slot codes of a target address that are not slots, and the one engine
// setting there is.
enum {
    TARGET_BYPASS = -1,     // index: the slot whose bypass is meant
    TARGET_MISC = -2,       // index: an engine setting
    TARGET_METAPARM = -3,   // index: a position in the metaparameter list
};
enum { MISC_MASTER_SPEED };
// Properties of a slot target, in stored order.
enum {
    PROP_VALUE,
    PROP_MOD_ENABLE,
    PROP_MOD_WAVE,
    PROP_MOD_FREQ,
    PROP_MOD_PULSE_WIDTH,
    SLOT_PROPERTIES,
};

// The exchange form of one group: its master and members.
class CMetaparmGroup {
public:
    int32_t m_Master = -1;  // -1: empty
    CArrayEx<int32_t> m_Member;

    bool operator==(const CMetaparmGroup&) const = default;
};

// The slot of the stage a metaparameter's target belongs to (the target slot
// of a slot target, the slot of a bypass target), or -1 for targets without
// a stage.
int GetStageSlot(const CMetaparm& mp);
// Whether binding and retargeting follow a stage for it: named, with a stage.
bool HasStageTarget(const CMetaparm& mp);

// i's group master, i itself when it has slaves, else -1.
int GetMaster(const CMetaparmArray& list, int i);
// The name of GetMaster (i); empty when i is in no group.
std::string GetMasterName(const CMetaparmArray& list, int i);
void GetGroup(const CMetaparmArray& list, int i, CMetaparmGroup& group);
void SetGroup(CMetaparmArray& list, const CMetaparmGroup& group);
// One group per metaparameter with slaves, in index order; SetGroups
// replaces every group of the list with those given.
void GetGroups(const CMetaparmArray& list, CArrayEx<CMetaparmGroup>& groups);
void SetGroups(CMetaparmArray& list, const CArrayEx<CMetaparmGroup>& groups);
void AddSlave(CMetaparmArray& list, int master, int slave);
// Takes i out of its group, or dissolves the group i is master of.
void Ungroup(CMetaparmArray& list, int i);
// Dissolves the whole group i belongs to.
void UngroupGroup(CMetaparmArray& list, int i);
void InsertMetaparm(CMetaparmArray& list, int i, const CMetaparm& mp);
// A metaparameter that drove the deleted one is left without a target.
void DeleteMetaparm(CMetaparmArray& list, int i);
void MoveMetaparm(CMetaparmArray& list, int from, int to);
// Ungroups i and gives it the initial values of a new metaparameter.
void ResetMetaparm(CMetaparmArray& list, int i);
