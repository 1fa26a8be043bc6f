/*
 * Couples game objects to bodies in a shapeless Box2D world and loads the component's settings
 * from JSON. Enabling a component adds it to the world's list and builds its body and joint from
 * the object's pose; disabling or destroying it tears them down but keeps the velocity for the
 * next body. A step first sends changed settings and outside moves to the bodies, then simulates,
 * then writes poses back. The two directions share written_, the pose last seen on the object,
 * which tells an outside move from the simulation's own. Object poses are in degrees and object
 * units, Box2D's in radians and body units, so values are converted at each crossing.
 */
#include "platform/rigidbody.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <box2d/box2d.h>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/ui.h"

namespace velmora {

namespace {
b2Vec2 toB2(Vec2 v) {
    return {v.x, v.y};
}
Vec2 fromB2(b2Vec2 v) {
    return {v.x, v.y};
}

b2BodyType toB2(RigidbodyType2D t) {
    switch (t) {
        case RigidbodyType2D::Kinematic:
            return b2_kinematicBody;
        case RigidbodyType2D::Static:
            return b2_staticBody;
        default:
            return b2_dynamicBody;
    }
}

// Moves below these count as the object's own (float noise of the write-back), not a move.
constexpr float kMoveTolerance = 1e-5f;
// In degrees, while the move tolerance is in the object's own units.
constexpr float kTurnTolerance = 1e-4f;
}  // namespace

// ---------------------------------------------------------------- world

PhysicsWorld2D::PhysicsWorld2D(Engine& e) : engine_(e), world_(std::make_unique<b2World>(b2Vec2(0, -9.81f))) {
    // The default definition puts the ground at the origin with no turn; makeBody relies on this
    // when it uses a world point as the ground's local anchor.
    b2BodyDef def;
    def.type = b2_staticBody;
    ground_ = world_->CreateBody(&def);
}

// The Box2D bodies are freed with world_ after this runs. Clearing the pointers keeps a component
// that outlives the world from calling remove on it in its destructor.
PhysicsWorld2D::~PhysicsWorld2D() {
    // Bodies normally leave with their objects first; any left behind forget the world.
    for (Rigidbody2D* rb : bodies_) {
        rb->world_ = nullptr;
        rb->body_ = nullptr;
        rb->joint_ = nullptr;
    }
}

Vec2 PhysicsWorld2D::gravity() const {
    return fromB2(world_->GetGravity());
}
void PhysicsWorld2D::setGravity(Vec2 g) {
    world_->SetGravity(toB2(g));
}

void PhysicsWorld2D::add(Rigidbody2D& rb) {
    if (std::find(bodies_.begin(), bodies_.end(), &rb) != bodies_.end()) return;
    bodies_.push_back(&rb);
    // Set before makeBody, which does nothing without a world.
    rb.world_ = this;
    rb.makeBody();
}

void PhysicsWorld2D::remove(Rigidbody2D& rb) {
    // Goes first because destroyBody reaches the Box2D world through rb.world_.
    rb.destroyBody();
    rb.world_ = nullptr;
    bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), &rb), bodies_.end());
}

void PhysicsWorld2D::step(float dt) {
    if (bodies_.empty() || dt <= 0) return;
    // Outside moves must reach the bodies before the simulation; otherwise the write-back below
    // would overwrite them with the old course.
    for (Rigidbody2D* rb : bodies_) {
        rb->applySettings();
        rb->pullFromObject();
    }
    world_->Step(dt, velocityIterations, positionIterations);
    ++steps_;
    // Indexed, with the size read anew each turn, so the loop stays in bounds if writing a pose
    // changes the list; iterators could be invalidated.
    for (std::size_t i = 0; i < bodies_.size(); ++i) bodies_[i]->pushToObject();
}

// ---------------------------------------------------------------- body

