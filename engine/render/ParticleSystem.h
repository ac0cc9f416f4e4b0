/*
 * Holds an emitter's settings together with its live particles. Most settings are a base value
 * with a variance, sampled when a particle is born, so changing them affects later particles and
 * leaves live ones alone. Gravity is read at each update, and texture and blend function at each
 * draw, so those changes reach live particles too.
 */
#pragma once

#include <random>
#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/platform/Value.h"
#include "engine/render/RenderTypes.h"

namespace ve {

class Texture;

// A gravity-mode particle emitter read from a property list (keys in
// docs/resources.md). Particles live in the emitter's own space. Emission runs
// while the node is on stage. A missing or corrupt file: one log line and a
// system that emits nothing.
class ParticleSystem : public Node {
public:
    static ParticleSystem* create(const std::string& plistFile);
    static ParticleSystem* createWithTotalParticles(unsigned count);
    ParticleSystem();
    ~ParticleSystem() override;
    bool init() override { return true; }
    bool initWithFile(const std::string& plistFile);
    bool initWithDictionary(const ValueMap& dict, const std::string& textureDir);
    bool initWithTotalParticles(unsigned count);

    // -1 = forever.
    void setDuration(float d) { duration_ = d; }
    float getDuration() const { return duration_; }
    // Particles per second; at zero or below update() emits none.
    void setEmissionRate(float r) { emissionRate_ = r; }
    float getEmissionRate() const { return emissionRate_; }
    void setTotalParticles(unsigned n);
    unsigned getTotalParticles() const { return total_; }
    // In seconds. The variance is an amount added or taken away, as in the setters below, not a
    // fraction.
    void setLife(float life, float variance = 0) { life_ = life, lifeVar_ = variance; }
    float getLife() const { return life_; }
    // Degrees, 0 = right, counter-clockwise.
    void setAngle(float a, float variance = 0) { angle_ = a, angleVar_ = variance; }
    float getAngle() const { return angle_; }
    void setSpeed(float s, float variance = 0) { speed_ = s, speedVar_ = variance; }
    float getSpeed() const { return speed_; }
    void setGravity(const Vec2& g) { gravity_ = g; }
    const Vec2& getGravity() const { return gravity_; }
    // Half the width and height of the area around the node's origin where particles are born.
    void setPosVar(const Vec2& v) { posVar_ = v; }
    void setStartColor(const Color4F& c, const Color4F& variance = {0, 0, 0, 0}) { startColor_ = c, startColorVar_ = variance; }
    void setEndColor(const Color4F& c, const Color4F& variance = {0, 0, 0, 0}) { endColor_ = c, endColorVar_ = variance; }
    const Color4F& getStartColor() const { return startColor_; }
    const Color4F& getEndColor() const { return endColor_; }
    // End size -1 = the start size.
    void setStartSize(float s, float variance = 0) { startSize_ = s, startSizeVar_ = variance; }
    void setEndSize(float s, float variance = 0) { endSize_ = s, endSizeVar_ = variance; }
    float getStartSize() const { return startSize_; }
    float getEndSize() const { return endSize_; }
    // Retains the new texture and releases the old one; with null, draw() does nothing.
    void setTexture(Texture* t);
    Texture* getTexture() const { return texture_; }
    void setBlendFunc(BlendFunc b) { blend_ = b; }
    BlendFunc getBlendFunc() const { return blend_; }
    // Removes itself from its parent once stopped and empty.
    void setAutoRemoveOnFinish(bool on) { autoRemove_ = on; }

    void resetSystem();
    void stopSystem();
    // Tells whether emission is on; particles may still be alive after it turns false.
    bool isActive() const { return active_; }
    unsigned getParticleCount() const { return unsigned(particles_.size()); }
    bool isLoaded() const { return loaded_; }

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void draw(Renderer* renderer, const AffineTransform& transform) override;

private:
    // Velocity and the delta fields are per second, and life is the time left in seconds. The
    // deltas are fixed at birth.
    struct Particle {
        Vec2 pos, vel;
        Color4F color, deltaColor;
        float size, deltaSize;
        float life;
    };
    void emit();
    float rnd(float base, float var);

    // Order carries no meaning, as expired particles are replaced by the last one.
    std::vector<Particle> particles_;
    unsigned total_ = 0;
    // elapsed_ is the time spent emitting, compared with duration_; emitCounter_ is the time not
    // yet turned into particles.
    float duration_ = -1, elapsed_ = 0, emitCounter_ = 0, emissionRate_ = 0;
    float life_ = 1, lifeVar_ = 0, angle_ = 90, angleVar_ = 0, speed_ = 0, speedVar_ = 0;
    Vec2 gravity_, posVar_;
    Color4F startColor_{1, 1, 1, 1}, startColorVar_{0, 0, 0, 0}, endColor_{1, 1, 1, 0}, endColorVar_{0, 0, 0, 0};
    float startSize_ = 16, startSizeVar_ = 0, endSize_ = -1, endSizeVar_ = 0;
    Texture* texture_ = nullptr;
    BlendFunc blend_;
    // loaded_ records a completed initialisation and is what allows resetSystem() to turn active_
    // on again.
    bool active_ = false, autoRemove_ = false, loaded_ = false;
    // The seed is fixed, so systems with equal settings and equal time steps produce the same
    // particles.
    std::minstd_rand rng_{12345};
};

}  // namespace ve
