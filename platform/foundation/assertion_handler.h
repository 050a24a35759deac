// The assertion handler: a caller error is reported with the method, the object's class, the
// source file, the line and a description. Reporting never aborts and never throws; the caller
// goes no further with the operation.
#pragma once

#include <functional>
#include <string>

namespace ns {

struct AssertionFailure {
  std::string method;       // e.g. "countMovieFrames:"
  std::string object;       // the class of the object, e.g. "MyMovie"
  std::string file;         // the source file, e.g. "MyMovie"
  int line = 0;
  std::string description;  // e.g. "NULL movie in countMovieFrames"
};

using AssertionHandler = std::function<void(const AssertionFailure&)>;

// The default handler writes "*** Assertion failure in -[object method], file:line" and the
// description to the system log.
void HandleFailureInMethod(const std::string& method, const std::string& object, const std::string& file,
                           int line, const std::string& description);

AssertionHandler SetAssertionHandler(AssertionHandler handler);  // returns the previous one

class ScopedAssertionHandler {
 public:
  explicit ScopedAssertionHandler(AssertionHandler h) : previous_(SetAssertionHandler(std::move(h))) {}
  ~ScopedAssertionHandler() { SetAssertionHandler(std::move(previous_)); }
  ScopedAssertionHandler(const ScopedAssertionHandler&) = delete;
  ScopedAssertionHandler& operator=(const ScopedAssertionHandler&) = delete;

 private:
  AssertionHandler previous_;
};

}  // namespace ns
