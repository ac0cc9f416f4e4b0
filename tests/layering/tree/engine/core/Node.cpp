#include "engine/core/Node.h"

#include <vector>

#include "Ref.h"
#include "engine/render/Sprite.h"
#include "../ui/Widget.h"
#include "engine/core/Missing.h"
