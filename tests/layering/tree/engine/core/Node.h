#pragma once
  #  include "engine/platform/Log.h"
#include "engine/core/Ref.h"
