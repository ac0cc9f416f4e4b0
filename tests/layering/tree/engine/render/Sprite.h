#pragma once
#include "engine/core/Ref.h"
#include "engine/platform/Log.h"
#include "ui/CommonFunction.h"
