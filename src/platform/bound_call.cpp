#include "platform/bound_call.h"

#include "platform/refs.h"

namespace velmora {

void boundCallReferences(RefTable& t, BoundCall& call) {
    t.ref("target", call.target, ".");
}

void readBoundCalls(const nlohmann::json& j, std::vector<BoundCall>& calls) {
    if (!j.is_array()) return;
    std::size_t i = 0;
    for (auto& cj : j) {
        if (!cj.is_object()) continue;
        if (i == calls.size()) calls.emplace_back();
        BoundCall& c = calls[i++];
        c.component = cj.value("component", std::string("GameObject"));
        c.method = cj.value("method", std::string());
        c.arg = cj.value("arg", nlohmann::json());
    }
}

}  // namespace velmora
