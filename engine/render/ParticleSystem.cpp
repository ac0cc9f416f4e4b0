/*
 * Simulates and draws a particle emitter. Settings come from a property list or the setters;
 * update() then emits new particles, ages and moves the live ones, and draw() makes one quad for
 * each. Loading must succeed before emission can start, because resetSystem() restores active_
 * from loaded_. Updates are scheduled on entering the stage and unscheduled on leaving it, so
 * particles stand still in between.
 */
#include "engine/render/ParticleSystem.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/PropertyList.h"
#include "engine/render/DrawUtil.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureCache.h"

namespace ve {

namespace {

// A soft white dot for systems whose texture is missing or embedded.
Texture* defaultDot() {
    // Built at first use and shared by the systems that need it; this reference keeps it alive
    // when they release theirs.
    static RefPtr<Texture> dot;
    if (!dot) {
        const int n = 32;
        std::vector<uint8_t> px(size_t(n) * n * 4);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Distance is taken from the pixel's centre in units of the radius. Column 0 gives
                // (0.5 - 16) / 16, about -0.97. Alpha falls evenly from the middle to 0 at the
                // rim, and the clamp keeps the corners at 0.
                float dx = (float(x) + 0.5f - n / 2.0f) / (n / 2.0f), dy = (float(y) + 0.5f - n / 2.0f) / (n / 2.0f);
                float a = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
                uint8_t* p = px.data() + (size_t(y) * n + x) * 4;
                p[0] = p[1] = p[2] = 255;
                p[3] = uint8_t(a * 255);
            }
        dot = Texture::createWithPixels(n, n, px.data(), "particle-dot");
    }
    return dot.get();
}

float f(const ValueMap& d, const char* key, float fallback = 0) {
    auto it = d.find(key);
    return it == d.end() ? fallback : it->second.asFloat();
}

}  // namespace

ParticleSystem* ParticleSystem::create(const std::string& plistFile) {
    auto* p = new ParticleSystem();
    // The result is ignored on purpose of the interface: after a failed load the caller still gets
    // a system, inactive and without a texture.
    p->initWithFile(plistFile);
    p->autorelease();
    return p;
}

ParticleSystem* ParticleSystem::createWithTotalParticles(unsigned count) {
    auto* p = new ParticleSystem();
    p->initWithTotalParticles(count);
    p->autorelease();
    return p;
}

ParticleSystem::ParticleSystem() { setAnchorPoint({0.5f, 0.5f}); }

ParticleSystem::~ParticleSystem() {
    if (texture_) texture_->release();
}

// Sets no emission rate, so a new system emits nothing until setEmissionRate() is called.
bool ParticleSystem::initWithTotalParticles(unsigned count) {
    setTotalParticles(count);
    setTexture(defaultDot());
    active_ = true;
    loaded_ = true;
    return true;
}

bool ParticleSystem::initWithFile(const std::string& plistFile) {
    std::string full = FileUtils::getInstance()->fullPathForFilename(plistFile);
    if (full.empty()) {
        log("ParticleSystem: file not found: \"%s\"", plistFile.c_str());
        return false;
    }
    ValueMap dict;
    if (!PropertyList::readFile(full, dict)) return false;  // logged there
    // The slash is kept in the directory, so a texture name can be appended directly:
    // "fx/fire.plist" gives "fx/".
    size_t slash = full.find_last_of('/');
    return initWithDictionary(dict, slash == std::string::npos ? std::string() : full.substr(0, slash + 1));
}

