// Helpers for registering the methods content binds to buttons, tween completions and animation
// events (see UiActions in platform/ui.h).
#pragma once

#include <functional>

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/object.h"
#include "platform/ui.h"

namespace velmora::bound {

// An object argument of a bound call: a path from the scene root, or from the root of the main
// scene ("Canvas/PanelWin"); null when absent.
inline GameObject* object(Component& c, const nlohmann::json& arg) {
    return boundObjectArg(c.engine().scene(), arg);
}

template <class T>
T* component(Component& c, const nlohmann::json& arg) {
    GameObject* o = object(c, arg);
    return o ? o->getComponent<T>() : nullptr;
}

// "T.name" runs fn() on the bound component; the argument is ignored.
template <class T>
void noArg(UiActions& a, const char* name, void (T::*fn)()) {
    a.add<T>(name, std::function<void(T&, const nlohmann::json&)>(
                       [fn](T& t, const nlohmann::json&) { (t.*fn)(); }));
}

// "T.name" runs fn(object) with the object the argument names (null when it names none).
template <class T>
void objectArg(UiActions& a, const char* name, void (T::*fn)(GameObject*)) {
    a.add<T>(name, std::function<void(T&, const nlohmann::json&)>(
                       [fn](T& t, const nlohmann::json& arg) { (t.*fn)(object(t, arg)); }));
}

// "name" on any object runs fn on the single instance of T (nothing while there is none), with
// the object the call was bound to.
template <class T>
void onInstance(UiActions& a, const char* name,
                std::function<void(T&, GameObject&, const nlohmann::json&)> fn) {
    a.addObject(name, [fn = std::move(fn)](GameObject& o, const nlohmann::json& arg) {
        if (T::instance) fn(*T::instance, o, arg);
    });
}

}  // namespace velmora::bound
