// Calls bound in content: a button's onClick, a trigger's entries, a tween's onComplete.
//
//     "onClick": [ { "target": "Canvas/PanelWin", "component": "UIManager", "method": "PopPanel",
//                    "arg": "Canvas/PanelWin" } ]
//
// The target is a reference like any other (declared through boundCallReferences, so copies of a
// template call the copies of their targets); component, method and arg are plain values.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/object.h"

namespace velmora {

// Calls `method` of the component of type `component` on `target` (component "GameObject"
// means the object itself).
struct BoundCall {
    ObjectHandle target;
    std::string component;
    std::string method;
    nlohmann::json arg;  // one optional argument, passed as it is
};

// Declares a call's reference: its target (absent in content: the file's root).
void boundCallReferences(RefTable& t, BoundCall& call);
// Reads the plain values of the calls listed in `j` (an array of objects) into calls[i] for the
// i-th object, adding calls when there are fewer; component defaults to "GameObject".
void readBoundCalls(const nlohmann::json& j, std::vector<BoundCall>& calls);

}  // namespace velmora
