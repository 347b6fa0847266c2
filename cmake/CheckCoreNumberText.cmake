# Fails when a file of the core reads or writes number text with a function bound to the C library's
# locale (or to a stream's): under a comma locale those read "0.8" as 0 and write "2,5". The core's
# number text goes through engine/NumberText.h instead. std::to_string is rejected whatever its
# argument, since a call does not show whether that is floating point.
file(GLOB_RECURSE files "${SRC_DIR}/*.h" "${SRC_DIR}/*.hpp" "${SRC_DIR}/*.cpp")
set(calls "strtod|strtof|strtold|strtol|strtoll|strtoul|strtoull|atof|atoi|atol|atoll")
string(APPEND calls "|sscanf|fscanf|scanf|vsscanf|vfscanf|vscanf")
string(APPEND calls "|stod|stof|stold|stoi|stol|stoll|stoul|stoull|to_string|to_wstring")
set(patterns
  "(^|[^A-Za-z0-9_])(${calls})[ \t\r\n]*\\("
  # printf's family with a floating-point conversion anywhere in the same statement
  "printf[ \t\r\n]*\\([^;]*%[-+ #0-9.*']*[hlLqjzt]*[fFgGeEaA]"
  "#[ \t]*include[ \t]*<(sstream|strstream|iomanip|iostream|locale)>"
  "(^|[^A-Za-z0-9_])(stringstream|ostringstream|istringstream|setprecision|std::cout|std::cin|std::cerr|std::locale|localeconv)([^A-Za-z0-9_]|$)")
set(bad "")
foreach(f ${files})
  file(READ "${f}" text)
  # Comments may name the functions they avoid.
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  foreach(p ${patterns})
    string(REGEX MATCH "${p}" hit "${text}")
    if(hit)
      # Report the whole line the use starts on.
      string(FIND "${text}" "${hit}" at)
      string(SUBSTRING "${text}" 0 ${at} before)
      string(FIND "${before}" "\n" start REVERSE)
      math(EXPR start "${start} + 1")
      string(SUBSTRING "${text}" ${start} -1 rest)
      string(FIND "${rest}" "\n" stop)
      string(SUBSTRING "${rest}" 0 ${stop} line)
      string(STRIP "${line}" line)
      list(APPEND bad "${f}: ${line}")
    endif()
  endforeach()
endforeach()
if(bad)
  string(REPLACE ";" "\n" bad "${bad}")
  message(FATAL_ERROR "The core (src/) must write and read number text with engine/NumberText.h "
                      "(numText, intText, fixedText, paddedInt, parseNumber, parseInt), never with "
                      "locale-bound functions:\n${bad}")
endif()
