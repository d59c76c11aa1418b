// Placeholder log review, search, correction and kill.
#include "logger/logger.h"

namespace vt {

Stage Logger::search_log() { return Stage::redraw_main_screen; }
Stage Logger::correct_contact(int, const ContactRecord&) { return Stage::redraw_main_screen; }
Stage Logger::review_log(bool) {
    s_.rate_display_on = 1;
    return Stage::redraw_main_screen;
}
Stage Logger::kill_last_contact() { return Stage::redraw_main_screen; }

}  // namespace vt
