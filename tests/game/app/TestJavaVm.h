#pragma once

#include "../../java/TestJvm.h"

namespace gametest {

// One VM per process, with the test host classes on its class path.
inline JavaVM* testVm() {
    static JavaVM* vm = javatest::startTestJvm(VESMORA_TEST_HOST_CLASSES);
    return vm;
}

}  // namespace gametest
