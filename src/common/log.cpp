// The shared sink and the registry of per-target loggers.
#include "common/log.hpp"

#include "common/log_settings.hpp"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <algorithm>
#include <cctype>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/dist_sink.h>

namespace tarn::log {
namespace {

// Upper-case level names, right-aligned to five characters.
class LevelFlag final : public spdlog::custom_flag_formatter {
 public:
  // The level's number indexes the table, so the names must stay in spdlog's order from trace (0)
  // to off (6). Error and critical share the name "ERROR".
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    static constexpr std::string_view kNames[] = {"TRACE", "DEBUG", " INFO", " WARN", "ERROR", "ERROR", "  OFF"};
    const std::string_view name = kNames[static_cast<int>(msg.level)];
    dest.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

class Registry {
 public:
  // Sets up the one sink that the loggers share: a distributor whose first target is the coloured
  // standard output. The environment is read here, once, so later changes to it have no effect.
  Registry() : sinks_(std::make_shared<spdlog::sinks::dist_sink_mt>()) {
    auto out = std::make_shared<spdlog::sinks::ansicolor_stdout_sink_mt>(
        colour_wanted(std::getenv("NO_COLOR")) ? spdlog::color_mode::always : spdlog::color_mode::never);
    // Lines end in a bare newline; on Windows the text-mode standard output
    // turns it into CR LF (spdlog's own "\r\n" would come out as CR CR LF).
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc, "\n");
    // The flag must be registered before set_pattern, which compiles the pattern and looks up
    // custom flags while doing so.
    formatter->add_flag<LevelFlag>('*');
    // The literal Z holds because the formatter uses UTC. Only the level, between %^ and %$, is
    // coloured.
    formatter->set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %^%*%$ %n: %v");
    out->set_formatter(std::move(formatter));
    sinks_->add_sink(std::move(out));
    levels_ = level_filter_from(std::getenv("SPDLOG_LEVEL"));
  }

  // Lookup and creation happen under one lock, so threads asking for the same target at once get
  // the same logger.
  Logger get(std::string_view target) {
    std::lock_guard lock(mutex_);
    auto found = loggers_.find(target);
    if (found != loggers_.end()) return found->second;
    auto logger = std::make_shared<spdlog::logger>(std::string(target), sinks_);
    // A level forced earlier wins over the filter, also for loggers created after it was set.
    logger->set_level(forced_level_ ? *forced_level_ : level_for(logger->name()));
    // Trace is the lowest level, so each message is flushed as soon as it is logged.
    logger->flush_on(spdlog::level::trace);
    loggers_.emplace(std::string(target), logger);
    return logger;
  }

  void set_level_for_all(spdlog::level::level_enum level) {
    std::lock_guard lock(mutex_);
    forced_level_ = level;
    for (auto& [name, logger] : loggers_) logger->set_level(level);
  }

  // Handed out without taking mutex_: the distributor has its own lock. Loggers hold the
  // distributor itself, so a sink added later also reaches loggers that already exist.
  spdlog::sinks::dist_sink_mt& sinks() { return *sinks_; }

 private:
  spdlog::level::level_enum level_for(std::string_view target) const { return levels_.level_for(target); }

  std::mutex mutex_;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks_;
  // The transparent comparison lets get() search by string_view without building a string.
  std::map<std::string, Logger, std::less<>> loggers_;
  LevelFilter levels_;
  std::optional<spdlog::level::level_enum> forced_level_;
};

// Built on first use, which makes logging possible during static initialisation; the language
// guarantees a single construction even when threads race.
Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

Logger get(std::string_view target) { return registry().get(target); }

// Appends the fields in the order given, each after a space: "started" with port 80 gives "started
// port=80". Without fields the message is returned unchanged.
std::string with_fields(std::string_view message, std::initializer_list<Field> fields) {
  std::string line(message);
  for (const Field& field : fields) {
    line += ' ';
    line += field.name;
    line += '=';
    line += field.value;
  }
  return line;
}

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink) { registry().sinks().add_sink(std::move(sink)); }

void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) { registry().sinks().remove_sink(sink); }

void set_level_for_all(spdlog::level::level_enum level) { registry().set_level_for_all(level); }

}  // namespace tarn::log