bool ParticleSystem::initWithDictionary(const ValueMap& d, const std::string& textureDir) {
    // Clamped at zero first, since converting a negative float to unsigned is undefined.
    setTotalParticles(unsigned(std::max(0.0f, f(d, "maxParticles", 100))));
    duration_ = f(d, "duration", -1);
    life_ = f(d, "particleLifespan", 1);
    lifeVar_ = f(d, "particleLifespanVariance");
    angle_ = f(d, "angle", 90);
    angleVar_ = f(d, "angleVariance");
    speed_ = f(d, "speed");
    speedVar_ = f(d, "speedVariance");
    gravity_ = {f(d, "gravityx"), f(d, "gravityy")};
    posVar_ = {f(d, "sourcePositionVariancex"), f(d, "sourcePositionVariancey")};
    startColor_ = {f(d, "startColorRed", 1), f(d, "startColorGreen", 1), f(d, "startColorBlue", 1),
                   f(d, "startColorAlpha", 1)};
    startColorVar_ = {f(d, "startColorVarianceRed"), f(d, "startColorVarianceGreen"),
                      f(d, "startColorVarianceBlue"), f(d, "startColorVarianceAlpha")};
    endColor_ = {f(d, "finishColorRed", 1), f(d, "finishColorGreen", 1), f(d, "finishColorBlue", 1),
                 f(d, "finishColorAlpha", 0)};
    endColorVar_ = {f(d, "finishColorVarianceRed"), f(d, "finishColorVarianceGreen"),
                    f(d, "finishColorVarianceBlue"), f(d, "finishColorVarianceAlpha")};
    startSize_ = f(d, "startParticleSize", 16);
    startSizeVar_ = f(d, "startParticleSizeVariance");
    endSize_ = f(d, "finishParticleSize", -1);
    endSizeVar_ = f(d, "finishParticleSizeVariance");
    // Needs total_ and life_ to be read already. The default rate refills the system over one
    // lifespan: 100 particles living 2 seconds give 50 per second.
    emissionRate_ = f(d, "emissionRate", life_ > 0 ? float(total_) / life_ : float(total_));
    if (d.count("blendFuncSource") && d.count("blendFuncDestination"))
        blend_ = {unsigned(f(d, "blendFuncSource")), unsigned(f(d, "blendFuncDestination"))};
    // Comes after the explicit factors, so a true flag overrides them.
    if (d.count("blendAdditive") && d.at("blendAdditive").asBool()) blend_ = BlendFunc::additive();
    Texture* tex = nullptr;
    auto it = d.find("textureFileName");
    if (it != d.end() && !it->second.asString().empty()) {
        std::string name = it->second.asString();
        auto* fu = FileUtils::getInstance();
        std::string beside = textureDir + name;
        // A texture beside the property list wins; otherwise the name is passed on as written.
        tex = TextureCache::getInstance()->addImage(fu->isFileExist(beside) ? beside : name);
    }
    setTexture(tex ? tex : defaultDot());
    active_ = true;
    loaded_ = true;
    return true;
}

// Lowering the limit removes no live particles; it stops new ones until enough have expired.
void ParticleSystem::setTotalParticles(unsigned n) {
    total_ = n;
    particles_.reserve(n);
}

void ParticleSystem::setTexture(Texture* t) {
    if (t == texture_) return;
    if (t) t->retain();
    if (texture_) texture_->release();
    texture_ = t;
}

// Starts over with no particles. A system that never loaded stays inactive.
void ParticleSystem::resetSystem() {
    active_ = loaded_;
    elapsed_ = 0;
    emitCounter_ = 0;
    particles_.clear();
}

