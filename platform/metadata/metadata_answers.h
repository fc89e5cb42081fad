// What the metadata server answers: the request language read from a
// request body and the JSON response made for it. The server publishes
// the libraries it was given (those the session's programs assigned) and
// no other; names compare without regard to case.
//
//   {"request": "libraries"}
//   {"request": "members",   "library": "LIB"}            (data members)
//   {"request": "variables", "library": "LIB", "member": "MEM"}
//
// A well-formed request answers 200 with a JSON object; a malformed one 400,
// a library or member that is not published 404, a member that cannot be
// read 409, each with {"error": "..."}.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qor::metadata {

struct Answer {
    int status = 200;  // the HTTP status code
    std::string body;  // a JSON object
};

class MetadataCatalogue {
  public:
    // `libraries`: the published library references (any case).
    explicit MetadataCatalogue(std::vector<std::string> libraries);

    Answer answer(std::string_view request) const;
    const std::vector<std::string> &libraries() const { return libraries_; }

  private:
    const std::string *published(std::string_view library) const;
    Answer list_libraries() const;
    Answer list_members(const std::string &library) const;
    Answer describe_member(const std::string &library, std::string_view member) const;

    std::vector<std::string> libraries_;  // upper case, in name order
};

// An error answer: {"error": message}.
Answer error_answer(int status, std::string_view message);

}  // namespace qor::metadata
