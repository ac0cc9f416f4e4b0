#include "Protocol.h"
#include "rules/Houses.h"
#include "net/CJsonField.h"
#include "engine/core/Ref.h"
#include <json/json.h>
