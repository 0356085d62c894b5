// The coded error: an error value with a numeric code and a detail record,
// serialisable as JSON for callers that report errors to other programs.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/error.h"

namespace plinthor {

// A value that knows how to print itself for a console and for a report.
class Printable {
 public:
  virtual ~Printable() = default;
  virtual std::string ConsolePrint() const = 0;
  virtual std::string Print() const = 0;
  // Its JSON form; by default the Print() text as a JSON string.
  virtual std::string MarshalJSON() const;
};

struct ErrDetail {
  std::string Type;                        // JSON key "type"
  std::shared_ptr<const Printable> Data;   // JSON key "data"; null when absent
};

class Wrapper {
 public:
  Wrapper(plinthor::Error err, int code, ErrDetail data = {})
      : err_(std::move(err)), code_(code), data_(std::move(data)) {}

  std::string Error() const { return err_.message(); }
  const plinthor::Error& Err() const { return err_; }
  int Code() const { return code_; }
  const ErrDetail& Detail() const { return data_; }
  Wrapper WithData(ErrDetail detail) const { return Wrapper(err_, code_, std::move(detail)); }
  // {"error":"...","code":N,"data":{"type":"...","data":...}}; "error" is left
  // out when the text is empty, "data" is always written.
  std::string MarshalJSON() const;

 private:
  plinthor::Error err_;
  int code_;
  ErrDetail data_;
};

// A Wrapper around a plain error with the given text, and an empty detail.
Wrapper Msgf(int code, std::string message);

}  // namespace plinthor
