#pragma once
// One entry of the undo history: what kind of edit (code), what it concerns
// (control: a slot or parameter index), two words of saved value and an
// optional shared object for bulky state. The root that saves a state decides
// how the words are used. Copying a state shares its object.
#include <cstdint>

#include "platform/RefObj.h"

class CUndoState {
public:
    // The control of a state that does not count as a modification.
    static constexpr int16_t INSIGNIFICANT = INT16_MIN;

    CUndoState() = default;
    CUndoState(int control, int code) : m_Control(static_cast<int16_t>(control)), m_Code(static_cast<uint16_t>(code)) {}

    int GetCtrlID() const { return m_Control; }
    int GetCode() const { return m_Code; }
    bool IsSignificant() const { return m_Control != INSIGNIFICANT; }
    bool IsMatch(int control, int code) const { return m_Control == control && m_Code == code; }

    CRefPtr<CRefObj> m_Obj;  // null when the words say it all
    union {
        int32_t i;
        uint32_t u;
        float f;
        int16_t w[2];
        uint8_t b[4];
    } m_Val[2] = {};

private:
    int16_t m_Control = 0;
    uint16_t m_Code = 0;
};
