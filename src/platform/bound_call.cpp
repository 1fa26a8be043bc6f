#include "platform/bound_call.h"

#include "platform/refs.h"
#include "platform/resources.h"

namespace velmora {

void boundCallReferences(RefTable& t, BoundCall& call) {
    t.ref("target", call.target, ".");
}

void readBoundCalls(const nlohmann::json& j, std::vector<BoundCall>& calls) {
    if (j.is_null()) return;
    jsonExpect(j, JsonKind::Array);
    std::size_t i = 0;
    for (auto& cj : j) {
        // Every entry counts, so the calls pair by position with the references already read.
        jsonExpect(cj, JsonKind::Object);
        if (i == calls.size()) calls.emplace_back();
        BoundCall& c = calls[i++];
        c.component = jsonValue(cj, "component", std::string("GameObject"));
        c.method = jsonValue(cj, "method", std::string());
        c.arg = jsonMember(cj, "arg");
    }
}

}  // namespace velmora
