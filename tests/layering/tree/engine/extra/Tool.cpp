#include "net/CJsonField.h"