Rigidbody2D::Rigidbody2D(const Rigidbody2D& o)
    : ComponentOf<Rigidbody2D>(o),
      bodyType(o.bodyType),
      mass(o.mass),
      inertia(o.inertia),
      gravityScale(o.gravityScale),
      linearDamping(o.linearDamping),
      angularDamping(o.angularDamping),
      freezeRotation(o.freezeRotation),
      joint(o.joint),
      anchor(o.anchor),
      connectedAnchor(o.connectedAnchor),
      useLimits(o.useLimits),
      lowerAngle(o.lowerAngle),
      upperAngle(o.upperAngle),
      springAxis(o.springAxis),
      frequency(o.frequency),
      dampingRatio(o.dampingRatio),
      velocity_(o.velocity()),
      angularVelocity_(o.angularVelocity()) {}

// Catches a component destroyed while still in the world. After OnDisable or OnDestroy has removed
// it, world_ is null and nothing happens here.
Rigidbody2D::~Rigidbody2D() {
    if (world_) world_->remove(*this);
}

bool Rigidbody2D::isUi() const {
    return gameObject() && gameObject()->getComponent<RectTransform>() != nullptr;
}

float Rigidbody2D::unitScale() const {
    return isUi() ? PhysicsWorld2D::kUiUnitsPerMeter : 1.0f;
}

Rigidbody2D::Pose Rigidbody2D::readObjectPose() const {
    GameObject* o = gameObject();
    if (auto* rt = o->getComponent<RectTransform>()) return {rt->anchoredPosition, o->localAngle()};
    return {o->position().xy(), o->angle()};
}

void Rigidbody2D::writeObjectPose(const Pose& p) {
    GameObject* o = gameObject();
    if (auto* rt = o->getComponent<RectTransform>()) {
        rt->anchoredPosition = p.position;  // the UI lays out from it at every use
        o->setLocalAngle(p.angle);
        return;
    }
    // The simulation is flat, so the object's depth is carried over unchanged.
    Vec3 at = o->position();
    o->setPosition({p.position, at.z});
    o->setAngle(p.angle);
}

// Compares the object with written_ rather than with the body, so a difference means someone else
// moved it. The body then jumps to the new pose but keeps its velocity.
void Rigidbody2D::pullFromObject() {
    if (!body_) return;
    Pose now = readObjectPose();
    bool moved = std::fabs(now.position.x - written_.position.x) > kMoveTolerance ||
                 std::fabs(now.position.y - written_.position.y) > kMoveTolerance ||
                 std::fabs(deltaAngle(written_.angle, now.angle)) > kTurnTolerance;
    if (!moved) return;
    // Keep the body's own turn count so a hinge's angle does not jump by whole turns.
    float turns = body_->GetAngle() * kRadToDeg;
    // Adds just the shortest turn to the body's unbounded angle: a body at 725 degrees normalizes
    // to 5, so an object now at 10 gives 725 + 5 = 730, not 10.
    float angle = turns + deltaAngle(normalizeAngle(turns), now.angle);
    body_->SetTransform(toB2(now.position / unitScale()), angle * kDegToRad);
    written_ = now;
}

// Static and sleeping bodies have not moved, so their objects are left alone and written_ stays
// valid.
void Rigidbody2D::pushToObject() {
    if (!body_ || body_->GetType() == b2_staticBody || !body_->IsAwake()) return;
    writeObjectPose({fromB2(body_->GetPosition()) * unitScale(), body_->GetAngle() * kRadToDeg});
    // Read back instead of storing the pose just written, because rounding on the way through the
    // object's transform could otherwise look like an outside move at the next step.
    written_ = readObjectPose();
}

