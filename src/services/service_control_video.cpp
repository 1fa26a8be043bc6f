#include "services/service_control.h"

namespace velmora {

void ServiceControl::StartVideo() {}
void ServiceControl::UpdateVideo() {}
void ServiceControl::DestroyVideo() {}
void ServiceControl::referencesVideo(RefTable&) {}

}  // namespace velmora
