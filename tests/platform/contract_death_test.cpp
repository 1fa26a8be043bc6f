// Debug builds check the contracts the engine headers state: a broken one stops the program at
// the faulty call and names the place. Release builds compile the checks out, and so this file.
#include "platform/assert.h"

#include <gtest/gtest.h>

#if VELMORA_ASSERTS_ENABLED

#include "platform/engine.h"
#include "platform/object.h"
#include "platform/tween.h"

namespace velmora {
namespace {

class ContractDeathTest : public ::testing::Test {
protected:
    // The engine may run threads of its own: re-run the test binary for the dying child.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ContractDeathTest, ChildIndexPastTheLastChildStopsAtTheCall) {
    Engine engine{EngineConfig{}};
    GameObject* parent = engine.scene().create("parent");
    parent->addChild("only");
    EXPECT_EQ(parent->child(0)->name(), "only");
    EXPECT_DEATH(parent->child(1), "object\\.h:[0-9]+: GameObject::child: index past the last child");
}

TEST_F(ContractDeathTest, TweenHandleGivenToAnotherManagerStops) {
    Engine a{EngineConfig{}};
    Engine b{EngineConfig{}};
    float value = 0;
    TweenHandle h = a.tweens().to([&] { return value; }, [&](float v) { value = v; }, 1.0f, 1.0f);
    ASSERT_TRUE(a.tweens().isActive(h));
    EXPECT_DEATH(b.tweens().kill(h), "tween\\.cpp:[0-9]+: TweenManager: a handle of another manager");
}

}  // namespace
}  // namespace velmora

#endif