// Sends a setting only when it differs from applied_. This matters beyond cost: SetFixedRotation
// also zeroes the spin, so calling it every step would stop the body turning.
void Rigidbody2D::applySettings() {
    if (!body_) return;
    bool massStale = false;
    if (applied_.type != bodyType) {
        body_->SetType(toB2(bodyType));  // resets the mass data
        applied_.type = bodyType;
        massStale = true;
    }
    if (applied_.freezeRotation != freezeRotation) {
        body_->SetFixedRotation(freezeRotation);  // so does this
        applied_.freezeRotation = freezeRotation;
        massStale = true;
    }
    // With no shapes, Box2D has nothing to derive the mass from, so it must be given again after
    // each reset. SetMassData is ignored on static and kinematic bodies; a later switch to dynamic
    // marks the mass stale and sends it then.
    if (massStale || applied_.mass != mass || applied_.inertia != inertia) {
        b2MassData md;
        // Box2D turns a mass of zero or less into 1; the floor keeps such a body very light
        // instead.
        md.mass = std::max(mass, 1e-4f);
        md.center = {0, 0};
        // A unit square: m (1² + 1²) / 12.
        md.I = inertia > 0 ? inertia : md.mass / 6.0f;
        body_->SetMassData(&md);
        applied_.mass = mass;
        applied_.inertia = inertia;
    }
    if (applied_.gravityScale != gravityScale) body_->SetGravityScale(applied_.gravityScale = gravityScale);
    if (applied_.linearDamping != linearDamping)
        body_->SetLinearDamping(applied_.linearDamping = linearDamping);
    if (applied_.angularDamping != angularDamping)
        body_->SetAngularDamping(applied_.angularDamping = angularDamping);
}

// Builds the body from the object's pose and the kept velocity, then its mass, then the joint. The
// order matters: the joint needs the body's transform for its anchor and its mass for the spring.
void Rigidbody2D::makeBody() {
    if (!world_ || body_) return;
    Pose p = readObjectPose();
    float k = unitScale();
    b2BodyDef def;
    def.type = toB2(bodyType);
    def.position = toB2(p.position / k);
    def.angle = p.angle * kDegToRad;
    def.linearVelocity = toB2(velocity_);
    def.angularVelocity = angularVelocity_ * kDegToRad;
    def.linearDamping = linearDamping;
    def.angularDamping = angularDamping;
    def.gravityScale = gravityScale;
    def.fixedRotation = freezeRotation;
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(this);
    body_ = world_->world().CreateBody(&def);
    // The body starts exactly at this pose, so the first pull sees no move.
    written_ = p;
    // The reset leaves the recorded mass and inertia at -1, so ordinary values count as changed
    // and get sent. The settings already in the definition are recorded as applied, which also
    // spares the initial spin from a SetFixedRotation call.
    applied_ = Applied{};
    applied_.type = bodyType;
    applied_.freezeRotation = freezeRotation;
    applied_.gravityScale = gravityScale;
    applied_.linearDamping = linearDamping;
    applied_.angularDamping = angularDamping;
    applySettings();  // the mass

    if (joint == JointKind2D::None) return;
    // The jointed point in the object's parent (UI) or world space, then in body units.
    GameObject* o = gameObject();
    Vec2 at;
    if (isUi()) {
        Vec3 s = o->localScale();
        // Scale comes before the turn: an anchor of (0, 50) at scale 2 becomes (0, 100), which is
        // then rotated by the object's angle.
        at = p.position + rotate({anchor.x * s.x, anchor.y * s.y}, p.angle);
    } else {
        at = o->transformPoint(anchor);
    }
    b2Vec2 onBody = body_->GetLocalPoint(toB2(at / k));
    // Without a connectedAnchor the pin coincides with the anchor, so the joint starts at rest.
    // With one placed elsewhere, the joint pulls the body towards it.
    b2Vec2 pin = toB2((connectedAnchor ? *connectedAnchor : at) / k);
    b2Body* ground = world_->ground();
    if (joint == JointKind2D::Hinge) {
        b2RevoluteJointDef jd;
        jd.bodyA = ground;
        jd.bodyB = body_;
        jd.localAnchorA = pin;  // the ground sits at the origin, unturned
        jd.localAnchorB = onBody;
        // Limits count from the starting angle: a body made at 30 degrees with limits -20 and 20
        // may turn between 10 and 50.
        jd.referenceAngle = body_->GetAngle();
        jd.enableLimit = useLimits;
        // Sorted because Box2D requires the lower limit not to exceed the upper, so the two may be
        // given in either order.
        jd.lowerAngle = std::min(lowerAngle, upperAngle) * kDegToRad;
        jd.upperAngle = std::max(lowerAngle, upperAngle) * kDegToRad;
        joint_ = world_->world().CreateJoint(&jd);
    } else {
        // A wheel joint gives the spring along one axis and free turning about the anchor. The
        // axis belongs to the ground, so it does not turn with the body.
        b2WheelJointDef jd;
        jd.bodyA = ground;
        jd.bodyB = body_;
        jd.localAnchorA = pin;
        jd.localAnchorB = onBody;
        b2Vec2 axis = toB2(springAxis);
        // Normalize returns the former length; an axis of practically no length has no direction,
        // so it falls back to straight up.
        if (axis.Normalize() < b2_epsilon) axis = {0, 1};
        jd.localAxisA = axis;
        // The ground has no mass, so the body's alone counts. Mass 1, frequency 2 and damping
        // ratio 0.3 give a stiffness of (2π·2)² ≈ 158 and a damping of 2·0.3·4π ≈ 7.5. These are
        // fixed here, so a later mass change alters the bobbing rate until rebuild.
        b2LinearStiffness(jd.stiffness, jd.damping, std::max(frequency, 0.0f), std::max(dampingRatio, 0.0f),
                          ground, body_);
        joint_ = world_->world().CreateJoint(&jd);
    }
}

