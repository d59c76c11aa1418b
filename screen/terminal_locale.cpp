// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/terminal_locale.h"

#include <langinfo.h>

#include <cstring>

namespace vt {

bool locale_is_utf8() {
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

}  // namespace vt
