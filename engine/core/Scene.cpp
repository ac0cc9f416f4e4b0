/*
 * Creates autoreleased scenes and reads the director's window size once, at init.
 */
#include "engine/core/Scene.h"

#include "engine/core/Director.h"

namespace ve {

Scene* Scene::create() {
    return createAutoreleased<Scene>();
}

bool Scene::init() {
    setAnchorPoint({0, 0});
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

}  // namespace ve
