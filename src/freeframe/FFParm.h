#pragma once
// The state of one plugin parameter of a FreeFrame stage.
#include <string>

class CFFParm {
public:
    std::string m_Name;  // from getParameterName, trimmed
    float m_Value = 0;   // last value sent to, or taken for, the plugin
};
