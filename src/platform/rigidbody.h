// Simulated 2D bodies for decorations that swing, bob and get pushed: a Box2D world of its own,
// apart from the collision queries of physics.h (bodies here carry no shapes and never collide;
// they move under gravity, forces, damping and a joint to a fixed pin).
//
// Stepping: the engine steps the world once per fixed step, right after that step's FixedUpdate
// calls; before the step, an object moved by someone else since the last step (a tween, game
// code) carries its body along; after it, every moving body's pose is written back to its object.
// Forces added between two steps (AddForce from an Update) act during the next step, then clear.
//
// Units: a scene object's body lives in world units (its world position and angle). A UI object
// (one with a RectTransform) lives in its parent rectangle's units divided by kUiUnitsPerMeter
// (its anchoredPosition and local angle), the ratio of sprite pixels to world units; so the same
// gravity, masses and forces mean the same on a canvas, and Box2D's speed limit (two units per
// step) does not hold back a decoration moving a few hundred canvas units a second.
// Everything the component reports or takes (velocity, forces, position) is in body units.
//
// The world is made at the first body (Engine::physicsWorld) and holds one static ground body,
// the fixed end of every joint. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"

class b2World;
class b2Body;
class b2Joint;

namespace velmora {

class Engine;
class ComponentRegistry;
class Rigidbody2D;

enum class RigidbodyType2D { Dynamic, Kinematic, Static };
// Force: applied over the next step (a push per frame adds up over time); Impulse: a change of
// momentum at once.
enum class ForceMode2D { Force, Impulse };
// Hinge: the body turns about its anchor, pinned in place. Spring: the body's anchor slides along
// an axis through the pin, pulled back to the pin by a damped spring (so by default it rests where
// it started), and the body turns freely about the anchor unless its rotation is frozen.
enum class JointKind2D { None, Hinge, Spring };

class PhysicsWorld2D {
public:
    static constexpr float kUiUnitsPerMeter = 100;

    explicit PhysicsWorld2D(Engine& e);
    ~PhysicsWorld2D();
    PhysicsWorld2D(const PhysicsWorld2D&) = delete;
    PhysicsWorld2D& operator=(const PhysicsWorld2D&) = delete;

    Vec2 gravity() const;
    void setGravity(Vec2 g);  // default (0, -9.81)
    int velocityIterations = 8;
    int positionIterations = 3;

    // One fixed step: objects moved from outside carry their bodies, the world steps by dt,
    // moving bodies write their poses back.
    void step(float dt);
    // Bodies in the world (ground excluded).
    int bodyCount() const { return static_cast<int>(bodies_.size()); }
    std::uint64_t stepCount() const { return steps_; }

    b2World& world() { return *world_; }
    b2Body* ground() const { return ground_; }

private:
    friend class Rigidbody2D;
    void add(Rigidbody2D& rb);
    void remove(Rigidbody2D& rb);

    Engine& engine_;
    std::unique_ptr<b2World> world_;
    b2Body* ground_ = nullptr;
    std::vector<Rigidbody2D*> bodies_;  // in the order they joined
    std::uint64_t steps_ = 0;
};

class Rigidbody2D : public ComponentOf<Rigidbody2D> {
public:
    static constexpr const char* kTypeName = "Rigidbody2D";

    Rigidbody2D() = default;
    // A copy has the same settings and velocity, and no body until it is enabled in a scene.
    Rigidbody2D(const Rigidbody2D& other);
    Rigidbody2D& operator=(const Rigidbody2D&) = delete;
    ~Rigidbody2D() override;

    // --- settings: read at every step (the joint ones when the body is made, see rebuild) ---
    RigidbodyType2D bodyType = RigidbodyType2D::Dynamic;
    float mass = 1;
    // Rotational inertia about the centre; 0 or less: that of a unit square of the body's mass.
    float inertia = 0;
    float gravityScale = 1;
    float linearDamping = 0;
    float angularDamping = 0.05f;
    bool freezeRotation = false;

    JointKind2D joint = JointKind2D::None;
    // The jointed point on the body, in the object's own units (before its scale; rectangle units,
    // from the pivot, for a UI object).
    Vec2 anchor{};
    // Where the pin is, in the units of the object's position (world units, or the parent
    // rectangle's for a UI object). Unset: where the anchor is when the body is made.
    std::optional<Vec2> connectedAnchor;
    // Hinge: optional limits of the turn, in degrees from the starting angle.
    bool useLimits = false;
    float lowerAngle = 0, upperAngle = 0;
    // Spring: the axis it slides along (world or parent space), its frequency and damping.
    Vec2 springAxis{0, 1};
    float frequency = 2;
    float dampingRatio = 0.3f;

    // --- motion (body units) ---
    Vec2 velocity() const;
    void setVelocity(Vec2 v);
    float angularVelocity() const;  // degrees per second
    void setAngularVelocity(float degPerSecond);
    void AddForce(Vec2 force, ForceMode2D mode = ForceMode2D::Force);
    void AddTorque(float torque, ForceMode2D mode = ForceMode2D::Force);
    // Body position (centre) and angle in degrees.
    Vec2 position() const;
    float rotation() const;

    // True while the body is in the world: its object active in the running scene, it enabled.
    bool simulated() const { return body_ != nullptr; }
    b2Body* body() const { return body_; }
    b2Joint* jointHandle() const { return joint_; }
    // Makes the body and joint anew at the object's present pose (after changing joint settings
    // of a live body); the velocity is kept.
    void rebuild();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class PhysicsWorld2D;
    struct Pose {
        Vec2 position{};
        float angle = 0;  // degrees
    };
    bool isUi() const;
    float unitScale() const;  // object units per body unit
    Pose readObjectPose() const;
    void writeObjectPose(const Pose& p);
    // Body pose from the object, and back.
    void pullFromObject();
    void pushToObject();
    void applySettings();
    void makeBody();
    void destroyBody();

    PhysicsWorld2D* world_ = nullptr;
    b2Body* body_ = nullptr;
    b2Joint* joint_ = nullptr;
    Pose written_{};  // the object pose as it read after the last write-back
    // Kept while there is no body, handed to it when it is made.
    Vec2 velocity_{};
    float angularVelocity_ = 0;
    // Settings last given to the body.
    struct Applied {
        RigidbodyType2D type = RigidbodyType2D::Dynamic;
        float mass = -1, inertia = -1, gravityScale = 0, linearDamping = -1, angularDamping = -1;
        bool freezeRotation = false;
    } applied_;
};

void registerRigidbodyComponents(ComponentRegistry& r);

}  // namespace velmora
