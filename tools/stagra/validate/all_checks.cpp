/*
 * Builds the table that joins each check's name and description to the function that runs it. Only
 * the memory check also supplies a judge; the other rows leave that pointer null, so their verdict
 * comes from the run itself.
 */
#include "stagra/validate/check.h"

namespace stagra::validate {

const std::vector<Check>& allChecks()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. A new check needs its function declared in the header and a row here.
    static const std::vector<Check> checks{
        {"exports", "the library loads and resolves its three entry points", checkExports},
        {"description", "the plug-in description is complete and the same on every call",
         checkDescription},
        {"lifecycle", "10,000 interleaved creations and destructions, and destroying null",
         checkLifecycle},
        {"parameters",
         "the parameter page is the same on every call and every parameter reads back",
         checkParameters},
        {"random-cooks", "random parameters and inputs: no crash, every value in [0, 1] or NaN",
         checkRandomCooks},
        {"guarded-output",
         "output and input arrays between inaccessible pages, blocks smaller than declared",
         checkGuardedOutput},
        {"determinism", "two objects given the same calls give the same bits", checkDeterminism},
        {"isolation", "objects cooked on concurrent threads give the bits they give one by one",
         checkIsolation},
        {"memory",
         "an object made, cooked and destroyed per iteration leaves the heap in use as it was",
         checkMemory, judgeMemory},
    };
    return checks;
}

} // namespace stagra::validate
