# Runs a whole test executable with TEST_TMPDIR and TMPDIR on a fresh empty
# folder of its own, and fails when the run fails or leaves anything in that
# folder. A file a test leaves in the shared temporary folder stands in the way
# of the next run, by another user or beside this one, that writes the same
# name.
#
#   cmake -DTEST_EXECUTABLE=<program> -DTEMPORARY_FOLDER=<folder> -P <this file>
#
# The folder is emptied first and kept afterwards, so that what a failed run
# left can be looked at.
foreach(variable TEST_EXECUTABLE TEMPORARY_FOLDER)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${TEMPORARY_FOLDER}")
file(MAKE_DIRECTORY "${TEMPORARY_FOLDER}")
set(ENV{TEST_TMPDIR} "${TEMPORARY_FOLDER}")
set(ENV{TMPDIR} "${TEMPORARY_FOLDER}")

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_brief=1 RESULT_VARIABLE result)

# What is left is told also after a failed run: a test that an assertion ended
# early may have left its files behind.
file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE "${TEMPORARY_FOLDER}" "${TEMPORARY_FOLDER}/*")
set(problems "")
if(NOT result EQUAL 0)
  list(APPEND problems "${TEST_EXECUTABLE} failed: ${result}")
endif()
if(left)
  list(SORT left)
  list(JOIN left "\n  " names)
  list(APPEND problems "${TEST_EXECUTABLE} left these in its temporary folder ${TEMPORARY_FOLDER}:\n  ${names}")
endif()
if(problems)
  list(JOIN problems "\n" problems)
  message(FATAL_ERROR "${problems}")
endif()
