// Update checks.
#pragma once

#include "platform/window_shell.h"

namespace knb {

enum class CheckKind { Automatic, Manual };

void check_update(App& app, CheckKind kind);

}  // namespace knb
