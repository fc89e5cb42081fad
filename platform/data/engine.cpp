/*
 * Holds the one process-wide engine state, built on first use.
 */
#include "data/engine.h"

namespace qor::data {

Engine &engine() {
    static Engine the_engine;
    return the_engine;
}

}  // namespace qor::data
