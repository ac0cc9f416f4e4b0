#pragma once
#include "Protocol.h"
#include "../Protocol.h"
