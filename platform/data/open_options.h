// Data set options parsed from the text after a data set name, kept in
// the open request until the member is opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct qor_open_options {
    std::optional<std::string> where;  // the clause text, between its parentheses
    std::optional<std::vector<std::string>> keep;
    std::optional<std::vector<std::string>> drop;
    std::vector<std::pair<std::string, std::string>> rename;  // old, new
    std::optional<int64_t> obs;        // last observation to deliver
    std::optional<int64_t> firstobs;   // first observation to deliver
    std::optional<std::string> label;
    std::optional<std::string> type;
    // Names with a leading "-" for DESCENDING; empty for _NULL_.
    std::optional<std::vector<std::string>> sortedby;
    std::optional<std::string> read_password;
    std::optional<std::string> write_password;
    std::optional<std::string> alter_password;
};
