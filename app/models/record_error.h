#pragma once

#include <stdexcept>
#include <string>

namespace torvel::models {

// Raised when a stored document cannot become a record: a required key is missing, a value has the wrong
// kind, or a date text does not parse. Callers catch it on their own failure path; no record is produced.
class RecordError : public std::runtime_error {
  public:
    explicit RecordError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace torvel::models
