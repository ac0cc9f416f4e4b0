#pragma once
#include "engine/render/Sprite.h"
#include "net/CJsonField.h"
