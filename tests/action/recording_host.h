// A workflow host for the action's tests: it gives the action a view with the two tagged fields,
// observes them and the parameters, and records every change in order, as a host's view would see it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "action/QTToDPXAction.h"
#include "platform/foundation/system_log.h"
#include "platform/workflow/value.h"

namespace m2dtest {

class RecordingHost {
 public:
  RecordingHost() {
    auto view = std::make_unique<am::NSView>();
    am::NSTextField& name = view->addTextField(QTToDPXAction::kFileNameTag);
    am::NSTextField& count = view->addTextField(QTToDPXAction::kFileCountTag);
    observations_.push_back(name.addObserver([this](const std::string& s) { events.push_back("name " + s); }));
    observations_.push_back(count.addObserver([this](const std::string& s) { events.push_back("count " + s); }));
    observations_.push_back(action.parameters()->addObserver([this](const std::string& key, const am::Value& v) {
      events.push_back(key + " " + am::Describe(v));
    }));
    action.setView(std::move(view));
  }

  am::Value run(const am::Value& input) {
    events.clear();
    log.clear();
    ns::ScopedLogSink sink([this](std::string_view m) { log.emplace_back(m); });
    return action.runWithInput(input, nullptr, nullptr);
  }

  std::string fileName() const { return action.view()->viewWithTag(QTToDPXAction::kFileNameTag)->stringValue(); }
  std::string fileCount() const { return action.view()->viewWithTag(QTToDPXAction::kFileCountTag)->stringValue(); }
  am::Value param(const char* key) const { return action.parameters()->valueForKey(key); }

  // The events whose text starts with prefix.
  std::vector<std::string> eventsStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : events) {
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    }
    return out;
  }

  QTToDPXAction action;
  std::vector<std::string> events;
  std::vector<std::string> log;

 private:
  std::vector<am::Observation> observations_;
};

// A fresh folder under the build tree, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Copies a fixture movie (by file name) into the folder under a name of its own; returns its path.
  std::string copyFixture(const std::string& fixture, const std::string& name) const;

 private:
  std::string path_;
};

// The paths of a result list, in order; fails the test when the result is no list of strings.
std::vector<std::string> Paths(const am::Value& result);
// The DPX paths the translator writes for a movie with frames 0..count-1 into folder.
std::vector<std::string> ExpectedDpx(const std::string& folder, const std::string& stem, int count);

}  // namespace m2dtest