// Ends emission only; live particles go on moving and fading in update() until they expire.
void ParticleSystem::stopSystem() {
    active_ = false;
    elapsed_ = duration_;
    emitCounter_ = 0;
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void ParticleSystem::onExit() {
    unscheduleUpdate();
    Node::onExit();
}

// Returns a value spread evenly around base: 90 with variance 10 lies between 80 and 100.
float ParticleSystem::rnd(float base, float var) {
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    return base + var * d(rng_);
}

void ParticleSystem::emit() {
    Particle p;
    p.pos = {rnd(0, posVar_.x), rnd(0, posVar_.y)};
    float a = rnd(angle_, angleVar_) * 3.14159265f / 180.0f;
    float s = rnd(speed_, speedVar_);
    p.vel = {std::cos(a) * s, std::sin(a) * s};
    // The floor keeps the divisions by life below from dividing by zero.
    p.life = std::max(0.0001f, rnd(life_, lifeVar_));
    auto clamp01 = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    Color4F sc{clamp01(rnd(startColor_.r, startColorVar_.r)), clamp01(rnd(startColor_.g, startColorVar_.g)),
               clamp01(rnd(startColor_.b, startColorVar_.b)), clamp01(rnd(startColor_.a, startColorVar_.a))};
    Color4F ec{clamp01(rnd(endColor_.r, endColorVar_.r)), clamp01(rnd(endColor_.g, endColorVar_.g)),
               clamp01(rnd(endColor_.b, endColorVar_.b)), clamp01(rnd(endColor_.a, endColorVar_.a))};
    p.color = sc;
    // Rates of change per second: alpha going from 1 to 0 over 2 seconds changes by -0.5 per
    // second.
    p.deltaColor = {(ec.r - sc.r) / p.life, (ec.g - sc.g) / p.life, (ec.b - sc.b) / p.life, (ec.a - sc.a) / p.life};
    p.size = std::max(0.0f, rnd(startSize_, startSizeVar_));
    // A negative end size means this particle's own randomised start size, so its size stays
    // constant.
    float end = endSize_ < 0 ? p.size : std::max(0.0f, rnd(endSize_, endSizeVar_));
    p.deltaSize = (end - p.size) / p.life;
    particles_.push_back(p);
}

void ParticleSystem::update(float dt) {
    if (active_ && emissionRate_ > 0) {
        float rate = 1.0f / emissionRate_;
        emitCounter_ += dt;
        // Emits one particle per full interval and carries the rest over. At 10 per second and dt
        // = 0.25 two are emitted and about 0.05 s remains.
        while (particles_.size() < total_ && emitCounter_ > rate) {
            emit();
            emitCounter_ -= rate;
        }
        // While the system is full, waiting time is capped at one interval; otherwise a burst
        // would follow as soon as places became free.
        if (particles_.size() >= total_) emitCounter_ = std::min(emitCounter_, rate);
        elapsed_ += dt;
        if (duration_ >= 0 && elapsed_ >= duration_) stopSystem();
    }
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.life -= dt;
        if (p.life <= 0) {
            // Fills the gap with the last particle, which avoids shifting the rest. The index
            // stays put because the moved particle has not been updated yet.
            particles_[i] = particles_.back();
            particles_.pop_back();
            continue;
        }
        p.vel += gravity_ * dt;
        p.pos += p.vel * dt;
        p.color = {p.color.r + p.deltaColor.r * dt, p.color.g + p.deltaColor.g * dt, p.color.b + p.deltaColor.b * dt,
                   p.color.a + p.deltaColor.a * dt};
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        ++i;
    }
    // Must stay the last statement: removal may drop the final reference to this object.
    if (autoRemove_ && !active_ && particles_.empty() && getParent()) removeFromParentAndCleanup(true);
}

void ParticleSystem::draw(Renderer* renderer, const AffineTransform& t) {
    GLRenderer* gl = drawutil::gl(renderer);
    if (!gl || particles_.empty() || !texture_) return;
    Color4B tint = drawutil::nodeColor(*this);
    for (const auto& p : particles_) {
        float h = p.size / 2;
        // The node's colour and opacity tint each particle's own colour.
        Color4B c = drawutil::modulate(toColor4B(p.color), tint);
        Vertex q[4] = {{t.apply({p.pos.x - h, p.pos.y - h}), c, {0, 1}},
                       {t.apply({p.pos.x + h, p.pos.y - h}), c, {1, 1}},
                       {t.apply({p.pos.x - h, p.pos.y + h}), c, {0, 0}},
                       {t.apply({p.pos.x + h, p.pos.y + h}), c, {1, 0}}};
        gl->drawQuad(texture_, q, blend_);
    }
}

}  // namespace ve
