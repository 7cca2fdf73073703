#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace ostrevan::core::logging {

namespace detail {
class Registry;
}

enum class Level { debug = 10, info = 20, warning = 30, error = 40, off = 100 };

// "DEBUG", "INFO", "WARNING", "ERROR", "OFF".
std::string_view level_name(Level level);

// A named logger. Names are dotted module paths; a level set on a name also applies to every
// logger below it ("ostrevan.parsers" covers "ostrevan.parsers.divisions.procedure") unless a
// nearer name has its own level. Records that pass go to stderr as "LEVEL:name:message".
class Logger {
 public:
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  const std::string& name() const { return name_; }

  // Level::off is never enabled: it only serves as a threshold.
  bool is_enabled_for(Level level) const {
    return level != Level::off &&
           static_cast<int>(level) >= threshold_.load(std::memory_order_relaxed);
  }
  bool is_debug_enabled() const { return is_enabled_for(Level::debug); }

  // The format is applied only when the level is enabled; arguments are not touched otherwise.
  template <class... Args>
  void log(Level level, fmt::format_string<Args...> format, Args&&... args) {
    if (!is_enabled_for(level)) return;
    emit(level, fmt::format(format, std::forward<Args>(args)...));
  }
  // A ready message, written as given (no formatting, braces included).
  void log(Level level, std::string_view message) {
    if (!is_enabled_for(level)) return;
    emit(level, message);
  }

  template <class... Args>
  void debug(fmt::format_string<Args...> format, Args&&... args) {
    log(Level::debug, format, std::forward<Args>(args)...);
  }
  void debug(std::string_view message) { log(Level::debug, message); }

  template <class... Args>
  void info(fmt::format_string<Args...> format, Args&&... args) {
    log(Level::info, format, std::forward<Args>(args)...);
  }
  void info(std::string_view message) { log(Level::info, message); }

  template <class... Args>
  void warning(fmt::format_string<Args...> format, Args&&... args) {
    log(Level::warning, format, std::forward<Args>(args)...);
  }
  void warning(std::string_view message) { log(Level::warning, message); }

  template <class... Args>
  void error(fmt::format_string<Args...> format, Args&&... args) {
    log(Level::error, format, std::forward<Args>(args)...);
  }
  void error(std::string_view message) { log(Level::error, message); }

 private:
  friend class detail::Registry;
  explicit Logger(std::string name);
  void emit(Level level, std::string_view message);

  std::string name_;
  // Lowest level that is formatted (output or capture) and lowest level written to stderr;
  // both recomputed whenever levels or captures change.
  std::atomic<int> threshold_;
  std::atomic<int> output_threshold_;
};

// The logger of that name; the same object on every call, for the life of the process.
// Safe to call from several threads.
Logger& get_logger(std::string_view name);

// Level of one logger and the loggers below it. reset_level drops it again.
void set_level(std::string_view name, Level level);
void reset_level(std::string_view name);
// Level of every logger with no level of its own above or at it. Default: Level::warning.
void set_global_level(Level level);
Level global_level();

// Records every message that any logger writes while the capture lives (in addition to the
// normal output). Given a logger name, it also turns debug on for that logger and those below
// it until it is destroyed; such debug lines go to the capture only, not to stderr.
class LogCapture {
 public:
  struct Record {
    std::string name;
    Level level;
    std::string message;
    bool operator==(const Record&) const = default;
  };

  LogCapture();
  explicit LogCapture(std::string_view debug_logger);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Record> records() const;
  // The messages alone, in order.
  std::vector<std::string> messages() const;
  void clear();

 private:
  friend class detail::Registry;
  struct State;
  std::shared_ptr<State> state_;
  std::optional<std::string> debug_logger_;
};

}  // namespace ostrevan::core::logging
