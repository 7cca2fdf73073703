/*
 * Keeps named loggers and their levels in one process-wide registry and delivers each record to
 * stderr and to the live captures. Level changes are pushed into the two thresholds cached in each
 * Logger, so a log call decides with an atomic read instead of a lookup up the dotted name. A
 * record that passes goes from Logger::emit to Registry::emit, which applies the stderr threshold
 * and then copies the record into each registered capture state. Settings and captures have
 * separate mutexes that are never held together.
 */
#include "ostrevan/core/logging.hpp"

#include <spdlog/logger.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace ostrevan::core::logging {

// Shared by a LogCapture and the registry. Its own mutex lets records() and clear() run against a
// concurrent emit without touching the registry's locks.
struct LogCapture::State {
  std::mutex mutex;
  std::vector<Record> records;
};

namespace detail {

// Process-wide logger table, levels and live captures. Never destroyed, so loggers stay usable
// from static destructors.
class Registry {
 public:
  static Registry& instance() {
    static Registry* const registry = new Registry();
    return *registry;
  }

  // Existing loggers are found under the shared lock, so lookups do not block each other. Entries
  // are never erased and the map holds pointers, so the returned reference stays valid.
  Logger& get(std::string_view name) {
    {
      std::shared_lock lock(mutex_);
      if (auto it = loggers_.find(name); it != loggers_.end()) return *it->second;
    }
    std::unique_lock lock(mutex_);
    // Another thread may have added the name between the two locks, so try_emplace looks again and
    // only a new, still empty slot is filled.
    auto [it, inserted] = loggers_.try_emplace(std::string(name));
    if (inserted) {
      // The constructor is private and open to Registry as a friend, which std::make_unique could
      // not use.
      it->second.reset(new Logger(std::string(name)));
      update(*it->second);
    }
    return *it->second;
  }

  void set_level(std::string_view name, Level level) {
    std::unique_lock lock(mutex_);
    // The name needs no logger yet: one created later picks the level up through update() in
    // get().
    levels_.insert_or_assign(std::string(name), level);
    update_all();
  }

  void reset_level(std::string_view name) {
    std::unique_lock lock(mutex_);
    if (auto it = levels_.find(name); it != levels_.end()) levels_.erase(it);
    update_all();
  }

  void set_global_level(Level level) {
    std::unique_lock lock(mutex_);
    global_level_ = level;
    update_all();
  }

  Level global_level() const {
    std::shared_lock lock(mutex_);
    return global_level_;
  }

  void add_capture(const std::shared_ptr<LogCapture::State>& state,
                   const std::optional<std::string>& debug_logger) {
    {
      // The capture is registered before debug is forced on, so debug records find it in place.
      // remove_capture goes in the reverse order.
      std::lock_guard lock(captures_mutex_);
      captures_.push_back(state);
      has_captures_.store(true, std::memory_order_release);
    }
    if (debug_logger) {
      std::unique_lock lock(mutex_);
      // A count, because captures may overlap on one name: with two alive it is 2, and destroying
      // one leaves 1, so debug stays on for the other.
      ++forced_debug_[*debug_logger];
      update_all();
    }
  }

  void remove_capture(const std::shared_ptr<LogCapture::State>& state,
                      const std::optional<std::string>& debug_logger) {
    if (debug_logger) {
      std::unique_lock lock(mutex_);
      if (auto it = forced_debug_.find(*debug_logger); it != forced_debug_.end()) {
        if (--it->second == 0) forced_debug_.erase(it);
      }
      update_all();
    }
    std::lock_guard lock(captures_mutex_);
    captures_.erase(std::remove(captures_.begin(), captures_.end(), state), captures_.end());
    has_captures_.store(!captures_.empty(), std::memory_order_release);
  }

  void emit(const Logger& logger, int output_threshold, Level level, std::string_view message) {
    if (static_cast<int>(level) >= output_threshold) {
      // The message is passed as an argument, so braces in it are printed and not read as format
      // fields.
      output_->log(to_spdlog(level), "{}:{}:{}", level_name(level), logger.name(), message);
    }
    // Skips the mutex when nothing is capturing. The flag is written only under captures_mutex_,
    // together with the list.
    if (!has_captures_.load(std::memory_order_acquire)) return;
    std::lock_guard lock(captures_mutex_);
    for (const auto& state : captures_) {
      std::lock_guard record_lock(state->mutex);
      state->records.push_back({logger.name(), level, std::string(message)});
    }
  }

 private:
  Registry()
      : output_(std::make_shared<spdlog::logger>(
            "ostrevan", std::make_shared<spdlog::sinks::stderr_sink_mt>())) {
    // emit has already built the whole line and applied the thresholds, so spdlog adds no prefix,
    // filters none of these records and flushes after each one.
    output_->set_pattern("%v");
    output_->set_level(spdlog::level::trace);
    output_->flush_on(spdlog::level::trace);
  }

