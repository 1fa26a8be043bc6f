// The store as the game sees it: buy a product by its identifier and hear, once, how it ended.
// The answer may come on any thread.
#pragma once

#include <functional>
#include <string>

#include "platform/stand_in_service.h"

namespace velmora {

enum class PurchaseOutcome { Purchased, Cancelled, Failed };

class StoreService {
public:
    using Done = std::function<void(PurchaseOutcome)>;
    virtual ~StoreService() = default;
    virtual void purchase(const std::string& productId, Done done) = 0;
};

// The store of a build without a store (platform/stand_in_service.h).
class StandInStore : public StoreService {
public:
    void purchase(const std::string& productId, Done done) override {
        answers.request(productId, std::move(done));
    }
    StandInAnswers<PurchaseOutcome> answers;
};

}  // namespace velmora
