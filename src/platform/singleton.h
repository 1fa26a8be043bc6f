// Single components: the first copy sets the static `instance`; a second copy destroys its
// own scene object.
#pragma once

#include "platform/engine.h"

namespace velmora {

// Call from Awake. Returns false when this copy is a duplicate (its object is being destroyed).
template <class T>
bool claimInstance(T* self) {
    if (T::instance && T::instance != self) {
        self->engine().scene().destroy(self->gameObject());
        return false;
    }
    T::instance = self;
    return true;
}

// Call from OnDestroy.
template <class T>
void releaseInstance(T* self) {
    if (T::instance == self) T::instance = nullptr;
}

}  // namespace velmora
