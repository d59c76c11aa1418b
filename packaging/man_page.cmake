# SPDX-License-Identifier: GPL-3.0-or-later
# Makes one installed manual page: the version of its .TH line set to the package's, then
# gzipped without a name or time stamp, so that the same sources give the same package.
# Run as: cmake -DIN=page.1 -DOUT=build/man/page.1.gz -DVERSION=x.y.z -P man_page.cmake
file(READ ${IN} text)
string(REGEX REPLACE "(\n|^)(\\.TH [^ \n]+ [0-9] \"[^\"\n]*\") \"[^\"\n]*\""
       "\\1\\2 \"fieldday-logger ${VERSION}\"" text "${text}")
string(REGEX REPLACE "\\.gz$" "" plain ${OUT})
file(WRITE ${plain} "${text}")
execute_process(COMMAND gzip -9 -n -c ${plain} OUTPUT_FILE ${OUT} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip ${plain} failed")
endif()
