#include "GameServer.h"
#include "Protocol.h"
#include "../../engine/platform/Log.h"