void Rigidbody2D::destroyBody() {
    if (!body_) return;
    // Saved before the body goes, so disabling and enabling again, or a rebuild, resumes the
    // motion.
    velocity_ = fromB2(body_->GetLinearVelocity());
    angularVelocity_ = body_->GetAngularVelocity() * kRadToDeg;
    if (world_) world_->world().DestroyBody(body_);  // its joint goes with it
    body_ = nullptr;
    joint_ = nullptr;
}

// Keeps the component's place in the world's list. The new start pose also becomes the zero of the
// hinge limits and, without a connectedAnchor, the new pin. Without a body there is nothing to do,
// as makeBody reads the settings later.
void Rigidbody2D::rebuild() {
    if (!world_ || !body_) return;
    destroyBody();
    makeBody();
}

Vec2 Rigidbody2D::velocity() const {
    return body_ ? fromB2(body_->GetLinearVelocity()) : velocity_;
}

void Rigidbody2D::setVelocity(Vec2 v) {
    if (body_)
        body_->SetLinearVelocity(toB2(v));
    else
        velocity_ = v;
}

float Rigidbody2D::angularVelocity() const {
    return body_ ? body_->GetAngularVelocity() * kRadToDeg : angularVelocity_;
}

void Rigidbody2D::setAngularVelocity(float degPerSecond) {
    if (body_)
        body_->SetAngularVelocity(degPerSecond * kDegToRad);
    else
        angularVelocity_ = degPerSecond;
}

// For mass 2, an impulse of 4 adds 2 to the speed at once, while a force of 4 over a 0.02 step
// adds 0.04. Passing true wakes a sleeping body, which would otherwise ignore the push.
void Rigidbody2D::AddForce(Vec2 force, ForceMode2D mode) {
    if (!body_) return;  // like any push on a body that is not simulated
    if (mode == ForceMode2D::Impulse)
        body_->ApplyLinearImpulseToCenter(toB2(force), true);
    else
        body_->ApplyForceToCenter(toB2(force), true);
}

// Torque is in Box2D's radian-based units, though speeds are reported in degrees: an impulse of 1
// on the default inertia of 1/6 adds 6 radians, about 344 degrees, per second.
void Rigidbody2D::AddTorque(float torque, ForceMode2D mode) {
    if (!body_) return;
    if (mode == ForceMode2D::Impulse)
        body_->ApplyAngularImpulse(torque, true);
    else
        body_->ApplyTorque(torque, true);
}

// Without a body, the object's pose is converted to the same units, so callers get comparable
// values either way; without an object the result is zero.
Vec2 Rigidbody2D::position() const {
    if (body_) return fromB2(body_->GetPosition());
    return gameObject() ? readObjectPose().position / unitScale() : Vec2{};
}

