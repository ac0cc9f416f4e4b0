#pragma once
#include "engine/render/Sprite.h"
#include "game/net/CJsonField.h"
