// Reaches up: the layer test must reject this tree.
#include "core/above.h"
