#include "updater/check_update.h"

namespace knb {

// Update checks land with the updater module; until then the page's "check_update" action reaches
// this function, which changes nothing and writes nothing.
void check_update(App& /*app*/, CheckKind /*kind*/) {}

}  // namespace knb