float Rigidbody2D::rotation() const {
    if (body_) return body_->GetAngle() * kRadToDeg;
    return gameObject() ? readObjectPose().angle : 0.0f;
}

void Rigidbody2D::OnEnable() {
    GameObject* o = gameObject();
    // An object outside a scene gets no body.
    if (!o || !o->scene()) return;
    engine().physicsWorld().add(*this);
}

void Rigidbody2D::OnDisable() {
    if (world_) world_->remove(*this);
}

void Rigidbody2D::OnDestroy() {
    if (world_) world_->remove(*this);
}

// ---------------------------------------------------------------- content

namespace {
// Matches text regardless of case, so the names passed in must be lowercase. A missing or null key
// gives the fallback silently, an unknown word gives it with a warning.
template <class E>
E enumValue(const nlohmann::json& j, const char* key, E fallback,
            std::initializer_list<std::pair<const char*, E>> names, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return fallback;
    jsonExpect(*it, JsonKind::Text);
    std::string v = it->get<std::string>();
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
    for (auto& [name, value] : names)
        if (v == name) return value;
    log::warn("content: Rigidbody2D on '" + where + "': unknown " + key + " " + it->dump());
    return fallback;
}
}  // namespace

void registerRigidbodyComponents(ComponentRegistry& r) {
    // Current field values serve as the defaults, so a key left out keeps what the component
    // already has.
    r.add<Rigidbody2D>([](Component& c, const nlohmann::json& j, LoadContext& ctx) {
        auto& rb = static_cast<Rigidbody2D&>(c);
        if (!j.is_object()) return;
        std::string where = ctx.self() ? ctx.self()->path() : std::string();
        rb.bodyType = enumValue(j, "bodyType", rb.bodyType,
                                {{"dynamic", RigidbodyType2D::Dynamic},
                                 {"kinematic", RigidbodyType2D::Kinematic},
                                 {"static", RigidbodyType2D::Static}},
                                where);
        rb.mass = jsonValue(j, "mass", rb.mass);
        rb.inertia = jsonValue(j, "inertia", rb.inertia);
        rb.gravityScale = jsonValue(j, "gravityScale", rb.gravityScale);
        // The inner lookup supplies the default for the outer one, so linearDamping wins when drag
        // is present too; the angular pair works alike.
        rb.linearDamping = jsonValue(j, "linearDamping", jsonValue(j, "drag", rb.linearDamping));
        rb.angularDamping = jsonValue(j, "angularDamping", jsonValue(j, "angularDrag", rb.angularDamping));
        rb.freezeRotation = jsonValue(j, "freezeRotation", rb.freezeRotation);
        rb.joint = enumValue(
            j, "joint", rb.joint,
            {{"none", JointKind2D::None}, {"hinge", JointKind2D::Hinge}, {"spring", JointKind2D::Spring}},
            where);
        if (auto it = j.find("anchor"); it != j.end()) rb.anchor = jsonVec2(*it, rb.anchor);
        // Left unset when missing or null, which makes makeBody pin the body where its anchor is.
        if (auto& a = jsonMember(j, "connectedAnchor"); !a.is_null()) rb.connectedAnchor = jsonVec2(a);
        rb.useLimits = jsonValue(j, "useLimits", rb.useLimits);
        rb.lowerAngle = jsonValue(j, "lowerAngle", rb.lowerAngle);
        rb.upperAngle = jsonValue(j, "upperAngle", rb.upperAngle);
        if (auto it = j.find("springAxis"); it != j.end()) rb.springAxis = jsonVec2(*it, rb.springAxis);
        rb.frequency = jsonValue(j, "frequency", rb.frequency);
        rb.dampingRatio = jsonValue(j, "dampingRatio", rb.dampingRatio);
        // Before a body exists this is just stored, and makeBody hands it over as the starting
        // velocity.
        if (auto it = j.find("velocity"); it != j.end()) rb.setVelocity(jsonVec2(*it));
    });
}

}  // namespace velmora
