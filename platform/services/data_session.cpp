/*
 * Answers the data engine's callbacks from the language session: the observation range is read
 * from the options at each call, and member activity becomes notes.
 */
#include "services/data_session.h"

#include <string>

#include "lang/language.h"

namespace qor::services {

namespace {

// Only a count of 1 takes the singular, so 0 gives "0 observations were".
std::string counted(int64_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

int64_t DataSession::first_observation() const {
    return language_.options().number("FIRSTOBS");
}

int64_t DataSession::last_observation() const {
    return language_.options().number("OBS");
}

void DataSession::member_read(const data::MemberActivity &a) {
    language_.note(counted(a.observations, "observation was", "observations were") +
                   " read from the data set " + std::string(a.data_set) + ".");
}

void DataSession::member_written(const data::MemberActivity &a) {
    if (a.created) {
        // The outcome of set is not looked at, so the note below is written either way.
        std::string ignored;
        language_.options().set("_LAST_", a.data_set, ignored);
    }
    language_.note("The data set " + std::string(a.data_set) + " has " +
                   counted(a.observations, "observation", "observations") + " and " +
                   counted(a.variables, "variable", "variables") + ".");
}

}  // namespace qor::services