  static spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
      case Level::debug:
        return spdlog::level::debug;
      case Level::info:
        return spdlog::level::info;
      case Level::warning:
        return spdlog::level::warn;
      case Level::error:
        return spdlog::level::err;
      case Level::off:
        break;
    }
    // Reached for Level::off, which Logger::log never lets through, and for values outside the
    // enum.
    return spdlog::level::critical;
  }

  // The name itself, then each dotted parent: "a.b.c", "a.b", "a".
  template <class Visit>
  static bool any_scope(std::string_view name, Visit visit) {
    while (true) {
      if (visit(name)) return true;
      const std::size_t dot = name.rfind('.');
      if (dot == std::string_view::npos) return false;
      name = name.substr(0, dot);
    }
  }

  // Recomputes both thresholds; the caller holds mutex_ exclusively. The nearest scope with a
  // level wins: with "a" at error and "a.b" at info, "a.b.c" gets 20 from "a.b" and never looks at
  // "a". If a capture forces debug on "a", threshold_ drops to 10 while output_threshold_ stays
  // 20, so debug records reach captures but not stderr.
  void update(Logger& logger) const {
    Level output = global_level_;
    any_scope(logger.name(), [&](std::string_view scope) {
      auto it = levels_.find(scope);
      if (it == levels_.end()) return false;
      output = it->second;
      return true;
    });
    const bool forced = any_scope(logger.name(), [&](std::string_view scope) {
      return forced_debug_.find(scope) != forced_debug_.end();
    });
    const int output_threshold = static_cast<int>(output);
    const int threshold =
        forced ? std::min(output_threshold, static_cast<int>(Level::debug)) : output_threshold;
    logger.output_threshold_.store(output_threshold, std::memory_order_relaxed);
    logger.threshold_.store(threshold, std::memory_order_relaxed);
  }

  void update_all() {
    for (auto& [name, logger] : loggers_)
      update(*logger);
  }

  mutable std::shared_mutex mutex_;  // loggers_, levels_, forced_debug_, global_level_
  std::map<std::string, std::unique_ptr<Logger>, std::less<>> loggers_;
  std::map<std::string, Level, std::less<>> levels_;
  std::map<std::string, int, std::less<>> forced_debug_;
  Level global_level_ = Level::warning;

  // Guards captures_ and changes to has_captures_. emit takes it before a state's mutex; keep that
  // order.
  std::mutex captures_mutex_;
  std::vector<std::shared_ptr<LogCapture::State>> captures_;
  std::atomic<bool> has_captures_{false};

  std::shared_ptr<spdlog::logger> output_;
};

}  // namespace detail

std::string_view level_name(Level level) {
  switch (level) {
    case Level::debug:
      return "DEBUG";
    case Level::info:
      return "INFO";
    case Level::warning:
      return "WARNING";
    case Level::error:
      return "ERROR";
    case Level::off:
      return "OFF";
  }
  // Only for a value cast from outside the enum.
  return "UNKNOWN";
}

// The starting thresholds are placeholders: get() runs update() before it hands the logger out.
Logger::Logger(std::string name)
    : name_(std::move(name)),
      threshold_(static_cast<int>(Level::warning)),
      output_threshold_(static_cast<int>(Level::warning)) {}

void Logger::emit(Level level, std::string_view message) {
  detail::Registry::instance().emit(*this, output_threshold_.load(std::memory_order_relaxed), level,
                                    message);
}

Logger& get_logger(std::string_view name) {
  return detail::Registry::instance().get(name);
}

void set_level(std::string_view name, Level level) {
  detail::Registry::instance().set_level(name, level);
}

void reset_level(std::string_view name) {
  detail::Registry::instance().reset_level(name);
}

void set_global_level(Level level) {
  detail::Registry::instance().set_global_level(level);
}

Level global_level() {
  return detail::Registry::instance().global_level();
}

LogCapture::LogCapture() : state_(std::make_shared<State>()) {
  detail::Registry::instance().add_capture(state_, std::nullopt);
}

// The name is kept so that the destructor lowers the same forced-debug count that was raised here.
LogCapture::LogCapture(std::string_view debug_logger)
    : state_(std::make_shared<State>()), debug_logger_(std::string(debug_logger)) {
  detail::Registry::instance().add_capture(state_, debug_logger_);
}

LogCapture::~LogCapture() {
  detail::Registry::instance().remove_capture(state_, debug_logger_);
}

// Returns a copy made under the lock, so later records do not change it.
std::vector<LogCapture::Record> LogCapture::records() const {
  std::lock_guard lock(state_->mutex);
  return state_->records;
}

std::vector<std::string> LogCapture::messages() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> out;
  out.reserve(state_->records.size());
  for (const Record& record : state_->records)
    out.push_back(record.message);
  return out;
}

void LogCapture::clear() {
  std::lock_guard lock(state_->mutex);
  state_->records.clear();
}

}  // namespace ostrevan::core::logging
