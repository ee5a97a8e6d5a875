# cmake -DTABLE=<hardware_ids.txt> [-DOUTPUT=<hardware_id_table.h>] [-DREPORT=<file>] -P hardware_id_table.cmake
# Checks the card models' hardware-ID table and, when it is sound, writes it out as a C++
# header. Any fault fails the command, and with it the build: a malformed table never ships.
# This is the one place that decides whether the table is the sample's: REPORT gets two
# lines that the configure (cmake/sample_kit.cmake) and scripts/release.sh read,
#   vendor=<the table's vendor number>
#   placeholder=yes|no        yes while the vendor is the sample's placeholder 0000
#
# The table: one entry per line, blank lines and lines beginning with # ignored, blanks
# around an entry ignored. Exactly 27 entries, each exactly USB\VID_vvvv&PID_pppp with
# upper-case hexadecimal digits, one vendor number for all, no product number twice. A table
# that still holds the sample's vendor number 0000 passes, with a one-line notice.
cmake_minimum_required(VERSION 3.20)

set(expected_count 27)
set(hex "[0-9A-F]")
set(entry_form "^USB\\\\VID_(${hex}${hex}${hex}${hex})&PID_(${hex}${hex}${hex}${hex})$")

if(NOT DEFINED TABLE)
  message(FATAL_ERROR "hardware_id_table.cmake: TABLE is not given")
endif()
# A header or report left from an earlier table must not outlive a rejected one.
foreach(product OUTPUT REPORT)
  if(DEFINED ${product})
    file(REMOVE "${${product}}")
  endif()
endforeach()
if(NOT EXISTS "${TABLE}")
  message(FATAL_ERROR "${TABLE}: the hardware-ID table is missing")
endif()

file(READ "${TABLE}" content)
file(READ "${TABLE}" leading_bytes LIMIT 3 HEX)
if(leading_bytes STREQUAL "efbbbf")
  string(SUBSTRING "${content}" 3 -1 content)  # a UTF-8 byte-order mark, as some editors save
endif()

# Lines are cut with FIND rather than turned into a list, so that ';' and brackets in a
# comment cannot merge or split lines.
set(errors "")
set(entries "")
set(vendor "")
set(products "")
set(count 0)
set(line_number 0)
set(rest "${content}")
while(NOT rest STREQUAL "")
  math(EXPR line_number "${line_number} + 1")
  string(FIND "${rest}" "\n" line_end)
  if(line_end EQUAL -1)
    set(line "${rest}")
    set(rest "")
  else()
    string(SUBSTRING "${rest}" 0 ${line_end} line)
    math(EXPR next "${line_end} + 1")
    string(SUBSTRING "${rest}" ${next} -1 rest)
  endif()
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()

  math(EXPR count "${count} + 1")
  if(NOT line MATCHES "${entry_form}")
    string(APPEND errors "  line ${line_number}: '${line}' is not of the form USB\\VID_vvvv&PID_pppp (upper-case hex digits)\n")
    continue()
  endif()
  set(entry_vendor "${CMAKE_MATCH_1}")
  set(entry_product "${CMAKE_MATCH_2}")
  if(vendor STREQUAL "")
    set(vendor "${entry_vendor}")
  elseif(NOT entry_vendor STREQUAL vendor)
    string(APPEND errors "  line ${line_number}: vendor number ${entry_vendor} differs from ${vendor} of the first entry\n")
  endif()
  if(entry_product IN_LIST products)
    string(APPEND errors "  line ${line_number}: product number ${entry_product} is listed twice\n")
  endif()
  list(APPEND products "${entry_product}")
  string(APPEND entries "    L\"USB\\\\VID_${entry_vendor}&PID_${entry_product}\",\n")
endwhile()

if(NOT count EQUAL expected_count)
  string(APPEND errors "  the table holds ${count} entries, it must hold exactly ${expected_count}\n")
endif()
if(NOT errors STREQUAL "")
  message(FATAL_ERROR "${TABLE}: malformed hardware-ID table:\n${errors}")
endif()

# Vendor number 0000 belongs to no maker: the table still holds the sample's placeholders.
if(vendor STREQUAL "0000")
  set(placeholder yes)
  message(NOTICE "${TABLE} still holds the placeholder vendor number 0000: a sample kit, whose ombrix64 -u removes no card.")
else()
  set(placeholder no)
endif()
if(DEFINED REPORT)
  file(WRITE "${REPORT}" "vendor=${vendor}\nplaceholder=${placeholder}\n")
endif()

if(DEFINED OUTPUT)
  file(WRITE "${OUTPUT}" "#pragma once
// Written by the build from hardware_ids.txt, the card models' hardware-ID table; change the
// table there, not here.

#include <cstddef>

inline constexpr int kHardwareIdCount = ${expected_count};
inline constexpr size_t kHardwareIdChars = 21;  // USB\\VID_vvvv&PID_pppp

// In the order of the removal passes.
inline constexpr wchar_t kCardHardwareIds[kHardwareIdCount][kHardwareIdChars + 1] = {
${entries}};
")
endif()
