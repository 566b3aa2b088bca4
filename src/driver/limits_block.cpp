/*
 * Writes the bounds on heat-flow, crust, lithosphere and chemical density as one block through a
 * message sink, taking the numbers from the shared limit values instead of literals, so the
 * printed figures follow a change to them.
 */
#include "common/fields.h"
#include "common/limits.h"
#include "driver/node_loop.h"

namespace lf {

void writeLimitsBlock(const MessageSink& to) {
    to.lines({" ", " The following limits apply in this run:",
              Rec("    Lower limit on heat-flow = ").f(hfMinConst, 5, 3).a("+").es(hfMinSlope, 10, 3).a(" * elevation"),
              Rec("    Upper limit on heat-flow = ").f(hfMax, 5, 3),
              Rec("    Lower limit on crustal thickness = ").f(zMMin, 7, 0),
              Rec("    Upper limit on crustal thickness = ").f(zMMax, 7, 0),
              Rec("    Upper limit on total lithosphere thickness = ").f(zLMax, 7, 0),
              Rec("    Upper limit of chemical density variation = ").f(chemMax, 7, 0)});
}

} // namespace lf
