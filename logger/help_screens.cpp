// Placeholder help screens: each waits for a key.
#include "logger/logger.h"

namespace vt {

static void placeholder(Logger& l) { l.console().wait_key(); }

void Logger::show_call_sign_help() { placeholder(*this); }
void Logger::show_class_help() { placeholder(*this); }
void Logger::show_band_help() { placeholder(*this); }
void Logger::show_clock_help() { placeholder(*this); }
void Logger::show_edit_help() { placeholder(*this); }
void Logger::show_log_help() { placeholder(*this); }
void Logger::show_detailed_help() { placeholder(*this); }
void Logger::show_error_help() { placeholder(*this); }

}  // namespace vt
